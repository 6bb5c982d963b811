#!/usr/bin/env bash
# Builds the plug-in and runs the example program that uses it through the stand-in runtime.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== building the plug-in (vantor-macros)"
cargo build --offline -p vantor-macros
echo "== running examples/hello"
cargo run --offline -q -p hello
