#!/usr/bin/env bash
# Golden expansions: every NAME.rs in this directory is run through vantor-expand and the output
# (stdout and stderr, then the exit status when it is not 0) is compared with NAME.out.
#
# A first line `// vantor-expand: OPTIONS` in NAME.rs gives the tool's options for that case.
# The code is printed with `--format=plain`, so that the expectations do not depend on whether
# rustfmt is installed.
#
#   tests/golden/run.sh path/to/vantor-expand                  check every case
#   UPDATE_GOLDEN=1 tests/golden/run.sh path/to/vantor-expand  rewrite the .out files
#   tests/golden/run.sh path/to/vantor-expand NAME...          only the named cases
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 path/to/vantor-expand [NAME...]" >&2
  exit 2
fi
tool=$(realpath "$1")
shift
cd "$(dirname "$0")" || exit 2

if [ $# -gt 0 ]; then
  inputs=()
  for name in "$@"; do inputs+=("${name%.rs}.rs"); done
else
  inputs=(*.rs)
fi

run_case() {
  local input=$1 options output status
  options=$(sed -n '1s|^// vantor-expand:||p' "$input")
  # shellcheck disable=SC2086 # the options are words
  output=$("$tool" --format=plain $options "$input" 2>&1)
  status=$?
  printf '%s\n' "$output"
  if [ "$status" -ne 0 ]; then printf 'exit status: %s\n' "$status"; fi
}

passed=0
failed=0
for input in "${inputs[@]}"; do
  expected=${input%.rs}.out
  if [ ! -f "$input" ]; then
    echo "FAIL $input: no such case"
    failed=$((failed + 1))
    continue
  fi
  if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then
    run_case "$input" >"$expected"
    echo "wrote $expected"
    continue
  fi
  if [ ! -f "$expected" ]; then
    echo "FAIL $input: $expected is missing (UPDATE_GOLDEN=1 writes it)"
    failed=$((failed + 1))
  elif diff -u --label "$expected" --label "actual" "$expected" <(run_case "$input"); then
    passed=$((passed + 1))
  else
    echo "FAIL $input"
    failed=$((failed + 1))
  fi
done

[ "${UPDATE_GOLDEN:-0}" = 1 ] && exit 0
echo "golden expansions: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
