#!/bin/sh
# Runs syntax-corpus over the sources of general-purpose Rust crates that Debian packages as
# librust-*-dev (read in place as data). Install them first, e.g.:
#   apt-get install librust-memchr-dev librust-itoa-dev librust-smallvec-dev \
#     librust-bitflags-dev librust-regex-syntax-dev librust-serde-dev librust-hashbrown-dev \
#     librust-indexmap-dev librust-either-dev librust-log-dev librust-semver-dev
# Usage: tools/syntax-corpus/run.sh BUILD_DIR [syntax-corpus options]
set -eu
build=$1
shift
registry=/usr/share/cargo/registry
dirs=""
for crate in memchr itoa smallvec bitflags regex-syntax serde libc unicode-ident arbitrary \
  hashbrown indexmap either log semver regex aho-corasick rayon rayon-core crossbeam-channel \
  crossbeam-deque crossbeam-epoch crossbeam-utils once_cell rand rand_core rand_chacha \
  lock_api parking_lot_core bumpalo ahash getrandom scopeguard humantime termcolor; do
  for d in "$registry/$crate"-[0-9]*; do
    [ -d "$d" ] && dirs="$dirs $d"
  done
done
[ -n "$dirs" ] || { echo "no crate sources under $registry" >&2; exit 2; }
# shellcheck disable=SC2086
exec "$build/syntax-corpus" "$@" $dirs
