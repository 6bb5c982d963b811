#!/bin/sh
# Instructions per macro call in the core (callgrind, the mean of ten calls after a first), for
# the core built as the build script builds it (one unity unit at its OPT_LEVEL) and, for
# comparison, with its cold regions optimised too (-DVANTOR_OPTIMIZE_COLD_CODE, see
# src/tokens/cold_code.h). Usage: bench/cold-build/run-cost/run.sh [CXX]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cxx=${1:-${CXX:-c++}}
opt=$(sed -n 's/^const OPT_LEVEL: &str = "\(.*\)";/\1/p' "$root/build.rs")
left_out=$(sed -n '/^const NOT_IN_PLUGIN/,/];/p' "$root/build.rs" | grep -o '"[^"]*"' | tr -d '"')
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$root/src" && find . -name '*.cpp' | sort) | while read -r f; do
  f=${f#./}
  case " $left_out " in *" $f "*) ;; *) echo "#include \"$root/src/$f\"" ;; esac
done > "$tmp/unity.cpp"
echo "core: one unit, $cxx $opt; instructions per call (callgrind)"
printf '%-48s %12s %12s\n' case cold-unopt all-opt
for variant in cold all; do
  flag=""
  [ "$variant" = all ] && flag=-DVANTOR_OPTIMIZE_COLD_CODE
  "$cxx" -std=c++20 -fPIC -fvisibility=hidden "$opt" $flag -I "$root/src" -c "$tmp/unity.cpp" -o "$tmp/core_$variant.o"
  "$cxx" -std=c++20 -O1 -I "$root/src" "$here/calls.cpp" "$tmp/core_$variant.o" -o "$tmp/calls_$variant"
done
"$tmp/calls_cold" | while IFS="$(printf '\t')" read -r i name; do
  row=""
  for variant in cold all; do
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg" --toggle-collect='vantor::run_macro*' \
      "$tmp/calls_$variant" "$i" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/log")
    row="$row $(( ir / 10 ))"
  done
  printf '%-48s %12s %12s\n' "$name" $row
done
