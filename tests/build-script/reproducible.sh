#!/usr/bin/env bash
# Builds a small program that uses the plug-in, with cargo, from empty target folders, and checks
# that the C++ core's archive (libvantor_core.a) and the plug-in's shared object are the same
# bytes however they are built: at -j1 and -j16, twice in a row, with another SOURCE_DATE_EPOCH,
# and from a second checkout at another path (rustc's own paths remapped with
# --remap-path-prefix, as for any reproducible Rust build; these builds get the same RUSTFLAGS,
# which cargo's hash of the plug-in includes). CXX is used as set (unset: the build
# script's own choice). Then, with debug info (the objects hold paths), each checkout is built
# into its own target folder with its own RUSTFLAGS=--remap-path-prefix=<checkout>=/src, with the
# default compiler and with CXX=g++: the two give the same bytes, and neither the archive nor the
# shared object holds a path of the machine's.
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

# build NAME CHECKOUT JOBS [VAR=VALUE...]: a cold build into target-NAME (TARGET, if set); keeps
# the archive, the shared object and the plan as NAME.a, NAME.so and NAME.plan.
build() {
  local name="$1" checkout="$2" jobs="$3"
  shift 3
  local target="${TARGET:-$tmp/target-$name}"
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
  cp "$(dirname "${archives[0]}")/vantor-core-plan.txt" "$tmp/$name.plan"
  basename "${objects[0]}" >"$tmp/$name.name"
}

build j1 "$first" 1
build j16 "$first" 16
build again "$first" 16
build epoch "$first" 4 SOURCE_DATE_EPOCH=86400
build elsewhere "$second" 4

passed=0
failed=0
# same A B WHAT: the archive, the shared object and its file name of builds A and B are the
# same bytes; WHAT says how they differ otherwise.
same() {
  local kind
  for kind in a so name; do
    if cmp -s "$tmp/$1.$kind" "$tmp/$2.$kind"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAILED  the .$kind $3"
    fi
  done
}
for name in j16 again epoch elsewhere; do
  same j1 "$name" "of the build '$name' differs from the -j1 build's"
done
echo "the -j1 build's plan: $(grep -c '^unit' "$tmp/j1.plan") unit(s); first compile: $(grep -m1 '^command' "$tmp/j1.plan" | cut -f2- | tr '\t' ' ')"

# With debug info: each checkout with its own mapping, into the target folder inside it. A blank
# CXX names no compiler.
for cxx in default g++; do
  for checkout in "$first" "$second"; do
    name="debug-$cxx-$([ "$checkout" = "$first" ] && echo first || echo second)"
    TARGET="$checkout/target" build "$name" "$checkout" 4 \
      CARGO_PROFILE_DEV_BUILD_OVERRIDE_DEBUG=true RUSTFLAGS="--remap-path-prefix=$checkout=/src" \
      CXX="${cxx#default}"
    grep -q '^command	.*	-g	' "$tmp/$name.plan" || {
      failed=$((failed + 1))
      echo "FAILED  the build '$name' compiled the core without debug info"
    }
    for kind in a so; do
      if grep -qF "$tmp" "$tmp/$name.$kind"; then
        failed=$((failed + 1))
        echo "FAILED  the .$kind of the build '$name' holds a path of the machine's: $(strings "$tmp/$name.$kind" | grep -F "$tmp" | sort -u | head -3)"
      else
        passed=$((passed + 1))
      fi
    done
  done
  same "debug-$cxx-first" "debug-$cxx-second" "differs between the checkouts, with debug info and CXX=$cxx"
  echo "with debug info and CXX=$cxx: $(sed -n 2p "$tmp/debug-$cxx-first.plan" | cut -f2- | tr '\t' ' ') compiles"
done
echo "reproducible: $passed passed, $failed failed"
[ "$failed" = 0 ]
