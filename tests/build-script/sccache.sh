#!/usr/bin/env bash
# With RUSTC_WRAPPER=sccache and no CXX, the build script's C++ compiles go through sccache: a
# cold build of a small program using the plug-in fills the cache, and a second cold build (a new
# target folder at the same path) compiles no C++: sccache's statistics show only hits, and the
# archive is the same. sccache runs with a private cache folder and server port, and its server
# is stopped at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v sccache >/dev/null; then
  echo "sccache: sccache is not installed (scripts/packages.txt, section sccache)"
  exit 1
fi
tmp="$(mktemp -d)"
export SCCACHE_DIR="$tmp/cache" SCCACHE_SERVER_PORT=$((20000 + RANDOM % 20000)) SCCACHE_IDLE_TIMEOUT=120
trap 'sccache --stop-server >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
unset CXX
# shellcheck source=checkout.sh
source "$(dirname "$0")/checkout.sh"
checkout "$tmp/user"
sccache --start-server >/dev/null

passed=0
failed=0
check() { # WHAT GOT WANT
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED  $1: got '$2', expected '$3'"
  fi
}

# stat NAME: the count of one line of sccache's statistics (0 if it has no such line).
stat() {
  sccache --show-stats | awk -v name="$1" '{ line = $0; sub(/[ ]+[0-9]+$/, "", line) } line == name { n = $NF } END { print n + 0 }'
}

build() { # NAME
  rm -rf "$tmp/target"
  sccache --zero-stats >/dev/null
  (cd "$tmp/user" && CARGO_INCREMENTAL=0 CARGO_TARGET_DIR="$tmp/target" RUSTC_WRAPPER=sccache \
    cargo build --offline -q -j4)
  cp "$tmp"/target/debug/build/vantor-macros-*/out/libvantor_core.a "$tmp/$1.a"
  cp "$tmp"/target/debug/build/vantor-macros-*/out/vantor-core-plan.txt "$tmp/$1.plan"
}

build first
units="$(grep -c '^unit' "$tmp/first.plan")"
check "the compiler in the plan" "$(sed -n 's/^compiler\t//p' "$tmp/first.plan" | cut -f1)" sccache
check "C/C++ misses of the first build" "$(stat 'Cache misses (C/C++)')" "$units"
check "C/C++ hits of the first build" "$(stat 'Cache hits (C/C++)')" 0
build second
check "C/C++ hits of the second build" "$(stat 'Cache hits (C/C++)')" "$units"
check "C/C++ misses of the second build" "$(stat 'Cache misses (C/C++)')" 0
same=no
cmp -s "$tmp/first.a" "$tmp/second.a" && same=yes
check "the archive of the second build is the first's" "$same" yes
echo "sccache: $passed passed, $failed failed"
[ "$failed" = 0 ]
