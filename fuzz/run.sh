#!/usr/bin/env bash
# Replays the saved findings of every fuzz target, then fuzzes each one for a bounded time from
# its committed corpus. Fails on any crash, sanitizer report, invariant failure, timeout or leak.
#
#   fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]     (default 30 s)
#
# The committed corpus is only read: each run works on a copy, so what the fuzzer adds stays
# out of the tree. Up to `nproc` targets run at once. Prints, per target, the executions done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="${2:-30}"
targets=(lexer wire wire_decode main main_rt test test_rt main_fail test_fail
  declare_output_enum clean_pattern)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  [ -x "$exe" ] || { echo "fuzz: missing target $exe" >&2; exit 1; }
  regressions="$here/regressions/$t"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if "$exe" -timeout=10 "$regressions"/* >"$work/replay_$t.log" 2>&1; then
      echo "fuzz_$t: $(ls "$regressions" | wc -l) saved findings replayed, all pass"
    else
      echo "fuzz_$t: a saved finding fails again:" >&2
      tail -n 40 "$work/replay_$t.log" >&2
      failed=1
    fi
  fi
done

run_one() {
  local t="$1"
  mkdir -p "$work/corpus_$t" "$work/artifacts_$t"
  if [ -d "$here/corpus/$t" ]; then cp -r "$here/corpus/$t/." "$work/corpus_$t/"; fi
  "$build/fuzz/fuzz_$t" "$work/corpus_$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/artifacts_$t/" \
    >"$work/log_$t" 2>&1
}

jobs_max="$(nproc)"
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=("$!")
  while (($(jobs -rp | wc -l) >= jobs_max)); do sleep 1; done
done
status=()
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then status[$i]=0; else status[$i]=$?; fi
done

for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log_$t" | tail -n1)"
  findings="$(ls -A "$work/artifacts_$t")"
  if [ "${status[$i]}" -ne 0 ] || [ -n "$findings" ]; then
    echo "fuzz_$t: FINDING after ${runs:-?} executions (exit ${status[$i]}): $findings" >&2
    grep -m5 -E 'ERROR|invariant failed|runtime error|SUMMARY' "$work/log_$t" >&2 || true
    for f in "$work/artifacts_$t"/*; do
      [ -e "$f" ] || continue
      echo "  input (base64): $(base64 -w0 "$f" | head -c 2000)" >&2
    done
    failed=1
  else
    echo "fuzz_$t: ${runs:-?} executions in ${seconds} s, no crash, no invariant failure"
  fi
done
exit "$failed"
