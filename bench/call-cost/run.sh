#!/bin/sh
# Instructions per macro call in the core (callgrind, the mean of ten calls after a first), for
# the core compiled as the build script compiles it: vantor-macros is built with cargo (CXX and
# cargo's variables, e.g. CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL, pass through), every unit's
# command in the plan it wrote ($OUT_DIR/vantor-core-plan.txt) runs again, and calls.cpp is
# linked with the objects in the archive's order, so the linker keeps the same copies of inline
# functions as in the plug-in.
#   --all-at LEVEL  adds a column with every unit at that level
#   --flag F        adds F to the compiles of that column (repeatable)
#   --plan FILE     a plan already written, instead of building
# Usage: bench/call-cost/run.sh [CXX] [--all-at LEVEL] [--flag F]... [--plan FILE]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
plan_py="$root/bench/plan.py"
all_at=""
flags=""
plan=""
while [ $# -gt 0 ]; do
  case $1 in
    --all-at) all_at=$2; shift 2 ;;
    --flag) flags="$flags --flag=$2"; shift 2 ;;
    --plan) plan=$2; shift 2 ;;
    -*) echo "call-cost: unknown option $1" >&2; exit 2 ;;
    *) CXX=$1; export CXX; shift ;;
  esac
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -z "$plan" ]; then
  plan=$(python3 "$plan_py" build --target "$root/bench/out/call-cost/target")
fi
python3 "$plan_py" show "$plan" >"$tmp/plan" || exit 1
cxx=$(python3 "$plan_py" compiler "$plan")
python3 "$plan_py" objects "$plan" --out "$tmp/built" >"$tmp/built.list"
variants=built
if [ -n "$all_at" ]; then
  # shellcheck disable=SC2086
  python3 "$plan_py" objects "$plan" --out "$tmp/all" --all-at "$all_at" $flags >"$tmp/all.list"
  variants="built all"
fi
echo "core as planned: $(cat "$tmp/plan")"
echo "instructions per call (callgrind)"
if [ -n "$all_at" ]; then
  printf '%-48s %12s %12s\n' case as-built "all at $all_at"
else
  printf '%-48s %12s\n' case as-built
fi
# The core's objects come first in the link, so that their copies of the inline functions are
# the ones kept, as in the plug-in, not those of calls.cpp, which is compiled at -O1. The debug
# info is left out of the link: callgrind finds run_macro by its symbol, and the valgrind of
# older distributions cannot read the DWARF 5 that newer compilers write.
for variant in $variants; do
  # shellcheck disable=SC2046,SC2086
  $cxx -std=c++20 -O1 -I "$root/src" $(cat "$tmp/$variant.list") "$here/calls.cpp" \
    "$root/tools/lib/source_map.cpp" \
    -Wl,--strip-debug -o "$tmp/calls_$variant"
done
"$tmp/calls_built" | while IFS="$(printf '\t')" read -r i name; do
  row=""
  for variant in $variants; do
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg" --toggle-collect='vantor::run_macro*' \
      "$tmp/calls_$variant" "$i" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/log")
    row="$row $(( ir / 10 ))"
  done
  # shellcheck disable=SC2086
  if [ -n "$all_at" ]; then printf '%-48s %12s %12s\n' "$name" $row; else printf '%-48s %12s\n' "$name" $row; fi
done
