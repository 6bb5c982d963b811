#!/usr/bin/env bash
# Builds and tests the core on the hosts and toolchains this machine can stand in for:
#   warnings       the core with g++ and with clang++ (libstdc++), warnings as errors
#   libcxx         clang++ with libc++: the core, the unit tests and the golden expansions, then
#                  the compiler tests through cargo with the plug-in built against libc++'s
#                  headers (the core links no C++ runtime)
#   unsigned-char  g++ -funsigned-char (char is unsigned on aarch64, arm and s390x)
#   s390x          the unit tests cross-compiled for big-endian s390x, run under qemu-user
#   mingw          the core and the unit tests cross-compiled with mingw-w64, run under wine
#   msvc-stand-in  the build script's MSVC path, driven with stand-in cl.exe and lib.exe
#   oldest-rustc   every crate's rust-version checked; the plug-in (packaged) and the test-only
#                  proc-macro crate built and run with Debian's rustc 1.63, the version they state
# Usage: scripts/portability.sh [SECTION...] (all by default). Each section installs the Debian
# packages it needs (scripts/packages.txt) and builds under build/portability/ only what it runs.
# GoogleTest is built from Debian's sources where the prebuilt one does not fit (another C++
# standard library or another target). Every build warns as an error.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build/portability"
jobs="${VANTOR_JOBS:-$(nproc)}"
all_sections=(warnings libcxx unsigned-char s390x mingw msvc-stand-in oldest-rustc)
if (($#)); then sections=("$@"); else sections=("${all_sections[@]}"); fi

section() {
  echo
  echo "=================================================================="
  echo "== portability: $*"
  echo "=================================================================="
}

# build_gtest NAME CMAKE_ARGS...: GoogleTest from /usr/src/googletest, installed in
# $out/gtest-NAME, whose path it prints.
build_gtest() {
  local name="$1"
  shift
  local dir="$out/gtest-$name"
  cmake -S /usr/src/googletest -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$dir/install" "$@" >/dev/null
  cmake --build "$dir/build" -j"$jobs" >/dev/null
  cmake --install "$dir/build" >/dev/null
  echo "$dir/install"
}

# build_core NAME CMAKE_ARGS...: the core and its unit tests (tools off unless asked for) in
# $out/NAME, warnings as errors.
build_core() {
  local name="$1"
  shift
  cmake -S "$root" -B "$out/$name" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOR_WERROR=ON \
    -DVANTOR_TOOLS=OFF "$@"
  cmake --build "$out/$name" -j"$jobs"
}

run_ctest() {
  ctest --test-dir "$out/$1" -j"$jobs" --output-on-failure
}

run_warnings() {
  local cxx
  for cxx in g++ clang++; do
    section "$cxx: the core with -Wall -Wextra -Wpedantic -Werror (preset warnings)"
    bash scripts/install-packages.sh base
    cmake --preset warnings -B "$out/warnings-$cxx" -DCMAKE_CXX_COMPILER="$cxx" \
      -DVANTOR_TESTS=OFF -DVANTOR_TOOLS=OFF
    cmake --build "$out/warnings-$cxx" -j"$jobs" --target vantor_core
  done
}

run_libcxx() {
  section "clang++ with libc++: core, unit tests and golden expansions"
  bash scripts/install-packages.sh libcxx
  local flags="-stdlib=libc++"
  local gtest
  gtest="$(build_gtest libcxx -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags")"
  build_core libcxx -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_PREFIX_PATH="$gtest" -DVANTOR_TOOLS=ON
  run_ctest libcxx

  section "clang++ with libc++: compiler tests through cargo (the plug-in built with libc++'s headers)"
  CXX=clang++ CXXFLAGS="$flags" CARGO_TARGET_DIR="$root/target/test-libcxx" \
    cargo test --offline -p vantor-compiler-tests
}

run_unsigned_char() {
  section "g++ -funsigned-char: core, unit tests and golden expansions"
  bash scripts/install-packages.sh unsigned-char
  build_core unsigned-char -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=-funsigned-char \
    -DVANTOR_TOOLS=ON
  run_ctest unsigned-char
}

run_s390x() {
  section "s390x (big-endian): unit tests cross-compiled, run under qemu-user"
  bash scripts/install-packages.sh s390x
  local cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=s390x
    -DCMAKE_C_COMPILER=s390x-linux-gnu-gcc -DCMAKE_CXX_COMPILER=s390x-linux-gnu-g++)
  local gtest
  gtest="$(build_gtest s390x "${cross[@]}")"
  # Linked statically, so that qemu needs no s390x loader or libraries.
  build_core s390x "${cross[@]}" -DCMAKE_PREFIX_PATH="$gtest" -DCMAKE_EXE_LINKER_FLAGS=-static \
    -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-s390x
  run_ctest s390x
}

run_mingw() {
  section "Windows GNU: core and unit tests cross-compiled with mingw-w64, run under wine"
  bash scripts/install-packages.sh mingw
  local cross=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
    -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix
    -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix)
  local gtest
  gtest="$(build_gtest mingw "${cross[@]}")"
  # Linked statically, so that wine needs none of the compiler's DLLs on its path. One wine
  # prefix for the section, outside the source tree (its drive Z: links to the root of the file
  # system, which cargo's packaging would walk into), set up before any test program runs, since
  # programs started while it is being set up can stall.
  local prefix
  prefix="$(mktemp -d)"
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  trap '/usr/lib/wine/wineserver64 -k || true; rm -rf "$WINEPREFIX"' EXIT
  /usr/lib/wine/wine64 wineboot --init
  /usr/lib/wine/wineserver64 -w
  build_core mingw "${cross[@]}" -DCMAKE_PREFIX_PATH="$gtest" -DCMAKE_EXE_LINKER_FLAGS=-static \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64
  # A test is run a second time if it fails once: a wine program now and then exits at start,
  # with no output, before the test runs (seen on a loaded machine). A test that fails twice
  # fails the section.
  ctest --test-dir "$out/mingw" -j"$jobs" --output-on-failure --repeat until-pass:2
  # The prefix's server lingers for a few seconds after the last program; wait for it to end.
  /usr/lib/wine/wineserver64 -w
  trap - EXIT
  rm -rf "$prefix"
  unset WINEPREFIX
}

run_msvc_stand_in() {
  section "Build script, MSVC path: stand-in cl.exe and lib.exe"
  bash scripts/install-packages.sh msvc-stand-in
  # >>> The build script's own test of its MSVC flags, with a stand-in driver that checks every
  # flag and file name it is handed. It lives with the build script; until it exists, this
  # section says so and passes.
  local stand_in="$root/tests/build-script/run.sh"
  if [[ -f "$stand_in" ]]; then
    bash "$stand_in"
  else
    echo "skipped: $stand_in does not exist yet"
  fi
  # <<<
}

# The oldest rustc here is Debian's (/usr/bin). Every workspace member states the rust-version
# it needs; the members that state this rustc's version are built (and run) with it: the plug-in
# as packaged, and the test-only proc-macro crate from a copy of its files (cargo 1.63 cannot
# read the workspace: its lock file and the edition-2024 example are newer). For the members that
# state a later version, which no rustc here is old enough to check, clippy's `incompatible_msrv`
# finds any use of a standard-library item stabilised after the stated version; it does not see
# macros or syntax, which their Cargo.toml comments account for.
run_oldest_rustc() {
  section "Rust versions: every crate's rust-version, and the crates at the oldest rustc built with it"
  bash scripts/install-packages.sh oldest-rustc
  local cargo=/usr/bin/cargo rustc=/usr/bin/rustc
  local oldest
  oldest="$("$rustc" --version | sed -n 's/^rustc \([0-9]*\.[0-9]*\)\..*/\1/p')"
  echo "the oldest rustc here: $("$rustc" --version)"
  local dir="$out/oldest-rustc"
  rm -rf "$dir"
  mkdir -p "$dir"

  # Each member states a rust-version, none older than this rustc (which could not check it) or
  # than a path dependency's (cargo itself refuses one older than the edition). Prints
  # "NAME VERSION" for each.
  cargo metadata --offline --no-deps --format-version 1 >"$dir/metadata.json"
  local stated
  stated="$(python3 - "$dir/metadata.json" "$oldest" <<'PY'
import json, sys

meta = json.load(open(sys.argv[1]))
oldest = sys.argv[2]

def version(text):
    return tuple(int(part) for part in text.split("."))[:2]

members = {p["name"]: p for p in meta["packages"] if p["id"] in meta["workspace_members"]}
faults = []
for name, package in sorted(members.items()):
    stated = package.get("rust_version")
    if not stated:
        faults.append(f"{name} states no rust-version")
        continue
    if version(stated) < version(oldest):
        faults.append(f"{name} states {stated}, older than the oldest rustc here ({oldest})")
    # A dev-dependency builds only the crate's own tests and examples, never a user's build.
    for dep in (d for d in package["dependencies"] if d.get("kind") != "dev"):
        needed = members.get(dep["name"], {}).get("rust_version")
        if dep.get("path") and needed and version(needed) > version(stated):
            faults.append(f"{name} states {stated}, but its dependency {dep['name']} needs {needed}")
    print(name, stated)
for fault in faults:
    print(f"error: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
PY
  )"
  echo "$stated"

  # In a fresh target directory: cargo does not lint a crate again when only its rust-version
  # changed.
  echo "clippy: no standard-library item newer than each crate's rust-version"
  CARGO_TARGET_DIR="$dir/clippy" cargo clippy --offline -q --workspace --all-targets \
    -- -A clippy::all -D clippy::incompatible_msrv

  local name version
  while read -r name version; do
    [[ "$(echo "$version" | cut -d. -f1-2)" == "$oldest" ]] || continue
    case "$name" in
      vantor-macros | vantor-roundtrip-macro) ;;
      *)
        echo "error: $name states $version, but this section does not build it with rustc $oldest" >&2
        exit 1
        ;;
    esac
  done <<<"$stated"
  if ! grep -qx "vantor-macros $oldest\(\.0\)\?" <<<"$stated"; then
    echo "error: the plug-in must state the oldest rustc here ($oldest), which builds it below" >&2
    exit 1
  fi

  # The plug-in, packaged by the current cargo (as on the registry), then built and run by the
  # old one.
  mkdir -p "$dir/user/src"
  CARGO_TARGET_DIR="$dir/package" cargo package --offline --allow-dirty --no-verify -p vantor-macros
  local crate
  crate="$(ls "$dir"/package/package/vantor-macros-*.crate | head -n1)"
  tar -xzf "$crate" -C "$dir"
  cat >"$dir/user/Cargo.toml" <<TOML
[package]
name = "user"
version = "0.1.0"
edition = "2021"

[dependencies]
vantor-macros = { path = "../$(basename "$crate" .crate)" }

[workspace]
TOML
  cat >"$dir/user/src/main.rs" <<'RS'
fn main() {
    let vantor_macros::select_priv_clean_pattern!(answer) = 42;
    println!("the packaged plug-in works with the oldest stated rustc: {}", answer);
}
RS
  (cd "$dir/user" && RUSTC="$rustc" CARGO_TARGET_DIR="$dir/target" "$cargo" run --offline -q)

  # The test-only proc-macro crate, from a copy of what it is built from, in a workspace of its
  # own.
  if grep -qx "vantor-roundtrip-macro $oldest\(\.0\)\?" <<<"$stated"; then
    local ws="$dir/roundtrip"
    mkdir -p "$ws/tests" "$ws/user/src"
    cp -R build.rs build_script bridge src "$ws/"
    cp -R tests/roundtrip-macro "$ws/tests/"
    printf '[workspace]\nmembers = ["tests/roundtrip-macro", "user"]\n' >"$ws/Cargo.toml"
    cat >"$ws/user/Cargo.toml" <<'TOML'
[package]
name = "user"
version = "0.1.0"
edition = "2021"

[dependencies]
vantor-roundtrip-macro = { path = "../tests/roundtrip-macro" }
TOML
    cat >"$ws/user/src/main.rs" <<'RS'
fn main() {
    let rebuilt = vantor_roundtrip::roundtrip_rebuild!(40 + 2);
    let kept = vantor_roundtrip::roundtrip_keep!(6 * 7);
    assert_eq!((rebuilt, kept), (42, 42));
    println!("the test-only proc-macro crate works with the oldest stated rustc: {}", kept);
}
RS
    (cd "$ws" && RUSTC="$rustc" CARGO_TARGET_DIR="$dir/target" "$cargo" run --offline -q -p user)
  fi
}

for s in "${sections[@]}"; do
  case "$s" in
    warnings) run_warnings ;;
    libcxx) run_libcxx ;;
    unsigned-char) run_unsigned_char ;;
    s390x) run_s390x ;;
    mingw) run_mingw ;;
    msvc-stand-in) run_msvc_stand_in ;;
    oldest-rustc) run_oldest_rustc ;;
    *)
      echo "unknown section $s; sections: ${all_sections[*]}" >&2
      exit 2
      ;;
  esac
done
