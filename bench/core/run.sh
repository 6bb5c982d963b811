#!/bin/sh
# The core alone under Google Benchmark (Debian's libbenchmark-dev), built with the build
# script's optimisation level. Extra arguments go to the benchmark binary, e.g.
#   bench/core/run.sh --benchmark_filter=Expand
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench-core"
opt=$(sed -n 's/^const OPT_LEVEL: &str = "\(.*\)";/\1/p' "$root/build.rs")
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=${opt:--O2}" \
  -DVANTOR_BENCH=ON -DVANTOR_TESTS=OFF -DVANTOR_TOOLS=OFF >/dev/null
cmake --build "$build" --target core_bench >/dev/null
echo "core built with ${opt:--O2}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$build/bench/core/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
