#!/bin/sh
# What a user pays in all: the CPU seconds of a cold build of a tiny program using the plug-in
# plus rustc's expansion of N annotated test functions with the proc macro it built, for ours
# (per compiler, opt-level, revision) and the syn-based peer, alternating; optionally the same
# builds under sccache. Options: see `run.sh --help`. Needs Debian's `librust-async-attributes-dev`
# (and `sccache` for --sccache).
set -eu
exec python3 "$(dirname "$0")/harness.py" "$@"
