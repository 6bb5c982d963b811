#!/usr/bin/env bash
# Runs every test: the C++ unit tests (also under ASan and UBSan), bounded fuzz runs, the build
# script's tests (its unit tests, its run against stand-in tools, reproducible bits, sccache), the
# Cargo tests (compiler tests included) with the core built by g++ and by clang++, a check that the
# packaged plug-in holds what it should and builds on its own, and the portability sections
# (scripts/portability.sh). It first installs the Debian packages that the machine lacks
# (scripts/install-deps.sh). VANTOR_FUZZ_SECONDS sets the fuzz time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

# rustup's toolchain comes first, also for shells that have not added it to PATH: Debian's older
# rustc and cargo in /usr/bin are only for the oldest-rustc section, which calls them by path.
if [ -x "$HOME/.cargo/bin/cargo" ]; then
  export PATH="$HOME/.cargo/bin:$PATH"
fi
bash scripts/install-deps.sh
cargo --version
rustc --version

# Every test runner's output is also kept here, so that the last line can add up their counts.
runner_log="$(mktemp)"
logged() {
  "$@" 2>&1 | tee -a "$runner_log"
}

section() {
  echo
  echo "=================================================================="
  echo "== $*"
  echo "=================================================================="
}

section "Formatting: every C++ file as .clang-format lays it out (clang-format 14)"
# Another major version of clang-format lays some constructs out differently, so the check
# asks for the version the tree is formatted with.
if ! clang-format --version | grep -q 'version 14\.'; then
  echo "error: the format check needs clang-format 14 (found: $(clang-format --version))" >&2
  exit 1
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "formatting: $(git ls-files '*.cpp' '*.h' | wc -l) files as .clang-format lays them out"

section "Generated tables: each generator's output against what it generates now"
python3 scripts/gen_xid_tables.py --check
python3 scripts/gen_lower_case_tables.py --check
python3 scripts/gen_select_table.py --check

section "C++ unit tests (CMake preset debug, CTest)"
cmake --preset debug
cmake --build --preset debug
logged ctest --preset debug

# --- sanitizer and fuzz sections -------------------------------------------------------
section "C++ unit tests under address and undefined-behaviour sanitizers (preset sanitize, clang)"
cmake --preset sanitize
cmake --build --preset sanitize
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  logged ctest --preset sanitize

fuzz_seconds="${VANTOR_FUZZ_SECONDS:-30}"
section "Fuzz targets (preset fuzz): saved findings replayed, then ${fuzz_seconds} s each from the corpus"
cmake --preset fuzz
cmake --build --preset fuzz
fuzz/run.sh "$root/build/fuzz" "$fuzz_seconds"
# --- end of the sanitizer and fuzz sections ----------------------------------------------

section "Build script: its unit tests, its run on stand-in and real tools, reproducible bits, sccache"
mkdir -p "$root/target"
rustc --edition 2021 --test build.rs -o "$root/target/build-script-tests"
logged "$root/target/build-script-tests"
logged bash tests/build-script/run.sh
logged bash tests/build-script/reproducible.sh
logged bash tests/build-script/sccache.sh

for cxx in g++ clang++; do
  section "Cargo tests with the core built by $cxx"
  CXX="$cxx" CARGO_TARGET_DIR="$root/target/test-$cxx" logged cargo test --offline --workspace
  done

section "Doc examples of the plug-in, run against the stand-in runtime"
# The workspace runs above include them and count them; this is the command that runs them alone,
# kept here so that it stays true, and not counted a third time.
CARGO_TARGET_DIR="$root/target/test-g++" cargo test --offline --doc -p vantor-macros

section "Clippy on a program using the attributes"
CARGO_TARGET_DIR="$root/target/test-g++" examples/hello/check-lints.sh

section "Packaged plug-in: its files, and it builds on its own, offline"
# The package holds what a build needs (manifest, lock file, build script, bridge, the C++
# sources and headers), the crate's readme (README.crate.md, for a user of the crate) and the
# licence: no tests, tools, benchmarks or scripts, and not the repository's README.md.
# `.cargo_vcs_info.json` is there only when packaged from a git checkout.
expected="$(
  {
    printf '%s\n' Cargo.lock Cargo.toml Cargo.toml.orig LICENSE README.crate.md build.rs
    find bridge build_script -name '*.rs'
    find src -name '*.cpp' -o -name '*.h'
  } | LC_ALL=C sort
)"
packaged="$(cargo package --list --offline --allow-dirty -p vantor-macros 2>/dev/null |
  grep -vx '.cargo_vcs_info.json' | LC_ALL=C sort)"
if [ "$packaged" != "$expected" ]; then
  echo "error: the package's files differ from what it should hold (< expected, > packaged):" >&2
  diff <(echo "$expected") <(echo "$packaged") >&2 || true
  exit 1
fi
echo "the package holds the $(echo "$packaged" | wc -l) files expected"
# A registry shows the packaged readme on its own: every path it names in backquotes (`dir/...`)
# must lie in a directory that the package ships.
for dir in $(grep -o '`[A-Za-z0-9_.-]*/' README.crate.md | tr -d '`/' | LC_ALL=C sort -u); do
  if ! grep -q "^$dir/" <<<"$packaged"; then
    echo "error: README.crate.md names $dir/, which the package does not ship" >&2
    exit 1
  fi
done
CARGO_TARGET_DIR="$root/target/package-check" \
  cargo package --offline --allow-dirty --no-verify -p vantor-macros
crate="$(ls "$root"/target/package-check/package/vantor-macros-*.crate | head -n1)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
tar -xzf "$crate" -C "$tmp"
unpacked="$(basename "$crate" .crate)"
mkdir -p "$tmp/user/src"
cat >"$tmp/user/Cargo.toml" <<TOML
[package]
name = "user"
version = "0.1.0"
edition = "2021"

[dependencies]
vantor-macros = { path = "../$unpacked" }

[workspace]
TOML
cat >"$tmp/user/src/main.rs" <<'RS'
fn main() {
    let vantor_macros::select_priv_clean_pattern!(answer) = 42;
    println!("the packaged plug-in works: {answer}");
}
RS
(cd "$tmp/user" && CARGO_TARGET_DIR="$tmp/target" cargo run --offline -q)

section "The benchmarks' reader of the build plan"
logged python3 -m unittest discover -s bench/tests

section "Portability: warnings as errors, libc++, unsigned char, s390x, mingw-w64, MSVC stand-in, oldest rustc"
logged bash scripts/portability.sh

# One closing line for all runners: ctest's "N tests failed out of M", libtest's
# "test result: ok. P passed; F failed" and the scripts' "NAME: P passed, F failed" lines,
# added up.
totals="$(awk '
  /tests passed, [0-9]+ tests failed out of [0-9]+/ { f = $(NF-5); t = $NF; passed += t - f; failed += f }
  /^[a-z-]+: [0-9]+ passed, [0-9]+ failed/ { passed += $2; failed += $4 }
  /^test result: / { for (i = 1; i <= NF; i++) { if ($(i) ~ /^passed;/) passed += $(i-1); if ($(i) ~ /^failed;/) failed += $(i-1) } }
  END { printf "%d passed, %d failed", passed, failed }' "$runner_log")"
rm -f "$runner_log"
echo
echo "test.sh: every section passed"
echo "all test runners: $totals"
