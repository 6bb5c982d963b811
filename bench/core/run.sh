#!/bin/sh
# The core alone under Google Benchmark (Debian's libbenchmark-dev), built at the plug-in's
# default level, -O0 (OPT=-O2 and the like for another), and, as the plug-in, without the
# containers' checks. Extra arguments go to the benchmark binary, e.g.
#   bench/core/run.sh --benchmark_filter=Expand
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench-core"
opt=${OPT:--O0}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=$opt" \
  -DVANTOR_BENCH=ON -DVANTOR_TESTS=OFF -DVANTOR_TOOLS=OFF -DVANTOR_CHECKS=OFF >/dev/null
cmake --build "$build" --target core_bench >/dev/null
echo "core built with $opt; load average $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$build/bench/core/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
