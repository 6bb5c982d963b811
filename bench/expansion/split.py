#!/usr/bin/env python3
"""Splits the self instructions of a plug-in in a callgrind profile by origin, from the
function names that callgrind_annotate prints: the bridge (`vantor_macros::bridge`), the C++
core (`vantor::` and other C++ symbols), the proc_macro client and std's generic and inline
code instantiated in the plug-in.

  split.py PROFILE.callgrind LIBSTEM   e.g. bench/out/expansion/callgrind/ours_small_200.callgrind vantor_macros
"""
import re
import subprocess
import sys

LINE = re.compile(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(?:[^:]*:)?(.*?)\s*\[([^\]]+)\]\s*$")


def origin(name):
    if "vantor_macros::" in name or "bench_least_work::" in name:
        return "bridge"
    # C++: the core's namespace and entry points, or a demangled parameter list.
    if name.startswith("vantor") or (re.search(r"\)( const)?('\d+)?$", name)
                                     and not name.startswith("<")):
        return "C++ core"
    head = name.lstrip("<&")
    if head.startswith("proc_macro::") or " as proc_macro::" in name:
        return "proc_macro client"
    if re.match(r"(mut |dyn )?(core|alloc|std)::", head) \
            or re.search(r" as (core|alloc|std)::", name) or head.startswith(("[", "str>", "__r")):
        return "std"
    return "other"


def split(profile, stem):
    out = subprocess.run(["callgrind_annotate", "--threshold=100", profile],
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    parts = {}
    for line in out.splitlines():
        m = LINE.match(line)
        if m and m.group(3).rsplit("/", 1)[-1].startswith("lib" + stem):
            k = origin(m.group(2))
            parts[k] = parts.get(k, 0) + int(m.group(1).replace(",", ""))
    return parts


if __name__ == "__main__":
    parts = split(sys.argv[1], sys.argv[2])
    print(f"plug-in {sum(parts.values()) / 1e6:.1f}M: " + ", ".join(
        f"{k} {v / 1e6:.1f}M" for k, v in sorted(parts.items(), key=lambda kv: -kv[1])))
