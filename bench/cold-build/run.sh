#!/bin/sh
# Cold build of a tiny program depending on vantor-macros, on the syn-based peer and on a
# dependency-free proc-macro crate, at 1 and 2 jobs; then the C++ core compiled alone.
# Options: see `run.sh --help`. Needs Debian's `librust-async-attributes-dev` (apt-get install).
set -eu
exec python3 "$(dirname "$0")/harness.py" "$@"
