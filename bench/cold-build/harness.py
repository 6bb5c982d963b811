#!/usr/bin/env python3
"""Cold build: `cargo build` of a tiny program from an empty target directory, at several job
counts, for programs that differ only in their proc-macro dependency:

  ours   depends on vantor-macros (Rust bridge plus the C++ core built by build.rs)
  peer   depends on the syn-based async-attributes (syn, quote, proc-macro2, unicode-ident)
  floor  depends on a dependency-free proc-macro crate (the identity attribute)
  before (with --baseline) the `ours` program built against another copy of vantor-macros:
         a git revision of this repository or a package folder, to compare a change in one run

Each build is timed in wall seconds and in CPU seconds: user plus system time of cargo and of
every process under it (rustc, the build script, the C++ compiler, the linker), as `wait4`
reports it for the cargo process. The programs are built alternately, in a rotating order,
several times each; the tables give medians and the ratios of the medians to the peer.

Then the same added to a project that already builds serde_derive (and so syn, quote and
proc-macro2): a base program depending on serde_derive alone, the base with the peer, the base
with ours (and with the baseline); the added seconds of each over the base.

Every build runs with CARGO_INCREMENTAL=0: cargo compiles a path dependency such as `ours`
incrementally, which a user who takes the plug-in from a registry never pays, while the
registry-sourced peer is never compiled incrementally.

Then the C++ core alone, exactly as the build script compiles it: one cold build of `ours` per
job count; the build plan that its build script wrote ($OUT_DIR/vantor-core-plan.txt, read by
bench/plan.py) gives the units, their sources, levels and compile commands; every unit's compile
is run again on its own (each set of units at once, as the build script runs them) for its user
and system seconds and the text size of its object. With --core-detail: the same units at other
optimisation levels, each source file alone, g++'s -ftime-report and a few standard headers
alone. A build script that writes no plan stops this section with a message (and leaves the
baseline out of it).
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402
import plan  # noqa: E402
from common import BENCH, ROOT, REGISTRY, loadavg  # noqa: E402

HERE = os.path.join(BENCH, "cold-build")


def cold_build(program_dir, jobs, target, profile):
    """Wall and CPU seconds of a cold build."""
    t = common.cold_build(program_dir, jobs, target, profile)
    return t.wall, t.cpu


def alternate(programs, jobs_list, reps, out, profile):
    """Every program at every job count, `reps` times, in a rotating order: samples of
    (wall, cpu) per (program, jobs)."""
    names = list(programs)
    samples = {(p, j): [] for p in names for j in jobs_list}
    # One untimed build of each first, so that no timed one pays for reading the toolchain
    # and the sources from disk.
    for p in names:
        cold_build(programs[p], max(jobs_list), os.path.join(out, f"target-{p}"), profile)
    for r in range(reps):
        for k, j in enumerate(jobs_list):
            for p in common.rotated(names, r + k):
                samples[(p, j)].append(cold_build(programs[p], j, os.path.join(
                    out, f"target-{p}"), profile))
    return samples


def medians(samples):
    return {k: (statistics.median(s[0] for s in v), statistics.median(s[1] for s in v))
            for k, v in samples.items()}


def every_run(samples):
    return "every run (wall/CPU s): " + "; ".join(
        f"{p} -j{j} " + " ".join(f"{w:.2f}/{c:.2f}" for w, c in v)
        for (p, j), v in samples.items())


def measured(programs, jobs_list, reps, out, profile):
    """`alternate`'s samples, their medians, and the load average before and after."""
    before = loadavg()
    samples = alternate(programs, jobs_list, reps, out, profile)
    return samples, medians(samples), before, loadavg()


def programs_table(programs, jobs_list, reps, out, profile):
    samples, med, before, after = measured(programs, jobs_list, reps, out, profile)
    others = [p for p in programs if p != "peer"]
    head = (f"### Cold `cargo build` ({profile} profile, CARGO_INCREMENTAL=0, empty target "
            f"dir; {reps} runs each, alternating, median; load average {before} before, "
            f"{after} after)")
    lines = [head, "",
             "Ratios to the peer (median ÷ median); the aim for ours is ≤ 0.5 in wall and in "
             "CPU seconds at every job count:", "",
             "| jobs | " + " | ".join(f"{p} ÷ peer wall | {p} ÷ peer CPU" for p in others) +
             " | ours ≤ 0.5× both |",
             "|---|" + "---|---|" * len(others) + "---|"]
    for j in jobs_list:
        ratio = {p: (med[(p, j)][0] / med[("peer", j)][0], med[(p, j)][1] / med[("peer", j)][1])
                 for p in others}
        lines.append(f"| -j{j} | " + " | ".join(f"{w:.3f} | {c:.3f}" for w, c in ratio.values())
                     + f" | {'yes' if max(ratio['ours']) <= 0.5 else 'no'} |")
    lines += ["", "Seconds (median wall, median CPU = user + sys of cargo and all its "
              "children):", "",
              "| jobs | " + " | ".join(f"{p} wall | {p} CPU" for p in programs) + " |",
              "|---|" + "---|---|" * len(programs)]
    for j in jobs_list:
        lines.append(f"| -j{j} | " + " | ".join(
            f"{med[(p, j)][0]:.2f} | {med[(p, j)][1]:.2f}" for p in programs) + " |")
    lines += ["", every_run(samples), ""]
    return "\n".join(lines)


def lock_packages(program_dir):
    """(name, version) of every registry package in the program's Cargo.lock."""
    with open(os.path.join(program_dir, "Cargo.lock")) as f:
        text = f.read()
    found = re.findall(r'name = "([^"]+)"\nversion = "([^"]+)"\nsource = "registry', text)
    return sorted(found)


def serde_table(programs, jobs_list, reps, out, profile):
    samples, med, before, after = measured(programs, jobs_list, reps, out, profile)
    added = [p for p in programs if p != "base"]
    syn = {p: [v for n, v in lock_packages(d) if n == "syn"] for p, d in programs.items()}
    lines = [f"### Added to a program that already builds serde_derive ({profile} profile; "
             f"{reps} runs each, alternating, median; load average {before} before, "
             f"{after} after)", "",
             "Registry sources offered (" + REGISTRY + "): " +
             ", ".join(sorted(os.listdir(REGISTRY))) + ".", "",
             "syn in each program's Cargo.lock: " + "; ".join(
                 f"{p} {', '.join(v) or 'none'}" for p, v in syn.items()) +
             (" (one syn, shared)" if all(len(v) == 1 for v in syn.values()) and
              len({v[0] for v in syn.values()}) == 1 else " (NOT one shared syn)") +
             ". The peer asks for syn's `full` feature, which serde_derive does not: the "
             "shared syn is compiled with more of its code.", "",
             "Seconds added over the base (median of base+X − median of base), and the added "
             "seconds ÷ the peer's:", "",
             "| jobs | base wall | base CPU | " + " | ".join(
                 f"+{p} wall | +{p} CPU" for p in added) + " | " + " | ".join(
                 f"+{p} ÷ +peer wall | +{p} ÷ +peer CPU" for p in added if p != "peer") + " |",
             "|---|---|---|" + "---|---|" * (2 * len(added) - 1)]
    for j in jobs_list:
        base = med[("base", j)]
        plus = {p: (med[(p, j)][0] - base[0], med[(p, j)][1] - base[1]) for p in added}
        cells = [f"{plus[p][0]:.2f} | {plus[p][1]:.2f}" for p in added]
        cells += [f"{plus[p][0] / plus['peer'][0]:.2f} | {plus[p][1] / plus['peer'][1]:.2f}"
                  for p in added if p != "peer"]
        lines.append(f"| -j{j} | {base[0]:.2f} | {base[1]:.2f} | " + " | ".join(cells) + " |")
    lines += ["", every_run(samples), ""]
    return "\n".join(lines)


def unit_timings(program_dir, jobs, target):
    """One more cold build with `--timings`: cargo's start and duration of every unit."""
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(["cargo", "build", "--offline", "-q", f"-j{jobs}", "--timings",
                    "--target-dir", target], cwd=program_dir, check=True, env=common.build_env())
    with open(os.path.join(target, "cargo-timings", "cargo-timing.html")) as f:
        html = f.read()
    m = re.search(r"const UNIT_DATA = (\[.*?\n\]);", html, re.S)
    return json.loads(m.group(1)) if m else []


def timings_table(programs, jobs_list, out):
    lines = ["### Where a cold build goes (one `cargo build --timings` run each; start and "
             "duration of each unit, s)", "",
             "| program | jobs | unit | start | duration |", "|---|---|---|---|---|"]
    for p in ("ours", "peer"):
        for j in jobs_list:
            for u in unit_timings(programs[p], j, os.path.join(out, f"timings-{p}")):
                target = u["target"].strip() or "lib"
                lines.append(f"| {p} | {j} | {u['name']} {target} | {u['start']:.2f} | "
                             f"{u['duration']:.2f} |")
    lines.append("")
    return "\n".join(lines)


# ---- The C++ core, as the build script compiles it ----

def read_units(program_dir, jobs, out, tag, package):
    """A cold build of the program at `jobs`: the units of the build plan that its build script
    wrote (bench/plan.py), each to be compiled again in `package`, the folder the build script
    ran in. The target directory stays, since it holds their sources."""
    target = os.path.join(out, f"target-core-{tag}-{jobs}")
    shutil.rmtree(target, ignore_errors=True)
    p = subprocess.run(["cargo", "build", "--offline", "-q", f"-j{jobs}", "--target-dir", target,
                        "--message-format=json"], cwd=program_dir, env=common.build_env(),
                       stdout=subprocess.PIPE, text=True, check=True)
    built = plan.plan_of_build(p.stdout)
    return [Unit(built, u, package) for u in built.in_archive_order()]


class Unit:
    """One unit of a build plan: its compile, run again without the wrapper, in the package
    folder."""

    def __init__(self, built, unit, package):
        self.plan, self.unit, self.cwd = built, unit, package
        self.compiler = " ".join(built.bare_compiler())
        self.source = unit.command[plan.source_index(unit.command)]

    def command(self, obj, level=None, source=None, extra=()):
        return plan.replay_command(self.plan, self.unit, obj, level, extra, source)

    def opt_level(self):
        """The unit's level flag, or its level where the plan names no flags."""
        return self.plan.level_flags.get(self.unit.level, f"level {self.unit.level}")

    def files(self):
        return [os.path.join(self.cwd, "src", s) for s in self.unit.sources]


def text_sizes(objects):
    out = subprocess.run(["size", "-d", *objects], stdout=subprocess.PIPE, text=True,
                         check=True).stdout.splitlines()[1:]
    return [int(line.split()[0]) for line in out]


def run_set(units, tmp, level=None):
    """Compiles the units all at once, as the build script does: wall seconds of the set, and
    per unit (user s, sys s, text bytes of its object)."""
    objects = [os.path.join(tmp, f"unit{i}.o") for i in range(len(units))]
    t0 = time.perf_counter()
    running = [common.start(u.command(o, level), cwd=u.cwd) for u, o in zip(units, objects)]
    times = [(t.user, t.sys) for t in map(common.finish, running)]
    wall = time.perf_counter() - t0
    return wall, [(u, s, t) for (u, s), t in zip(times, text_sizes(objects))]


def replay(sets, reps, tmp, level=None):
    """`run_set` of every (tag, jobs) set `reps` times, alternating between the tags in a
    rotating order, so that a drift in the machine's load falls on all of them alike."""
    tags = list(sets)
    runs = {(t, j): [] for t in tags for j in sets[t]}
    for r in range(reps):
        for t in common.rotated(tags, r):
            for j, units in sets[t].items():
                runs[(t, j)].append(run_set(units, tmp, level))
    return runs


def core_rows(sets, runs, label=None, per_unit=None):
    """One row per set: the units' sums; with `per_unit` (a list), one row per unit is added
    to it."""
    rows = []
    for (tag, jobs), rs in runs.items():
        units = sets[tag][jobs]
        user = statistics.median(sum(u for u, _, _ in r[1]) for r in rs)
        sys_s = statistics.median(sum(s for _, s, _ in r[1]) for r in rs)
        longest = statistics.median(max(u + s for u, s, _ in r[1]) for r in rs)
        wall = statistics.median(r[0] for r in rs)
        text = sum(t for _, _, t in rs[0][1])
        levels = label or ", ".join(sorted({u.opt_level() for u in units}))
        rows.append(f"| {tag} | -j{jobs} | {len(units)} | {levels} | {user:.2f} | {sys_s:.2f} | "
                    f"{longest:.2f} | {wall:.2f} | {text / 1024:.0f} |")
        if per_unit is not None:
            for i, unit in enumerate(units):
                u = statistics.median(r[1][i][0] for r in rs)
                s = statistics.median(r[1][i][1] for r in rs)
                per_unit.append(f"| {tag} | -j{jobs} | {os.path.basename(unit.source)} | "
                                f"{len(unit.files())} | {unit.opt_level()} | {u:.2f} | "
                                f"{s:.2f} | {rs[0][1][i][2] / 1024:.0f} |")
    return rows


CORE_HEAD = ["| build | jobs | units | opt | user s | sys s | longest unit s | wall s | "
             "text KB |", "|---|---|---|---|---|---|---|---|---|"]


def compiler_version(compiler):
    return subprocess.run([*compiler.split(), "--version"], stdout=subprocess.PIPE,
                          text=True).stdout.splitlines()[0]


def core_table(programs, packages, jobs_list, reps, out, detail, opts):
    sets, left_out = {}, []
    for t in [p for p in ("ours", "before") if p in programs]:
        try:
            sets[t] = {j: read_units(programs[t], j, out, t, packages[t]) for j in jobs_list}
        except plan.PlanError as e:
            if t == "ours":
                raise SystemExit(f"the C++ core alone: {e}")
            left_out.append(f"`{t}` is left out: {e}.")
    compilers = "; ".join(
        f"{t}: {c} ({compiler_version(c)})"
        for t in sets for c in sorted({u.compiler for us in sets[t].values() for u in us}))
    lines = [f"### The C++ core alone, as the build script compiles it ({compilers}; "
             f"{reps} runs each, median; load average {loadavg()})", "",
             "Each row: the compiles that one cold build at that job count ran (the commands of "
             "its build plan, `vantor-core-plan.txt`, without a wrapper), run again on their "
             "own, all units at once as the build script runs them; user and sys summed over "
             "the units; longest unit = its user + sys; text = `size` of all objects.", "",
             *left_out, *([""] if left_out else []), *CORE_HEAD]
    per_unit = []
    with tempfile.TemporaryDirectory() as tmp:
        lines += core_rows(sets, replay(sets, reps, tmp), per_unit=per_unit)
        lines += ["", "Each unit of those builds (files = the sources it includes):", "",
                  "| build | jobs | unit | files | opt | user s | sys s | text KB |",
                  "|---|---|---|---|---|---|---|---|", *per_unit]
        if detail:
            lines += ["", core_detail({"ours": sets["ours"]}, jobs_list, max(1, reps // 2), tmp,
                                      opts)]
    lines.append("")
    return "\n".join(lines)


def core_detail(sets, jobs_list, reps, tmp, opts):
    """The figures behind the build script's choices, on its own units."""
    lines = [f"The same units of `ours`, every unit at one level ({reps} runs each):",
             "", *CORE_HEAD]
    for opt in opts:
        lines += core_rows(sets, replay(sets, reps, tmp, opt.removeprefix("-O")), label=opt)
    fewest = sets["ours"][min(jobs_list)]
    obj = os.path.join(tmp, "one.o")

    def alone(unit, source, extra=()):
        t0 = time.perf_counter()
        subprocess.run(unit.command(obj, source=source, extra=extra), cwd=unit.cwd, check=True)
        return time.perf_counter() - t0

    per_file = []
    for unit in fewest:
        for f in unit.files():
            per_file.append((alone(unit, f), alone(unit, f, ["-fsyntax-only"]),
                             os.path.relpath(f, ROOT), unit.opt_level()))
    lines += ["", f"Per source file of the -j{min(jobs_list)} build, with its unit's flags (one "
              "job each, one run; -fsyntax-only is the front end alone):", "",
              "| file | opt | compile s | -fsyntax-only s |", "|---|---|---|---|"]
    for full, syntax, name, level in sorted(per_file, reverse=True):
        lines.append(f"| {name} | {level} | {full:.2f} | {syntax:.2f} |")
    lines.append(f"| total | | {sum(p[0] for p in per_file):.2f} | "
                 f"{sum(p[1] for p in per_file):.2f} |")
    # Where g++ spends its time on the units of the fewest-jobs build: its own -ftime-report.
    rows = {}
    for unit in fewest:
        rep = subprocess.run(unit.command(obj, extra=["-ftime-report"]), cwd=unit.cwd,
                             stderr=subprocess.PIPE, text=True).stderr
        for line in rep.splitlines():
            m = re.match(r"\s*(.+?)\s*:\s*([\d.]+)\s*\(\s*\d+%\)\s*([\d.]+)\s*\(\s*\d+%\)"
                         r"\s*([\d.]+)\s*\(\s*\d+%\)", line)
            if not m:  # the TOTAL line has no percentages
                m = re.match(r"\s*(TOTAL)\s*:\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)", line)
            if m:
                c, w = rows.get(m.group(1), (0.0, 0.0))
                rows[m.group(1)] = (c + float(m.group(2)) + float(m.group(3)),
                                    w + float(m.group(4)))
    lines += ["", f"-ftime-report (in g++'s format) of the -j{min(jobs_list)} build's "
              f"{len(fewest)} unit(s), summed (it slows the compile a little; phases, then the "
              "costliest items; usr+sys and wall s):", "",
              "| item | usr+sys | wall |", "|---|---|---|"]
    phases = [n for n in rows if n.startswith("phase") or n == "TOTAL"]
    items = sorted((n for n in rows if n not in phases), key=lambda n: -rows[n][1])[:10]
    lines += [f"| {n} | {rows[n][0]:.2f} | {rows[n][1]:.2f} |" for n in phases + items]
    # What the standard headers cost before any code of ours, with the first unit's flags.
    probe = os.path.join(tmp, "headers.cpp")
    lines += ["", "Standard headers alone (one translation unit that includes only them):",
              "", "| headers | compile s |", "|---|---|"]
    for hs in (["string", "vector", "memory"],
               ["string", "vector", "memory", "optional", "string_view", "cstdint"],
               ["cstdint", "cstring", "cstdlib", "new"]):
        with open(probe, "w") as f:
            f.writelines(f"#include <{h}>\n" for h in hs)
        t = statistics.median(alone(fewest[0], probe) for _ in range(3))
        lines.append(f"| {' '.join('<' + h + '>' for h in hs)} | {t:.2f} |")
    return "\n".join(lines)


def job_list(text):
    jobs = [int(j) for j in text.split(",") if j]
    if not jobs or min(jobs) < 1:
        raise argparse.ArgumentTypeError("job counts are positive integers")
    return jobs


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--jobs", type=job_list, default=[1, 2, 4, 8],
                    help="job counts of the cold builds and of the core's unit sets "
                         "(default 1,2,4,8)")
    ap.add_argument("--serde-jobs", type=job_list, default=[1, 4],
                    help="job counts of the serde_derive comparison (default 1,4)")
    ap.add_argument("--profile", default="dev", choices=["dev", "release"])
    ap.add_argument("--skip-programs", action="store_true", help="no tiny-program builds")
    ap.add_argument("--skip-serde", action="store_true", help="no serde_derive comparison")
    ap.add_argument("--skip-timings", action="store_true", help="no --timings breakdown")
    ap.add_argument("--skip-core", action="store_true", help="no C++ core figures")
    ap.add_argument("--core-detail", action="store_true",
                    help="also the core at other levels, per file, -ftime-report, headers")
    ap.add_argument("--opts", default="-O0,-O1,-O2,-Os", help="levels for --core-detail")
    ap.add_argument("--out", default=os.path.join(BENCH, "out", "cold-build"))
    ap.add_argument("--baseline", metavar="REV_OR_DIR",
                    help="also build against this revision or package folder")
    a = ap.parse_args()
    a.out = os.path.abspath(a.out)  # cargo runs in each program's folder
    os.makedirs(a.out, exist_ok=True)
    programs = {"ours": os.path.join(HERE, "ours")}
    packages = {"ours": ROOT}
    serde = {"base": os.path.join(HERE, "serde-base"), "ours": os.path.join(HERE, "serde-ours")}
    if a.baseline:
        common.place_cargo_config(a.out)
        package = common.export_package(a.baseline, a.out)
        packages["before"] = package
        programs["before"] = common.rebased_program(programs["ours"], package, a.out)
        serde["before"] = common.rebased_program(serde["ours"], package, a.out)
    programs["peer"] = os.path.join(HERE, "peer")
    programs["floor"] = os.path.join(HERE, "floor")
    serde["peer"] = os.path.join(HERE, "serde-peer")
    cargo = subprocess.run(['cargo', '--version'], stdout=subprocess.PIPE, text=True)
    report = [f"## Cold build\n\n{cargo.stdout.strip()}; {os.cpu_count()} CPUs; started "
              f"{time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())}; load average "
              f"{loadavg()}\n"]
    if a.baseline:
        report.append(f"`before` is the `ours` program built against {a.baseline}.\n")
    print("\n".join(report), flush=True)
    t0 = time.perf_counter()
    sections = []
    if not a.skip_programs:
        sections.append(lambda: programs_table(programs, a.jobs, a.reps, a.out, a.profile))
    if not a.skip_serde:
        sections.append(lambda: serde_table(serde, a.serde_jobs, a.reps, a.out, a.profile))
    if not a.skip_timings:
        sections.append(lambda: timings_table(programs, sorted({min(a.jobs), max(a.jobs)}),
                                              a.out))
    if not a.skip_core:
        sections.append(lambda: core_table(programs, packages, a.jobs, a.reps, a.out,
                                           a.core_detail, a.opts.split(",")))
    for section in sections:
        t = section()
        print(t, flush=True)
        report.append(t)
    report.append(f"Whole run: {time.perf_counter() - t0:.0f} s; load average {loadavg()} at "
                  "the end.\n")
    print(report[-1], flush=True)
    with open(os.path.join(a.out, "results.md"), "w") as f:
        f.write("\n".join(report))


if __name__ == "__main__":
    sys.exit(main())
