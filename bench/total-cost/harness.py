#!/usr/bin/env python3
"""What a user pays in all: T(N) = the CPU seconds of a cold build of a tiny program using the
plug-in (cargo from an empty target directory, CARGO_INCREMENTAL=0, user + system time of cargo
and every process under it, as bench/cold-build measures) plus rustc's CPU seconds to expand N
annotated test functions (bench/expansion's generated crates, `rustc -Zunpretty=expanded`), with
the proc macro that this very build made: the dev profile, cargo's default build-override
(opt-level 0), as cargo builds a proc macro for its users.

Builds compared, alternately in a rotating order, several times each (medians):
  ours      bench/cold-build/ours with vantor-macros of this work tree, per compiler (CXX unset,
            so the build script picks; or CXX=g++ ...) and, with --opt-levels, per
            build-override opt-level (CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL)
  before    with --baseline REV: the same program against another revision or package folder
  peer      bench/cold-build/peer with the syn-based async-attributes (built once: CXX is not
            read by it)

With --sccache: the same builds of ours and the peer under RUSTC_WRAPPER=sccache (a private
cache folder and port), once to fill the cache, then cold builds from an empty target dir with
the cache warm; wall and CPU seconds (the server's own and its compilers' CPU added to cargo's,
since the server is not cargo's child: each build gets a server of its own, started before and
stopped after it, whose CPU seconds are read when it exits) and sccache's stats.
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import time
import json

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402
import plan  # noqa: E402
from common import BENCH, loadavg, rotated  # noqa: E402
from expansion import gen  # noqa: E402

LEVEL_VAR = "CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL"
# What picks the C++ compiler besides CXX; left out when CXX is unset, so that the build script
# chooses as it would for a user with none of them.
COMPILER_VARS = ("CXX", "HOST_CXX", "TARGET_CXX")
# The proc macro and the stand-in runtime of each program, by crate name.
CRATES = {"ours": ("vantor_macros", "vantor"), "before": ("vantor_macros", "vantor"),
          "peer": ("async_attributes", "async_std")}


class Build:
    """One program built one way: its folder, its environment, its label."""

    def __init__(self, kind, program, cxx=None, level=None):
        self.kind, self.program, self.cxx, self.level = kind, program, cxx, level
        self.label = kind + (f" O{level}" if level is not None else "")
        self.slug = "-".join(str(p) for p in (kind, cxx or "default", level) if p is not None)
        self.env = {k: v for k, v in common.build_env().items() if k != LEVEL_VAR}
        if kind != "peer":
            for k in list(self.env):
                if k in COMPILER_VARS or k.startswith("CXX_"):
                    del self.env[k]
            if cxx:
                self.env["CXX"] = cxx
            if level is not None:
                self.env[LEVEL_VAR] = str(level)
        self.cxx_name = "n/a" if kind == "peer" else (cxx or "default")
        self.externs = []
        self.compiler = "n/a"

    def target(self, out):
        return os.path.join(out, f"target-{self.slug}")


def prepare(build, out, jobs):
    """An untimed cold build: the proc macro and stand-in it made, copied out of the target
    dir (the timed builds empty it), and the compiler that its build plan names."""
    target = build.target(out)
    shutil.rmtree(target, ignore_errors=True)
    p = subprocess.run(["cargo", "build", "--offline", "-q", f"-j{jobs}", "--target-dir", target,
                        "--message-format=json"], cwd=build.program, env=build.env,
                       stdout=subprocess.PIPE, text=True, check=True)
    keep = os.path.join(out, "artifacts", build.slug)
    shutil.rmtree(keep, ignore_errors=True)
    os.makedirs(keep)
    messages = common.cargo_messages(p.stdout)
    built = {c: common.artifact(messages, c, suffixes=(".so", ".rlib")) for c in CRATES[build.kind]}
    missing = [c for c, path in built.items() if path is None]
    if missing:
        raise SystemExit(f"the build of {build.label} made no {', '.join(missing)}")
    found = {c: shutil.copy(path, keep) for c, path in built.items()}
    build.externs = [a for c in CRATES[build.kind] for a in ("--extern", f"{c}={found[c]}")]
    if build.kind != "peer":
        try:
            build.compiler = plan.plan_of_build(p.stdout).describe()
        except plan.PlanError:
            build.compiler = "not recorded (the build script writes no plan)"


def expand(build, src):
    """rustc's CPU seconds (user + system) to expand `src` with the build's proc macro."""
    t = common.timed(common.rustc_expand(src, build.externs), env=common.expand_env(),
                     stdout=subprocess.DEVNULL, stderr=common.CAPTURE, check=False)
    if t.returncode != 0:
        raise SystemExit(f"expanding {src} with {build.label} failed:\n{t.stderr[-3000:]}")
    return t.cpu


def write_crates(out, workloads):
    """The generated crate of each (size, n) for ours and for the peer."""
    d = os.path.join(out, "crates")
    os.makedirs(d, exist_ok=True)
    srcs = {}
    for size, n in workloads:
        for variant in ("ours", "peer"):
            path = os.path.join(d, f"{variant}_{size}_{n}.rs")
            with open(path, "w") as f:
                f.write(gen.crate(variant, n, size))
            srcs[(variant, size, n)] = path
    return srcs


def check_same_expansion(builds, out):
    """Every build of ours (compiler, level, revision) must expand to the same text."""
    d = os.path.join(out, "check")
    os.makedirs(d, exist_ok=True)
    ours = [b for b in builds if b.kind != "peer"]
    for size in ("small", "large"):
        src = os.path.join(d, f"ours_{size}.rs")
        with open(src, "w") as f:
            f.write(gen.crate("ours", 3, size))
        texts = {b.label + " " + b.cxx_name: common.expand_once(src, b.externs)
                 for b in ours}
        if len(set(texts.values())) != 1:
            for name, text in texts.items():
                with open(os.path.join(d, f"{size}-{name.replace(' ', '-')}.expanded.rs"),
                          "w") as f:
                    f.write(text)
            raise SystemExit(f"the builds of ours expand {size} bodies differently (see {d})")
    return f"Check: the {len(ours)} builds of ours expand small and large bodies to the same text."


def measure(builds, srcs, workloads, reps, jobs, out):
    cold_runs = {b.slug: [] for b in builds}
    expand_runs = {(b.slug, w): [] for b in builds for w in workloads}
    for r in range(reps):
        for b in rotated(builds, r):
            t = common.cold_build(b.program, jobs, b.target(out), "dev", b.env)
            cold_runs[b.slug].append((t.wall, t.cpu))
        for k, (size, n) in enumerate(workloads):
            for b in rotated(builds, r + k):
                variant = "peer" if b.kind == "peer" else "ours"
                expand_runs[(b.slug, (size, n))].append(expand(b, srcs[(variant, size, n)]))
        print(f"rep {r + 1}/{reps} done; load average {loadavg()}", file=sys.stderr,
              flush=True)
    return cold_runs, expand_runs


def workload_name(size, n):
    return f"{n:,} {size}"


def cost_tables(builds, cold_runs, expand_runs, workloads, compilers):
    """Per compiler: T(N) of each build of ours and of the peer, the ratios, the parts."""
    peer = next(b for b in builds if b.kind == "peer")
    cold_cpu = {s: statistics.median(c for _, c in v) for s, v in cold_runs.items()}
    cold_wall = {s: statistics.median(w for w, _ in v) for s, v in cold_runs.items()}
    exp = {k: statistics.median(v) for k, v in expand_runs.items()}

    def total(b, w):
        return cold_cpu[b.slug] + (exp[(b.slug, w)] if w else 0.0)

    rows_of = [None] + list(workloads)
    lines = []
    for cxx in compilers:
        ours = [b for b in builds if b.kind != "peer" and b.cxx == cxx]
        name = "CXX unset (the build script's choice)" if cxx is None else f"CXX={cxx}"
        lines += [f"#### T(N), {name}: CPU seconds of the cold build plus the expansion of N "
                  "functions (medians)", "",
                  "| N | " + " | ".join(f"{b.label} T s" for b in ours) + " | peer T s | " +
                  " | ".join(f"{b.label} ÷ peer" for b in ours) + " |",
                  "|---|" + "---|" * (2 * len(ours) + 1)]
        for w in rows_of:
            label = "0 (cold build alone)" if w is None else workload_name(*w)
            lines.append(f"| {label} | " + " | ".join(f"{total(b, w):.2f}" for b in ours) +
                         f" | {total(peer, w):.2f} | " +
                         " | ".join(f"{total(b, w) / total(peer, w):.3f}" for b in ours) + " |")
        levels = [b for b in ours if b.kind == "ours" and b.level is not None]
        if len(levels) > 1:
            for w in [w for w in workloads if w[1] == 1000]:
                best = min(levels, key=lambda b: total(b, w))
                lines.append("")
                lines.append(f"Lowest T({workload_name(*w)}) among the opt-levels of ours: "
                             f"{best.label} ({total(best, w):.2f} s; " + ", ".join(
                                 f"{b.label} {total(b, w):.2f}" for b in levels) + ").")
        lines += ["", "The parts (median CPU s; the cold build's wall s too):", "",
                  "| build | cold wall | cold CPU | " +
                  " | ".join(f"expand {workload_name(*w)}" for w in workloads) + " |",
                  "|---|---|---|" + "---|" * len(workloads)]
        for b in ours + [peer]:
            lines.append(f"| {b.label} | {cold_wall[b.slug]:.2f} | {cold_cpu[b.slug]:.2f} | " +
                         " | ".join(f"{exp[(b.slug, w)]:.2f}" for w in workloads) + " |")
        lines += ["", "Compiler of each build of ours, from its build plan: " + "; ".join(
            f"{b.label}: {b.compiler}" for b in ours) + ".", ""]
    lines.append("every run (cold wall/CPU s; expansion CPU s): " + "; ".join(
        f"{b.label} {b.cxx_name} cold " + " ".join(
            f"{w:.2f}/{c:.2f}" for w, c in cold_runs[b.slug]) + ", " + ", ".join(
            f"{workload_name(*w)} " + " ".join(f"{x:.2f}" for x in expand_runs[(b.slug, w)])
            for w in workloads) for b in builds))
    lines.append("")
    return "\n".join(lines)


# ---- sccache ----

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sccache:
    """A private sccache: its own cache folder and port. Each build gets a server of its own,
    run in the foreground as our child, so that its CPU seconds (and its compilers') are read
    when it exits; the cache on disk stays from one server to the next."""

    def __init__(self, out):
        self.dir = os.path.join(out, "sccache-dir")
        shutil.rmtree(self.dir, ignore_errors=True)
        self.env = dict(os.environ, SCCACHE_DIR=self.dir, SCCACHE_SERVER_PORT=str(free_port()),
                        SCCACHE_IDLE_TIMEOUT="0")
        self.log = os.path.join(out, "sccache-server.log")
        open(self.log, "w").close()

    def sccache(self, *args, **kw):
        return subprocess.run(["sccache", *args], env=self.env, **kw)

    def start(self):
        with open(self.log, "a") as log:
            server = common.start(["sccache"], env=dict(self.env, SCCACHE_START_SERVER="1",
                                                        SCCACHE_NO_DAEMON="1"),
                                  stdout=log, stderr=subprocess.STDOUT)
        for _ in range(100):
            if self.sccache("--show-stats", stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode == 0:
                return server
            time.sleep(0.1)
        self.stop(server)
        raise SystemExit("the sccache server did not start")

    def stop(self, server):
        """Stops the server: its Timed."""
        self.sccache("--stop-server", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return common.finish(server, check=False, timeout=10)

    def build(self, b, jobs, out):
        """A cold build under the wrapper: wall s, CPU s of cargo's tree plus the server's,
        and the stats of this build alone."""
        server = self.start()
        try:
            env = dict(b.env, RUSTC_WRAPPER="sccache", SCCACHE_DIR=self.env["SCCACHE_DIR"],
                       SCCACHE_SERVER_PORT=self.env["SCCACHE_SERVER_PORT"])
            t = common.cold_build(b.program, jobs, os.path.join(out, f"sccache-{b.slug}"),
                                  "dev", env)
            p = self.sccache("--show-stats", "--stats-format", "json", stdout=subprocess.PIPE,
                             text=True, check=True)
        finally:
            server_time = self.stop(server)
        return t.wall, t.cpu + server_time.cpu, json.loads(p.stdout)["stats"]


def lang_counts(stats, key):
    return stats.get(key, {}).get("counts", {})


def stats_cells(s):
    hits, misses = lang_counts(s, "cache_hits"), lang_counts(s, "cache_misses")
    return (f"{s['compile_requests']} | {hits.get('C/C++', 0)} | {misses.get('C/C++', 0)} | "
            f"{hits.get('Rust', 0)} | {misses.get('Rust', 0)} | "
            f"{s.get('requests_not_cacheable', 0) + s.get('non_cacheable_compilations', 0)}")


def sccache_section(builds, reps, jobs, out, level=None):
    """The builds at one opt-level (cargo's, or the first of --opt-levels) under sccache."""
    version = subprocess.run(["sccache", "--version"], stdout=subprocess.PIPE,
                             text=True).stdout.strip()
    chosen = [b for b in builds if b.level in (None, level)]
    cache = Sccache(out)
    filling = {b.slug: cache.build(b, jobs, out) for b in chosen}
    warm = {b.slug: [] for b in chosen}
    for r in range(reps):
        for b in rotated(chosen, r):
            warm[b.slug].append(cache.build(b, jobs, out))
    peer = next(b for b in chosen if b.kind == "peer")

    def med(slug, i):
        return statistics.median(run[i] for run in warm[slug])

    lines = [f"### Under sccache ({version}; RUSTC_WRAPPER=sccache, a private cache and server; "
             f"-j{jobs}; {reps} cold builds each with the cache warm, alternating, median)", "",
             "CPU = user + sys of cargo and its children plus the sccache server's own and its "
             "compilers' (the server is no child of cargo).", "",
             "| build | compiler | filling wall | filling CPU | warm wall | warm CPU | "
             "warm ÷ peer wall | warm ÷ peer CPU |", "|---|---|---|---|---|---|---|---|"]
    for b in chosen:
        f = filling[b.slug]
        lines.append(f"| {b.label} | {b.cxx_name} | {f[0]:.2f} | {f[1]:.2f} | "
                     f"{med(b.slug, 0):.2f} | {med(b.slug, 1):.2f} | "
                     f"{med(b.slug, 0) / med(peer.slug, 0):.3f} | "
                     f"{med(b.slug, 1) / med(peer.slug, 1):.3f} |")
    lines += ["", "sccache's stats of each build (the filling one, and the last with the cache "
              "warm):", "",
              "| build | compiler | cache | compile requests | C/C++ hits | C/C++ misses | "
              "Rust hits | Rust misses | not cacheable |", "|---|---|---|---|---|---|---|---|---|"]
    for b in chosen:
        for name, s in (("empty", filling[b.slug][2]), ("warm", warm[b.slug][-1][2])):
            lines.append(f"| {b.label} | {b.cxx_name} | {name} | {stats_cells(s)} |")
    seen = {b.label + " " + b.cxx_name: sum(lang_counts(warm[b.slug][-1][2], k).get(
        "C/C++", 0) for k in ("cache_hits", "cache_misses")) for b in chosen if b.kind != "peer"}
    lines += ["", "C/C++ compiles that went through sccache in a warm build: " + "; ".join(
        f"{k} {v}" for k, v in seen.items()) + (
        " (no C/C++ compile reached sccache)"
        if not any(seen.values()) else "") + ".", ""]
    lines.append("every run (wall/CPU s): " + "; ".join(
        f"{b.label} {b.cxx_name} " + " ".join(f"{w:.2f}/{c:.2f}" for w, c, _ in
                                                       warm[b.slug]) for b in chosen))
    lines.append("")
    return "\n".join(lines)


def numbers(text):
    return [int(x) for x in text.split(",") if x]


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--jobs", type=int, default=4, help="job count of the cold builds")
    ap.add_argument("--small", type=numbers, default=[100, 1000, 10000],
                    help="N of small-body functions (default 100,1000,10000)")
    ap.add_argument("--large", type=numbers, default=[1000],
                    help="N of large-body functions (default 1000)")
    ap.add_argument("--compilers", default="default,g++",
                    help="CXX of each build of ours; `default` leaves CXX unset (default "
                         "default,g++)")
    ap.add_argument("--opt-levels", type=lambda t: t.split(","),
                    help="build-override opt-levels of ours, e.g. 0,1,2 (default: cargo's)")
    ap.add_argument("--baseline", metavar="REV_OR_DIR",
                    help="also build against this revision or package folder")
    ap.add_argument("--sccache", action="store_true", help="also the builds under sccache")
    ap.add_argument("--sccache-only", action="store_true", help="only the builds under sccache")
    ap.add_argument("--sccache-reps", type=int, default=3)
    ap.add_argument("--quick", action="store_true",
                    help="a smoke test: N 10 and 100 small, 10 large, one run, sccache once")
    ap.add_argument("--out", default=os.path.join(BENCH, "out", "total-cost"))
    a = ap.parse_args()
    if a.quick:
        a.reps, a.small, a.large, a.sccache, a.sccache_reps = 1, [10, 100], [10], True, 1
    a.out = os.path.abspath(a.out)
    os.makedirs(a.out, exist_ok=True)
    compilers = [None if c == "default" else c for c in a.compilers.split(",")]
    ours_program = os.path.join(BENCH, "cold-build", "ours")
    builds = [Build("ours", ours_program, cxx, level) for cxx in compilers
              for level in (a.opt_levels or [None])]
    if a.baseline:
        common.place_cargo_config(a.out)
        package = common.export_package(a.baseline, a.out)
        before = common.rebased_program(ours_program, package, a.out)
        builds += [Build("before", before, cxx) for cxx in compilers]
    builds.append(Build("peer", os.path.join(BENCH, "cold-build", "peer")))
    workloads = [("small", n) for n in a.small] + [("large", n) for n in a.large]

    t0 = time.perf_counter()
    cargo = subprocess.run(["cargo", "--version"], stdout=subprocess.PIPE, text=True).stdout
    rev = common.revision()
    report = [f"## Total cost: cold build plus expansion\n\nvantor-macros of the work tree at "
              f"{rev}; {cargo.strip()}; {os.cpu_count()} CPUs; started "
              f"{time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())}; load average "
              f"{loadavg()}\n"]
    if a.baseline:
        report.append(f"`before` is the `ours` program built against {a.baseline}.\n")
    print("\n".join(report), flush=True)
    for b in builds:
        print(f"preparing {b.label} ({b.cxx_name}) ...", file=sys.stderr, flush=True)
        prepare(b, a.out, a.jobs)
    sections = [check_same_expansion(builds, a.out) + "\n"]
    if not a.sccache_only:
        srcs = write_crates(a.out, workloads)
        load_before = loadavg()
        cold_runs, expand_runs = measure(builds, srcs, workloads, a.reps, a.jobs, a.out)
        sections.append(
            f"### T(N) (dev profile, CARGO_INCREMENTAL=0, cold build at -j{a.jobs}; "
            f"{a.reps} runs each, alternating, median; load average {load_before} before, "
            f"{loadavg()} after)\n\nN small = 3-statement bodies, N large = about 150 "
            "statements; expansion: `RUSTC_BOOTSTRAP=1 rustc --edition 2021 --test "
            "-Zunpretty=expanded`, with the proc macro of the same dev build. The peer's "
            "expansion is another, smaller one (another runtime).\n\n" +
            cost_tables(builds, cold_runs, expand_runs, workloads, compilers))
    if a.sccache or a.sccache_only:
        sections.append(sccache_section(builds, a.sccache_reps, a.jobs, a.out,
                                        a.opt_levels[0] if a.opt_levels else None))
    for s in sections:
        print(s, flush=True)
        report.append(s)
    report.append(f"Whole run: {time.perf_counter() - t0:.0f} s; load average "
                  f"{loadavg()} at the end.\n")
    print(report[-1], flush=True)
    with open(os.path.join(a.out, "results.md"), "w") as f:
        f.write("\n".join(report))


if __name__ == "__main__":
    sys.exit(main())
