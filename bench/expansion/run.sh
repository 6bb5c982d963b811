#!/bin/sh
# Expansion under rustc: builds the macro variants once, checks that the hand-written crate, the
# least-work macro and vantor-macros expand to the same program, then times them (and the
# identity macro and the syn-based peer) alternately. Options: see `run.sh --help`.
# Needs Debian's `librust-async-attributes-dev` (apt-get install).
set -eu
exec python3 "$(dirname "$0")/harness.py" "$@"
