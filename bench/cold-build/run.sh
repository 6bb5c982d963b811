#!/bin/sh
# Cold build, wall and CPU seconds, of a tiny program depending on vantor-macros, on the
# syn-based peer and on a dependency-free proc-macro crate at 1, 2, 4 and 8 jobs; the same added
# to a program that builds serde_derive; a --timings breakdown; then the C++ core compiled alone
# as the build script compiles it. Options: see `run.sh --help`. Needs Debian's `binutils`
# (size), `librust-async-attributes-dev` and `librust-serde-derive-dev` (apt-get install).
set -eu
exec python3 "$(dirname "$0")/harness.py" "$@"
