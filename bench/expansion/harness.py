#!/usr/bin/env python3
"""Expansion under rustc: times `rustc -Zunpretty=expanded` on generated crates of N test
functions for five variants, alternating them within one run, and prints a table per body size
and N with the median wall time, the expansion pass alone, peak memory and the ratios to the
least-work macro (c) and to the identity macro (a).

  (a) identity   an attribute that returns the item unchanged: the compiler's macro bridge
  (b) hand       our default test expansion written out by hand: no macro at all
  (c) least      the least-work macro emitting exactly that expansion
  (d) ours       vantor-macros' `test`
  (e) peer       the syn-based async-attributes `test` (a different expansion, another runtime)
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402
from common import BENCH, ROOT, expand_once, loadavg, rustc_expand  # noqa: E402
from expansion import gen  # noqa: E402

VARIANTS = ["identity", "hand", "least", "ours", "peer"]
LABEL = {
    "identity": "(a) identity",
    "hand": "(b) hand-written",
    "least": "(c) least-work",
    "ours": "(d) vantor-macros",
    "peer": "(e) syn-based peer",
}


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, text=True, **kw)


def cargo_proc_macro(manifest, target_dir, name, extra=(), profile="release"):
    """Builds a package in `profile` and returns the path of proc-macro `name`."""
    mode = ["--release"] if profile == "release" else []
    # A dependency's proc macro is built without debug info (cargo's build-override); a
    # package built as the root of its workspace would get the dev profile's.
    env = dict(os.environ, CARGO_PROFILE_DEV_DEBUG="false") if profile == "dev" else None
    out = run(["cargo", "build", *mode, "--offline", "--manifest-path", manifest,
               "--target-dir", target_dir, "--message-format=json", *extra],
              stdout=subprocess.PIPE, cwd=os.path.dirname(manifest), env=env).stdout
    found = common.artifact(common.cargo_messages(out), name, kind="proc-macro")
    if found is None:
        raise SystemExit(f"cargo built no proc-macro {name}")
    return found


def build(out, profile):
    """Builds the stand-ins and the macro variants once, the macros as `profile` builds a
    proc-macro package (release: optimised; dev: unoptimised with debug assertions, as cargo
    builds a proc-macro dependency in either profile unless told otherwise); returns the
    `--extern` flags and the variants that could be built."""
    os.makedirs(out, exist_ok=True)
    rustc = ["rustc", "--edition", "2021", "-C", "opt-level=3"]
    macro_opt = ["-C", "opt-level=3"] if profile == "release" else \
        ["-C", "opt-level=0", "-C", "debug-assertions=on"]
    libs = {}
    for name, src, kind in [
        ("vantor", "standin/vantor/lib.rs", "rlib"),
        ("async_std", "standin/async_std/lib.rs", "rlib"),
        ("bench_identity", "expansion/macros/identity.rs", "proc-macro"),
        ("bench_least_work", "expansion/macros/least_work.rs", "proc-macro"),
    ]:
        ext = "rlib" if kind == "rlib" else "so"
        path = os.path.join(out, f"lib{name}.{ext}")
        opt = macro_opt if kind == "proc-macro" else []
        run([*rustc, *opt, "--crate-type", kind, "--crate-name", name, os.path.join(BENCH, src),
             "-o", path])
        libs[name] = path
    print("building the peer (syn, quote, proc-macro2, async-attributes) ...", file=sys.stderr)
    libs["async_attributes"] = cargo_proc_macro(
        os.path.join(BENCH, "peer", "Cargo.toml"), os.path.join(out, "peer-target"),
        "async_attributes", profile=profile)
    variants = ["identity", "hand", "least", "peer"]
    print("building vantor-macros ...", file=sys.stderr)
    try:
        libs["vantor_macros"] = cargo_proc_macro(
            os.path.join(ROOT, "Cargo.toml"), os.path.join(out, "ours-target"), "vantor_macros",
            ["-p", "vantor-macros"], profile=profile)
        variants.insert(3, "ours")
    except (subprocess.CalledProcessError, SystemExit) as e:
        print(f"vantor-macros did not build ({e}); variant (d) is left out", file=sys.stderr)
    flags = []
    for name, path in libs.items():
        flags += ["--extern", f"{name}={path}"]
    return flags, [v for v in VARIANTS if v in variants]


# Shapes that the generated crates lack, for the least-work macro against ours: outer and inner
# attributes, a visibility, a return type, a where clause, an empty body, bare semicolons and a
# tail expression.
EDGE_CRATE = """\
async fn compute(x: u32) -> u32 {
    x
}

/// Documented.
#[ATTR]
#[allow(unused_variables)]
pub async fn returns() -> Result<(), String> {
    #![allow(unused_mut)]
    let mut x = compute(1).await;
    Ok(())
}

#[ATTR]
async fn tail() -> u32 where u32: Copy {
    compute(2).await
}

#[ATTR]
async fn empty() {}

#[ATTR]
async fn semis() {
    ;;
}
"""

POSITION = re.compile(r"^\s*(source_file|start_line|start_col|end_line|end_col):.*$", re.M)


def check(out, externs, variants):
    """The hand-written crate, the least-work macro and ours must expand to the same program:
    least-work and ours to the same text; the hand-written crate, whose source lines differ, to
    the same tokens apart from the test descriptors' source positions."""
    d = os.path.join(out, "check")
    os.makedirs(d, exist_ok=True)
    ok = True
    for size in gen.SIZES:
        text = {}
        for v in [v for v in ("hand", "least", "ours") if v in variants]:
            src = os.path.join(d, f"{v}_{size}.rs")
            with open(src, "w") as f:
                f.write(gen.crate(v, 3, size))
            raw = expand_once(src, externs).replace(src, "SRC")
            with open(os.path.join(d, f"{v}_{size}.expanded.rs"), "w") as f:
                f.write(raw)
            text[v] = raw
        loose = {v: re.sub(r"\s+", "", POSITION.sub("", t)) for v, t in text.items()}
        if "ours" in text and text["ours"] != text["least"]:
            print(f"check {size}: vantor-macros and the least-work macro differ "
                  f"(diff {d}/least_{size}.expanded.rs {d}/ours_{size}.expanded.rs)")
            ok = False
        if loose["hand"] != loose["least"]:
            print(f"check {size}: the hand-written crate and the least-work macro differ "
                  f"(diff {d}/hand_{size}.expanded.rs {d}/least_{size}.expanded.rs)")
            ok = False
        if ok:
            print(f"check {size}: {', '.join(text)} expand to the same program")
    if "ours" in variants:
        text = {}
        for v, attr in (("least", "bench_least_work::test"), ("ours", "vantor_macros::test")):
            src = os.path.join(d, f"{v}_edge.rs")
            with open(src, "w") as f:
                f.write(EDGE_CRATE.replace("ATTR", attr))
            text[v] = expand_once(src, externs).replace(src, "SRC")
            with open(os.path.join(d, f"{v}_edge.expanded.rs"), "w") as f:
                f.write(text[v])
        if text["least"] != text["ours"]:
            print(f"check edge: vantor-macros and the least-work macro differ "
                  f"(diff {d}/least_edge.expanded.rs {d}/ours_edge.expanded.rs)")
            ok = False
        else:
            print("check edge: least, ours expand to the same program")
    return ok


def time_once(src, externs):
    """One timed expansion: wall s, rustc's own time of its expansion pass, peak KiB, CPU s."""
    t = common.timed(rustc_expand(src, externs, ["-Ztime-passes"]), env=common.expand_env(),
                     stdout=subprocess.DEVNULL, stderr=common.CAPTURE, check=False)
    if t.returncode != 0:
        raise SystemExit(f"expansion of {src} failed:\n{t.stderr[-4000:]}")
    m = re.search(r"time:\s+([\d.]+);.*\sexpand_crate$", t.stderr, re.M)
    return t.wall, float(m.group(1)) if m else float("nan"), t.maxrss_kib, t.cpu


def bench(out, externs, variants, size, n, reps):
    d = os.path.join(out, "crates")
    os.makedirs(d, exist_ok=True)
    srcs = {}
    for v in variants:
        srcs[v] = os.path.join(d, f"{v}_{size}_{n}.rs")
        with open(srcs[v], "w") as f:
            f.write(gen.crate(v, n, size))
    samples = {v: [] for v in variants}
    load_before = loadavg()
    for r in range(reps):
        for v in common.rotated(variants, r):
            samples[v].append(time_once(srcs[v], externs))
    res = {}
    for v in variants:
        res[v] = {
            "wall": statistics.median(s[0] for s in samples[v]),
            "expand": statistics.median(s[1] for s in samples[v]),
            "rss": statistics.median(s[2] for s in samples[v]),
            "cpu": statistics.median(s[3] for s in samples[v]),
            "all": [round(s[0], 3) for s in samples[v]],
        }
    return res, load_before, loadavg()


def table(size, n, reps, res, loads):
    c = res.get("least")
    a = res.get("identity")
    lines = [
        f"### {size} bodies, N = {n} ({reps} runs each, median; load average {loads[0]} before, "
        f"{loads[1]} after)",
        "",
        "| variant | wall s | ms/fn | ×(c) | ×(a) | cpu s | ×(c) | ×(a) | expand_crate s | ×(c) "
        "| peak MB | mem ×(c) |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for v, r in res.items():
        lines.append(
            f"| {LABEL[v]} | {r['wall']:.3f} | {1000 * r['wall'] / n:.3f} | "
            f"{r['wall'] / c['wall']:.3f} | {r['wall'] / a['wall']:.3f} | "
            f"{r['cpu']:.3f} | {r['cpu'] / c['cpu']:.3f} | {r['cpu'] / a['cpu']:.3f} | "
            f"{r['expand']:.3f} | {r['expand'] / c['expand']:.3f} | "
            f"{r['rss'] / 1024:.0f} | {r['rss'] / c['rss']:.3f} |")
    lines.append("")
    lines.append("wall times of every run: " + "; ".join(
        f"{v} {r['all']}" for v, r in res.items()))
    lines.append("")
    return "\n".join(lines)


def callgrind_once(src, externs, out_file):
    """Instructions executed by rustc (valgrind's callgrind): independent of the machine's load.
    Returns the total and the totals per shared object."""
    env = common.expand_env()
    sysroot = run(["rustc", "--print", "sysroot"], stdout=subprocess.PIPE).stdout.strip()
    cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}",
           os.path.join(sysroot, "bin", "rustc")] + rustc_expand(src, externs)[1:]
    p = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        raise SystemExit(f"callgrind run on {src} failed:\n{p.stderr[-4000:]}")
    ann = run(["callgrind_annotate", "--threshold=100", out_file], stdout=subprocess.PIPE).stdout
    total, per_object, functions = 0, {}, []
    for line in ann.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)$", line)
        if not m:
            continue
        ir = int(m.group(1).replace(",", ""))
        if m.group(2).startswith("PROGRAM TOTALS"):
            total = ir
            continue
        o = re.search(r"\[([^\]]+)\]\s*$", m.group(2))
        obj = os.path.basename(o.group(1)) if o else "?"
        per_object[obj] = per_object.get(obj, 0) + ir
        functions.append((ir, obj, m.group(2)))
    return total, per_object, functions


OBJECT_SUFFIX = re.compile(r"\s*\[[^\]]*\]\s*$")


def callgrind_table(out, externs, variants, size, n):
    d = os.path.join(out, "callgrind")
    os.makedirs(d, exist_ok=True)
    res = {}
    for v in variants:
        src = os.path.join(d, f"{v}_{size}_{n}.rs")
        with open(src, "w") as f:
            f.write(gen.crate(v, n, size))
        res[v] = callgrind_once(src, externs, os.path.join(d, f"{v}_{size}_{n}.callgrind"))

    def plug_in(v, per_object):
        stem = {"identity": "bench_identity", "least": "bench_least_work",
                "ours": "vantor_macros", "peer": "async_attributes"}.get(v)
        return sum(ir for o, ir in per_object.items() if stem and o.startswith(f"lib{stem}"))

    c, a = res["least"][0], res["identity"][0]
    lines = [f"### Instructions executed, {size} bodies, N = {n} (callgrind, one run each)", "",
             "| variant | Ir (M) | ×(c) | ×(a) | Ir in the plug-in (M) | Ir in the rest (M) |",
             "|---|---|---|---|---|---|"]
    for v, (total, per_object, _) in res.items():
        mine = plug_in(v, per_object)
        lines.append(f"| {LABEL[v]} | {total / 1e6:.1f} | {total / c:.3f} | {total / a:.3f} | "
                     f"{mine / 1e6:.1f} | {(total - mine) / 1e6:.1f} |")
    if "ours" in res:
        top = sorted((f for f in res["ours"][2] if f[1].startswith("libvantor_macros")),
                     reverse=True)[:12]
        lines += ["", f"The costliest functions of vantor-macros here (self Ir, M):", ""]
        lines += [f"- {ir / 1e6:.2f} {OBJECT_SUFFIX.sub('', name)}" for ir, _, name in top]
    lines.append("")
    return "\n".join(lines)


def doc_comments_table(out, externs, n):
    """One item with `n` doc comments under each attribute: what the attribute's call costs,
    the instructions of its run less the identity macro's (which costs the compiler's own
    reading of the item and nothing else)."""
    d = os.path.join(out, "doc-comments")
    os.makedirs(d, exist_ok=True)
    docs = "".join(f"/// Line {k} of the documentation, and why it matters.\n" for k in range(n))
    res = {}
    for v in ["identity", "least", "ours"]:
        src = os.path.join(d, f"{v}_{n}.rs")
        with open(src, "w") as f:
            f.write("async fn compute(x: u32) -> u32 {\n    x\n}\n\n" + gen.ATTRIBUTE[v] + "\n" +
                    docs + "async fn t0() {\n" + gen.small_body(0) + "}\n")
        res[v] = callgrind_once(src, externs, os.path.join(d, f"{v}_{n}.callgrind"))[0]
    a = res["identity"]
    least, ours = res["least"] - a, res["ours"] - a
    return "\n".join([
        f"### One item with {n} doc comments (callgrind, one run each)", "",
        "| identity Ir (M) | least-work Ir (M) | vantor-macros Ir (M) | least-work's call (M) "
        "| vantor-macros' call (M) | call ÷ least-work's |",
        "|---|---|---|---|---|---|",
        f"| {a / 1e6:.1f} | {res['least'] / 1e6:.1f} | {res['ours'] / 1e6:.1f} | "
        f"{least / 1e6:.1f} | {ours / 1e6:.1f} | {ours / least:.3f} |", ""])


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--n", default="500,2000,8000", help="comma-separated function counts")
    ap.add_argument("--sizes", default="small,large",
                    help=f"comma-separated body sizes, of {', '.join(gen.SIZES)}")
    ap.add_argument("--reps", type=int, default=5, help="runs of each variant per table")
    ap.add_argument("--reps-at-8000", type=int, default=3, help="runs per variant at N >= 8000")
    ap.add_argument("--out", default=os.path.join(BENCH, "out", "expansion"))
    ap.add_argument("--check-only", action="store_true")
    ap.add_argument("--callgrind", type=int, default=0, metavar="N",
                    help="also count rustc's instructions under callgrind at this N")
    ap.add_argument("--profile", choices=["release", "dev"], default="release",
                    help="build the macros optimised (release) or as cargo builds a proc-macro "
                    "dependency by default (dev: opt-level 0, debug assertions on)")
    ap.add_argument("--callgrind-only", action="store_true",
                    help="with --callgrind: count instructions only, no timed runs")
    ap.add_argument("--doc-comments", type=int, default=0, metavar="N",
                    help="also count the instructions of one item with N doc comments, the "
                    "macro's call alone")
    a = ap.parse_args()
    a.out = os.path.abspath(a.out)  # cargo runs in the package's folder

    externs, variants = build(a.out, a.profile)
    if not check(a.out, externs, variants):
        raise SystemExit("the variants do not produce the same expansion")
    if a.check_only:
        return
    cpu = subprocess.run(["sh", "-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                         stdout=subprocess.PIPE, text=True).stdout.strip()
    rustc_v = run(["rustc", "--version"], stdout=subprocess.PIPE).stdout.strip()
    rev = common.revision()
    header = (f"## Expansion under rustc\n\nvantor-macros built from the work tree at {rev}; "
              f"{rustc_v}; {cpu}; {os.cpu_count()} CPUs; "
              f"started {time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())}\n\n"
              "Command per run: `RUSTC_BOOTSTRAP=1 rustc --edition 2021 --test "
              "-Zunpretty=expanded -Ztime-passes --extern ... crate.rs > /dev/null`; its CPU "
              "seconds and peak memory as `wait4` reports them. ×(c): ratio to the least-work "
              f"macro; ×(a): to the identity macro; the macros built in the {a.profile} "
              "profile; cpu: user + system time of rustc (steadier than wall time on a loaded "
              "machine); expand_crate: rustc's own time of the expansion pass.\n")
    print(header, flush=True)
    report = [header]
    for size in a.sizes.split(","):
        for n in [] if a.callgrind_only else [int(x) for x in a.n.split(",")]:
            reps = a.reps_at_8000 if n >= 8000 else a.reps
            res, before, after = bench(a.out, externs, variants, size, n, reps)
            t = table(size, n, reps, res, (before, after))
            print(t, flush=True)
            report.append(t)
    if a.callgrind:
        for size in a.sizes.split(","):
            t = callgrind_table(a.out, externs, variants, size, a.callgrind)
            print(t, flush=True)
            report.append(t)
    if a.doc_comments:
        t = doc_comments_table(a.out, externs, a.doc_comments)
        print(t, flush=True)
        report.append(t)
    with open(os.path.join(a.out, "results.md"), "w") as f:
        f.write("\n".join(report))


if __name__ == "__main__":
    main()
