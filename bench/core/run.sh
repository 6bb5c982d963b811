#!/bin/sh
# The core alone under Google Benchmark (Debian's libbenchmark-dev), built at the level of the
# build script's optimised unit (-O1; the sources outside its hot list keep their code in cold
# regions, which the pragmas of src/tokens/cold_code.h compile unoptimised) and, as the plug-in,
# without the containers' checks. Extra arguments go to the benchmark binary, e.g.
#   bench/core/run.sh --benchmark_filter=Expand
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench-core"
opt=-O1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=${opt:--O2}" \
  -DVANTOR_BENCH=ON -DVANTOR_TESTS=OFF -DVANTOR_TOOLS=OFF -DVANTOR_CHECKS=OFF >/dev/null
cmake --build "$build" --target core_bench >/dev/null
echo "core built with ${opt:--O2}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$build/bench/core/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
