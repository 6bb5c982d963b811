#!/bin/sh
# Instructions per macro call in the core (callgrind, the mean of ten calls after a first), for
# the core built as the build script builds it: the sources of its `HOT` list as one unity unit
# at the light -O1 that build.rs gives the compiler (g++'s or clang's flags), the others as a
# second unit at -O0 (the optimised unit linked first, as in the plug-in's archive); and, for
# comparison, both units at -O1 with the cold regions optimised too
# (-DVANTOR_OPTIMIZE_COLD_CODE, see src/tokens/cold_code.h).
# Usage: bench/cold-build/run-cost/run.sh [CXX]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cxx=${1:-${CXX:-c++}}
list() { sed -n "/^const $1: &\[&str\] = &\[/,/];/p" "$root/build.rs" | grep -o '"[^"]*"' | tr -d '"'; }
hot=$(list HOT)
# The flags of the optimised unit, as build.rs spells them for g++ or for clang.
arm='(Family::Gnu, Opt::Light) =>'
if "$cxx" -dM -E -x c++ /dev/null | grep -q __clang__; then arm='(Family::Gnu, Opt::Light) if tools.clang =>'; fi
light=$(awk -v arm="$arm &[" 'index($0, arm) { on = 1 } on { print } on && /\],/ { exit }' "$root/build.rs" |
  grep -o '"[^"]*"' | tr -d '"' | tr '\n' ' ')
left_out=$(list NOT_IN_PLUGIN)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/hot.cpp"
: >"$tmp/cold.cpp"
for f in $(cd "$root/src" && find . -name '*.cpp' | sort); do
  f=${f#./}
  case " $(echo $left_out) " in *" $f "*) continue ;; esac
  case " $(echo $hot) " in
    *" $f "*) echo "#include \"$root/src/$f\"" >>"$tmp/hot.cpp" ;;
    *) echo "#include \"$root/src/$f\"" >>"$tmp/cold.cpp" ;;
  esac
done
echo "core: the hot unit at ${light% }, the rest at -O0 ($cxx); instructions per call (callgrind)"
printf '%-48s %12s %12s\n' case as-built all-opt
# As build.rs compiles both units: without exceptions and RTTI.
compile() { "$cxx" -std=c++20 -fno-exceptions -fno-rtti -fPIC -fvisibility=hidden "$@" -I "$root/src" -c; }
compile $light "$tmp/hot.cpp" -o "$tmp/hot.o"
compile -O0 "$tmp/cold.cpp" -o "$tmp/cold.o"
compile -O1 -DVANTOR_OPTIMIZE_COLD_CODE "$tmp/hot.cpp" -o "$tmp/hot_all.o"
compile -O1 -DVANTOR_OPTIMIZE_COLD_CODE "$tmp/cold.cpp" -o "$tmp/cold_all.o"
"$cxx" -std=c++20 -O1 -I "$root/src" "$here/calls.cpp" "$tmp/hot.o" "$tmp/cold.o" -o "$tmp/calls_built"
"$cxx" -std=c++20 -O1 -I "$root/src" "$here/calls.cpp" "$tmp/hot_all.o" "$tmp/cold_all.o" -o "$tmp/calls_all"
"$tmp/calls_built" | while IFS="$(printf '\t')" read -r i name; do
  row=""
  for variant in built all; do
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg" --toggle-collect='vantor::run_macro*' \
      "$tmp/calls_$variant" "$i" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/log")
    row="$row $(( ir / 10 ))"
  done
  printf '%-48s %12s %12s\n' "$name" $row
done
