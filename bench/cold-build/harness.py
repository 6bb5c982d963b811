#!/usr/bin/env python3
"""Cold build: `cargo build` of a tiny program from an empty target directory, with 1 and with
2 jobs, for three programs that differ only in their proc-macro dependency:

  ours   depends on vantor-macros (Rust bridge plus the C++ core built by build.rs)
  peer   depends on the syn-based async-attributes (syn, quote, proc-macro2, unicode-ident)
  floor  depends on a dependency-free proc-macro crate (the identity attribute)
  before (with --baseline) the `ours` program built against another copy of vantor-macros:
         a git revision of this repository or a package folder, to compare a change in one run

The programs are built alternately, several times each; the table gives the median and the
ratios. Every build runs with CARGO_INCREMENTAL=0: cargo compiles a path dependency such as
`ours` incrementally, which a user who takes the plug-in from a registry never pays, while the
registry-sourced peer is never compiled incrementally. Then the C++ core alone: unity translation units compiled by hand with the build
script's flags, at several optimisation levels and unit counts, and the compile time of each
source file, so that the build script's choices can be made by measurement.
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
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(HERE)
ROOT = os.path.dirname(BENCH)
PROGRAMS = ["ours", "peer", "floor"]
# Where each program's folder is: a folder of HERE unless set otherwise (the baseline).
PROGRAM_DIRS = {}


def program_dir(program):
    return PROGRAM_DIRS.get(program, os.path.join(HERE, program))


def baseline_program(revision, out):
    """The `ours` program, copied under `out` with its plug-in dependency pointing at `revision`:
    a package folder, or a git revision exported there."""
    if os.path.isdir(revision):
        package = os.path.abspath(revision)
    else:
        package = os.path.join(out, "baseline-package")
        shutil.rmtree(package, ignore_errors=True)
        os.makedirs(package)
        archive = subprocess.run(["git", "-C", ROOT, "archive", revision], stdout=subprocess.PIPE,
                                 check=True).stdout
        subprocess.run(["tar", "-x", "-C", package], input=archive, check=True)
    program = os.path.join(out, "baseline-program")
    shutil.rmtree(program, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, "ours"), program, ignore=shutil.ignore_patterns("target"))
    manifest = os.path.join(program, "Cargo.toml")
    with open(manifest) as f:
        text = f.read()
    text = text.replace('path = "../../.."', f'path = "{package}"')
    text = text.replace('path = "../../standin/', f'path = "{os.path.join(BENCH, "standin")}/')
    with open(manifest, "w") as f:
        f.write(text)
    return program


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


# A registry dependency is never compiled incrementally; a path dependency would be.
BUILD_ENV = dict(os.environ, CARGO_INCREMENTAL="0")


def cold_build(program, jobs, target, profile):
    shutil.rmtree(target, ignore_errors=True)
    cmd = ["cargo", "build", "--offline", "-q", f"-j{jobs}", "--target-dir", target]
    if profile == "release":
        cmd.append("--release")
    t0 = time.perf_counter()
    subprocess.run(cmd, cwd=program_dir(program), check=True, env=BUILD_ENV)
    return time.perf_counter() - t0


def programs_table(out, reps, profile):
    samples = {(p, j): [] for p in PROGRAMS for j in (1, 2)}
    before = loadavg()
    for r in range(reps):
        for j in (1, 2):
            order = PROGRAMS[r % len(PROGRAMS):] + PROGRAMS[:r % len(PROGRAMS)]
            for p in order:
                samples[(p, j)].append(
                    cold_build(p, j, os.path.join(out, f"target-{p}"), profile))
    after = loadavg()
    med = {k: statistics.median(v) for k, v in samples.items()}
    lines = [
        f"### Cold `cargo build` ({profile} profile; {reps} runs each, median; load average "
        f"{before} before, {after} after)",
        "",
        "| program | -j1 s | -j2 s | ×peer -j1 | ×peer -j2 |",
        "|---|---|---|---|---|",
    ]
    for p in PROGRAMS:
        lines.append(f"| {p} | {med[(p, 1)]:.2f} | {med[(p, 2)]:.2f} | "
                     f"{med[(p, 1)] / med[('peer', 1)]:.3f} | "
                     f"{med[(p, 2)] / med[('peer', 2)]:.3f} |")
    lines += ["", "every run: " + "; ".join(
        f"{p} -j{j} {[round(x, 2) for x in v]}" for (p, j), v in samples.items()), ""]
    return "\n".join(lines)


def unit_timings(program, jobs, target):
    """One more cold build with `--timings`: cargo's start and duration of every unit."""
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(["cargo", "build", "--offline", "-q", f"-j{jobs}", "--timings",
                    "--target-dir", target], cwd=program_dir(program), check=True, env=BUILD_ENV)
    with open(os.path.join(target, "cargo-timings", "cargo-timing.html")) as f:
        html = f.read()
    m = re.search(r"const UNIT_DATA = (\[.*?\n\]);", html, re.S)
    return json.loads(m.group(1)) if m else []


def timings_table(out):
    lines = ["### Where a cold build goes (one `cargo build --timings` run each; start and "
             "duration of each unit, s)", "",
             "| program | jobs | unit | start | duration |", "|---|---|---|---|---|"]
    for p in ("ours", "peer"):
        for j in (1, 2):
            for u in unit_timings(p, j, os.path.join(out, f"timings-{p}")):
                target = u["target"].strip() or "lib"
                lines.append(f"| {p} | {j} | {u['name']} {target} | {u['start']:.2f} | "
                             f"{u['duration']:.2f} |")
    lines.append("")
    return "\n".join(lines)


def core_sources():
    """The files the build script compiles into the plug-in: src/**.cpp less its
    NOT_IN_PLUGIN list."""
    with open(os.path.join(ROOT, "build.rs")) as f:
        m = re.search(r"const NOT_IN_PLUGIN: &\[&str\] = &\[(.*?)\];", f.read(), re.S)
    left_out = set(re.findall(r'"([^"]+)"', m.group(1))) if m else set()
    src = os.path.join(ROOT, "src")
    files = []
    for d, _, names in os.walk(src):
        files += [os.path.join(d, n) for n in names if n.endswith(".cpp")
                  and os.path.relpath(os.path.join(d, n), src) not in left_out]
    return sorted(files)


def group_sources(files, units):
    """Unity groups by file size: largest file first, each to the lightest group."""
    groups = [[0, []] for _ in range(units)]
    for size, path in sorted(((os.path.getsize(f), f) for f in files),
                             key=lambda x: (-x[0], x[1])):
        g = min(groups, key=lambda g: g[0])
        g[0] += size
        g[1].append(path)
    return [sorted(g[1]) for g in groups if g[1]]


def cxx():
    return os.environ.get("CXX") or "c++"


def build_script_opt_level():
    with open(os.path.join(ROOT, "build.rs")) as f:
        m = re.search(r'const OPT_LEVEL: &str = "([^"]+)"', f.read())
    return m.group(1) if m else "?"


def compile_unit(unit, obj, opt, extra=()):
    t0 = time.perf_counter()
    subprocess.run([cxx(), "-std=c++20", "-fPIC", "-fvisibility=hidden", opt, "-I",
                    os.path.join(ROOT, "src"), *extra, "-c", unit, "-o", obj], check=True)
    return time.perf_counter() - t0


def core_build(tmp, files, opt, units):
    """Wall time of compiling the core as `units` unity files on as many jobs, plus `ar`."""
    paths = []
    for i, group in enumerate(group_sources(files, units)):
        unit = os.path.join(tmp, f"unity_{units}_{i}.cpp")
        with open(unit, "w") as f:
            f.writelines(f'#include "{p}"\n' for p in group)
        paths.append((unit, unit[:-4] + ".o"))
    t0 = time.perf_counter()
    with ThreadPoolExecutor(max_workers=units) as pool:
        list(pool.map(lambda uo: compile_unit(uo[0], uo[1], opt), paths))
    lib = os.path.join(tmp, f"libcore_{units}.a")
    if os.path.exists(lib):
        os.remove(lib)
    subprocess.run(["ar", "crs", lib, *[o for _, o in paths]], check=True)
    return time.perf_counter() - t0, os.path.getsize(lib)


def core_table(reps, opts, unit_counts):
    files = core_sources()
    current = build_script_opt_level()
    lines = [
        f"### The C++ core alone ({cxx()}: "
        f"{subprocess.run([cxx(), '--version'], stdout=subprocess.PIPE, text=True).stdout.splitlines()[0]}; "
        f"{len(files)} files; build.rs uses {current}; {reps} runs each, median; "
        f"load average {loadavg()})",
        "",
        "| opt | " + " | ".join(f"{u} unit(s) on {u} job(s) s" for u in unit_counts) +
        " | archive KB |",
        "|---|" + "---|" * len(unit_counts) + "---|",
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for opt in opts:
            row, size = [], 0
            for u in unit_counts:
                runs = [core_build(tmp, files, opt, u) for _ in range(reps)]
                row.append(f"{statistics.median(r[0] for r in runs):.2f}")
                size = runs[0][1]
            lines.append(f"| {opt} | " + " | ".join(row) + f" | {size // 1024} |")
        lines += ["", f"Per source file at {current} (one job each, one run; -fsyntax-only is the "
                  "front end alone: parsing the headers and the code):", "",
                  "| file | compile s | -fsyntax-only s |", "|---|---|---|"]
        per_file = []
        for f in files:
            obj = os.path.join(tmp, "one.o")
            per_file.append((compile_unit(f, obj, current), compile_unit(
                f, obj, current, ["-fsyntax-only"]), os.path.relpath(f, ROOT)))
        for full, syntax, name in sorted(per_file, reverse=True):
            lines.append(f"| {name} | {full:.2f} | {syntax:.2f} |")
        lines.append(f"| total | {sum(p[0] for p in per_file):.2f} | "
                     f"{sum(p[1] for p in per_file):.2f} |")
        # Where g++ spends its time on the one-unit build: its own -ftime-report.
        unit = os.path.join(tmp, "unity_all.cpp")
        with open(unit, "w") as f:
            f.writelines(f'#include "{p}"\n' for p in files)
        rep = subprocess.run([cxx(), "-std=c++20", "-fPIC", "-fvisibility=hidden", current, "-I",
                              os.path.join(ROOT, "src"), "-ftime-report", "-c", unit, "-o",
                              os.path.join(tmp, "all.o")], stderr=subprocess.PIPE,
                             text=True).stderr
        rows = []
        for line in rep.splitlines():
            m = re.match(r"\s*(.+?)\s*:\s*([\d.]+)\s*\(\s*\d+%\)\s*([\d.]+)\s*\(\s*\d+%\)"
                         r"\s*([\d.]+)\s*\(\s*\d+%\)", line)
            if m:
                rows.append((m.group(1), float(m.group(2)) + float(m.group(3)), float(m.group(4))))
        lines += ["", f"g++ -ftime-report of the whole core as one unit at {current} "
                  "(phases, then the costliest items; usr+sys and wall s):", "",
                  "| item | usr+sys | wall |", "|---|---|---|"]
        phases = [r for r in rows if r[0].startswith("phase") or r[0] == "TOTAL"]
        items = sorted((r for r in rows if r not in phases), key=lambda r: -r[2])[:10]
        lines += [f"| {n} | {c:.2f} | {w:.2f} |" for n, c, w in phases + items]
        # What the standard headers cost before any code of ours.
        probe = os.path.join(tmp, "headers.cpp")
        lines += ["", "Standard headers alone (one translation unit that includes only them):",
                  "", "| headers | compile s |", "|---|---|"]
        for hs in (["string", "vector", "memory"],
                   ["string", "vector", "memory", "optional", "string_view", "cstdint"],
                   ["string", "vector", "variant", "optional", "memory", "thread"]):
            with open(probe, "w") as f:
                f.writelines(f"#include <{h}>\n" for h in hs)
            t = statistics.median(compile_unit(probe, os.path.join(tmp, "h.o"), current)
                                  for _ in range(3))
            lines.append(f"| {' '.join('<' + h + '>' for h in hs)} | {t:.2f} |")
    lines.append("")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--profile", default="dev", choices=["dev", "release"])
    ap.add_argument("--opts", default="-O0,-O1,-O2,-Os")
    ap.add_argument("--units", default="1,2,4")
    ap.add_argument("--skip-programs", action="store_true")
    ap.add_argument("--skip-core", action="store_true")
    ap.add_argument("--out", default=os.path.join(BENCH, "out", "cold-build"))
    ap.add_argument("--baseline", metavar="REV_OR_DIR",
                    help="also build the program against this revision or package folder")
    a = ap.parse_args()
    a.out = os.path.abspath(a.out)  # cargo runs in each program's folder
    os.makedirs(a.out, exist_ok=True)
    if a.baseline:
        PROGRAM_DIRS["before"] = baseline_program(a.baseline, a.out)
        PROGRAMS.insert(1, "before")
    report = [f"## Cold build\n\n{subprocess.run(['cargo', '--version'], stdout=subprocess.PIPE, text=True).stdout.strip()}; "
              f"{os.cpu_count()} CPUs; started {time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())}\n"]
    if a.baseline:
        report.append(f"`before` is the `ours` program built against {a.baseline}.\n")
    print("\n".join(report), flush=True)
    if not a.skip_programs:
        for t in (programs_table(a.out, a.reps, a.profile), timings_table(a.out)):
            print(t, flush=True)
            report.append(t)
    if not a.skip_core:
        t = core_table(max(1, a.reps // 2), a.opts.split(","), [int(u) for u in a.units.split(",")])
        print(t, flush=True)
        report.append(t)
    with open(os.path.join(a.out, "results.md"), "w") as f:
        f.write("\n".join(report))


if __name__ == "__main__":
    sys.exit(main())
