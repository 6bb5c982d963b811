#!/bin/sh
# Every benchmark in one go; the tables are collected in bench/out/results.md.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out"
mkdir -p "$out"
"$here/expansion/run.sh" --out "$out/expansion" --callgrind 200
"$here/cold-build/run.sh" --out "$out/cold-build"
"$here/total-cost/run.sh" --out "$out/total-cost" --sccache
{
  echo "## Instructions per macro call in the core"
  echo
  echo '```'
  "$here/call-cost/run.sh"
  echo '```'
  echo
} > "$out/call-cost.md"
{
  echo "## The core alone"
  echo
  echo '```'
  "$here/core/run.sh" 2>&1 | grep -v -E "_(mean|stddev|cv) "
  echo '```'
} > "$out/core.md"
cat "$out/expansion/results.md" "$out/cold-build/results.md" "$out/total-cost/results.md" \
  "$out/call-cost.md" "$out/core.md" > "$out/results.md"
echo "tables collected in $out/results.md"
