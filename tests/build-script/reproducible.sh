#!/usr/bin/env bash
# Builds a small program that uses the plug-in, with cargo, from empty target folders, and checks
# that the C++ core's archive (libvantor_core.a) and the plug-in's shared object are the same
# bytes however they are built: at -j1 and -j16, twice in a row, with another SOURCE_DATE_EPOCH,
# and from a second checkout at another path (rustc's own paths remapped with
# --remap-path-prefix, as for any reproducible Rust build; every build gets the same RUSTFLAGS,
# which cargo's hash of the plug-in includes). CXX is used as set (unset: the build
# script's own choice).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# shellcheck source=checkout.sh
source "$(dirname "$0")/checkout.sh"

first="$tmp/first"
second="$tmp/second/checkout"
checkout "$first"
checkout "$second"

# build NAME CHECKOUT JOBS [VAR=VALUE...]: a cold build into target-NAME; keeps the archive and the
# shared object as NAME.a and NAME.so.
build() {
  local name="$1" checkout="$2" jobs="$3"
  shift 3
  local target="$tmp/target-$name"
  rm -rf "$target"
  (cd "$checkout" && env CARGO_INCREMENTAL=0 CARGO_TARGET_DIR="$target" \
    RUSTFLAGS="--remap-path-prefix=$first=/checkout --remap-path-prefix=$second=/checkout" "$@" \
    cargo build --offline -q -j"$jobs")
  local archives=("$target"/debug/build/vantor-macros-*/out/libvantor_core.a)
  local objects=("$target"/debug/deps/libvantor_macros-*.so)
  [ "${#archives[@]}" = 1 ] && [ "${#objects[@]}" = 1 ] || {
    echo "reproducible: $name: not one archive and one shared object: ${archives[*]} ${objects[*]}"
    exit 1
  }
  cp "${archives[0]}" "$tmp/$name.a"
  cp "${objects[0]}" "$tmp/$name.so"
  basename "${objects[0]}" >"$tmp/$name.name"
}

build j1 "$first" 1
build j16 "$first" 16
build again "$first" 16
build epoch "$first" 4 SOURCE_DATE_EPOCH=86400
build elsewhere "$second" 4

passed=0
failed=0
for name in j16 again epoch elsewhere; do
  for kind in a so name; do
    if cmp -s "$tmp/j1.$kind" "$tmp/$name.$kind"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAILED  the .$kind of the build '$name' differs from the -j1 build's"
    fi
  done
done
plan_file=("$tmp"/target-j1/debug/build/vantor-macros-*/out/vantor-core-plan.txt)
echo "the -j1 build's plan: $(grep -c '^unit' "${plan_file[0]}") unit(s); first compile: $(grep -m1 '^command' "${plan_file[0]}" | cut -f2- | tr '\t' ' ')"
echo "reproducible: $passed passed, $failed failed"
[ "$failed" = 0 ]
