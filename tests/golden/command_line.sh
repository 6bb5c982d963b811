#!/usr/bin/env bash
# vantor-expand's options: --version, --help, and --format with a stand-in rustfmt (one that
# works and one that fails) and with none; then, when rustfmt is on PATH, that rustfmt accepts
# the plain output of every golden case as Rust.
#
#   tests/golden/command_line.sh path/to/vantor-expand
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 path/to/vantor-expand" >&2
  exit 2
fi
tool=$(realpath "$1")
cd "$(dirname "$0")" || exit 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failed=$((failed + 1))
  fi
}

version=$(sed -n 's/^version *= *"\(.*\)"/\1/p' ../../Cargo.toml | head -n1)
check "--version prints the package's version ($version)" \
  test "$("$tool" --version)" = "vantor-expand $version"
check "--help shows the options" \
  grep -q -- '--format MODE' <("$tool" --help)
"$tool" --format=pretty main_default.rs >"$scratch/out" 2>"$scratch/err"
check "an unknown format is refused with status 2" \
  test "$?" = 2 -a ! -s "$scratch/out" -a "$(head -n1 "$scratch/err")" = \
  "vantor-expand: unknown format \`pretty\` (expected auto, rustfmt or plain)"

"$tool" --runtime 2rt main_default.rs >"$scratch/out" 2>"$scratch/err"
check "a --runtime that is not a crate name is refused with status 2" \
  test "$?" = 2 -a ! -s "$scratch/out" -a "$(head -n1 "$scratch/err")" = \
  "vantor-expand: \`2rt\` is not a crate name"
echo '#[my_rt::main] async fn main() {}' |
  "$tool" --format=plain --runtime=my-rt - >"$scratch/out" 2>"$scratch/err"
check "--runtime=NAME: a dependency's name with \`-\` is the crate \`_\` name in code" \
  test "$?" = 0 -a "$(head -n1 "$scratch/out")" = "fn main() {" -a ! -s "$scratch/err"

"$tool" --format=plain --spans main_default.rs >"$scratch/plain"
sed '/^\/\/ Spans:/,$d' "$scratch/plain" >"$scratch/plain-code"
sed -n '/^\/\/ Spans:/,$p' "$scratch/plain" >"$scratch/plain-spans"

# A stand-in rustfmt that records its arguments and marks its output.
mkdir "$scratch/bin"
cat >"$scratch/bin/rustfmt" <<STAND_IN
#!/bin/sh
echo "\$*" >"$scratch/arguments"
echo "// formatted"
cat
STAND_IN
printf '#!/bin/sh\ncat >/dev/null\necho "error: cannot format" >&2\nexit 1\n' >"$scratch/bin/failing"
chmod +x "$scratch/bin/rustfmt" "$scratch/bin/failing"

PATH="$scratch/bin:$PATH" RUSTFMT= "$tool" --spans main_default.rs >"$scratch/auto" 2>"$scratch/err"
check "auto: rustfmt from PATH gets the plain code on stdin, edition 2021, output to stdout" \
  test "$(cat "$scratch/arguments")" = "--edition 2021 --emit stdout" -a \
  "$(sed '/^\/\/ Spans:/,$d' "$scratch/auto")" = "$(echo "// formatted"; cat "$scratch/plain-code")"
check "auto: the span listing follows rustfmt's output unchanged" \
  diff <(sed -n '/^\/\/ Spans:/,$p' "$scratch/auto") "$scratch/plain-spans"

RUSTFMT="$scratch/bin/failing" "$tool" --format=rustfmt --spans main_default.rs \
  >"$scratch/fallback" 2>"$scratch/err"
check "rustfmt: when \$RUSTFMT fails, the plain form is printed, status 0, with a note" \
  test "$?" = 0 -a "$(tail -n1 "$scratch/err")" = \
  "vantor-expand: $scratch/bin/failing exited with status 1; printing the plain form"
check "rustfmt: the fallback is the plain output" diff "$scratch/fallback" "$scratch/plain"

RUSTFMT="$scratch/none/rustfmt" "$tool" --spans main_default.rs >"$scratch/none" 2>"$scratch/err"
check "auto without rustfmt: the plain output and no message" \
  test "$(cat "$scratch/none")" = "$(cat "$scratch/plain")" -a ! -s "$scratch/err"

if command -v rustfmt >/dev/null; then
  rejected=()
  for input in *.rs; do
    options=$(sed -n '1s|^// vantor-expand:||p' "$input")
    # shellcheck disable=SC2086 # the options are words
    if "$tool" --format=plain $options "$input" >"$scratch/code" 2>/dev/null &&
      ! rustfmt --edition 2021 --emit stdout <"$scratch/code" >/dev/null 2>"$scratch/err"; then
      rejected+=("$input")
      cat "$scratch/err"
    fi
  done
  check "rustfmt accepts the plain output of every golden case (${rejected[*]:-none rejected})" \
    test "${#rejected[@]}" = 0
else
  echo "skip rustfmt is not on PATH: the plain output of the golden cases is not checked by it"
fi

echo "vantor-expand command line: $failed failed"
[ "$failed" -eq 0 ]
