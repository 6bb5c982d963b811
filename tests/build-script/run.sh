#!/usr/bin/env bash
# Runs the plug-in's build script outside cargo, as cargo would (its variables set by hand), on a
# small fixture core (fixture/src), for the hosts and settings it must handle: GCC-like drivers
# and their flags, the profile's level and debug info, the CXXFLAGS variables, CXX with a wrapper
# or arguments, RUSTC_WRAPPER, CRATE_CC_NO_DEFAULTS, rustc's path mappings, the compiler's
# messages, the declared plan and the file it writes, deterministic archives, the rerun lines,
# the default compiler's trial and what it says when it fails, -fPIC left out, no compiler, no
# C++ runtime linked unless CXXSTDLIB names one, and MSVC (from a Developer prompt, and from a
# plain shell through vswhere and the registry) and MinGW-w64 with stand-in or cross tools. Every
# case checks the tools' command lines and the `cargo:` lines printed; the archives built by real
# compilers are also linked with nothing but the C library. RUSTC names the compiler of the
# script.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
fixture="$here/fixture"
src="$fixture/src"
tmp="$(mktemp -d)"
# KEEP=1 keeps the cases' folders for a look.
trap 'if [ -n "${KEEP:-}" ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi' EXIT

# `--cfg test` also compiles the search for Visual Studio, which only Windows hosts compile.
if ! "${RUSTC:-rustc}" --edition 2021 --cfg test -o "$tmp/build-script" "$root/build.rs"; then
  echo "build-script: the build script does not compile"
  exit 1
fi

passed=0
failed=0
errors=""

# new_case NAME: a fresh folder for one run, with an empty bin/ that comes first on PATH.
new_case() {
  name="$1"
  dir="$tmp/case$((passed + failed))"
  out="$dir/out"
  bin="$dir/bin"
  log="$dir/tools.log"
  plan="$out/vantor-core-plan.txt"
  mkdir -p "$out" "$bin"
  : >"$log"
  errors=""
}

# standin FILE [AS]: puts a stand-in of standin/ on the case's PATH.
standin() {
  ln -s "$here/standin/$1" "$bin/${2:-$1}"
}

# run_build [VAR=VALUE...]: runs the script with cargo's variables for a Linux host, as cargo sets
# them for a proc macro that a program depends on, overridden by the arguments, in an otherwise
# empty environment.
run_build() {
  env -i HOME="$HOME" PATH="$bin:/usr/bin:/bin" STANDIN_LOG="$log" OUT_DIR="$out" \
    HOST=x86_64-unknown-linux-gnu TARGET=x86_64-unknown-linux-gnu NUM_JOBS=2 \
    CARGO_MANIFEST_DIR="${MANIFEST_DIR:-$fixture}" CARGO_CFG_TARGET_OS=linux \
    CARGO_CFG_TARGET_ENV=gnu CARGO_CFG_TARGET_ARCH=x86_64 OPT_LEVEL=0 PROFILE=debug DEBUG=false \
    "$@" "$tmp/build-script" >"$dir/stdout" 2>"$dir/stderr"
  status=$?
}

problem() {
  errors+="    $*"$'\n'
}

expect_status() {
  [ "$status" = "$1" ] || problem "exit status $status, expected $1; stderr:"$'\n'"$(sed 's/^/      /' "$dir/stderr")"
}

expect_same() { # WHAT GOT WANT
  [ "$2" = "$3" ] || problem "$1:"$'\n'"      got:"$'\n'"$(sed 's/^/        /' <<<"$2")"$'\n'"      expected:"$'\n'"$(sed 's/^/        /' <<<"$3")"
}

expect_in() { # FILE TEXT
  grep -qF -- "$2" "$1" || problem "$(basename "$1") lacks: $2"
}

expect_not_in() { # FILE TEXT
  if grep -qF -- "$2" "$1"; then problem "$(basename "$1") has: $2"; fi
}

links() {
  grep '^cargo:rustc-link' "$dir/stdout"
}

# The command lines, as logged, that compile units (sorted: the units run in parallel).
compile_lines() { # PROGRAM
  grep "^$1 .* -c " "$log" | sort
}

finish() {
  if [ -z "$errors" ]; then
    passed=$((passed + 1))
    echo "ok      $name"
  else
    failed=$((failed + 1))
    echo "FAILED  $name"
    printf '%s' "$errors"
  fi
}

core_links() {
  printf 'cargo:rustc-link-search=native=%s\ncargo:rustc-link-lib=static=vantor_core' "$out"
}

# The units the plan file names, one a line.
units() {
  grep '^unit	' "$plan" | cut -f2
}

# Command lines of the plan's units: PROGRAM_AND_WORDS DEFAULTS [USER_FLAGS [TRIAL]]: the
# defaults (level, debug info, -fPIC), the user's flags, the include path, the core's own flags,
# -Wfatal-errors for a trial.
unit_lines() {
  local u
  for u in $(units); do
    echo "$1${2:+ $2}${3:+ $3} -I $src -std=c++20 -fno-exceptions -fno-rtti -fvisibility=hidden${4:+ -Wfatal-errors} -c $out/$u.cpp -o $out/$u.o"
  done | sort
}

# The plan's compile commands as the log writes them.
plan_commands() {
  grep '^command	' "$plan" | cut -f2- | tr '\t' ' ' | sort
}

# The plan's records: their names in order, each unit's with its sources' count collapsed.
plan_shape() {
  cut -f1 "$plan" | uniq
}

# The compiler's runs other than the compiles.
other_runs() { # PROGRAM
  grep "^$1 " "$log" | grep -v " -c "
}

# libc_only_link SHARED_OBJECT COMPILER [FLAGS...]: links the case's archive, whole, into a shared
# object with no library but the C library, refusing undefined symbols, as the plug-in's link
# without a C++ runtime needs; prints the linker's complaints.
libc_only_link() {
  local so="$1"
  shift
  "$@" -shared -nostdlib -o "$so" -Wl,--whole-archive "$out/libvantor_core.a" \
    -Wl,--no-whole-archive -lc -Wl,--no-undefined 2>&1
}

links_libc_only() { # COMPILER [FLAGS...]
  local linked
  if ! linked="$(libc_only_link "$dir/libc-only.so" "$@")"; then
    problem "the archive needs more than the C library:"$'\n'"$(sed 's/^/      /' <<<"$linked")"
  fi
}

# The fixture's sources, in path order: the plug-in compiles every one.
plugin_sources="more/count.cpp
syntax/parse.cpp
tokens/tokens.cpp"

# --- The plan ---------------------------------------------------------------------------------

new_case "g++: the plan (every source), its file, the archive, no C++ runtime"
standin logged g++
standin logged ar
run_build CXX=g++
expect_status 0
expect_same "plan records" "$(plan_shape)" "$(printf 'family\ncompiler\n'; for u in $(units); do printf 'unit\nsource\ncommand\n'; done; printf 'archive\nlevel-flag\n')"
expect_same "family and compiler" "$(head -2 "$plan")" "family	gnu"$'\n'"compiler	g++"
expect_same "the units' levels" "$(grep '^unit	' "$plan" | cut -f3 | sort -u)" "0"
# Each source once, in some unit (the units' own order is the plan's business).
expect_same "sources in the plan" "$(grep '^source	' "$plan" | cut -f2 | LC_ALL=C sort)" "$plugin_sources"
included=""
for u in $(units); do included+="$(sed 's/^#include "\(.*\)"$/\1/' "$out/$u.cpp")"$'\n'; done
expect_same "sources the units include" "$(printf '%s' "$included" | LC_ALL=C sort)" "$plugin_sources"
expect_same "compile command lines" "$(compile_lines g++)" "$(unit_lines g++ "-O0 -fPIC")"
expect_same "the plan's commands are those run" "$(plan_commands)" "$(compile_lines g++)"
expect_same "the plan's archive is the one run" "$(grep '^archive	' "$plan" | cut -f2- | tr '\t' ' ')" "$(grep '^ar ' "$log")"
expect_same "archive command" "$(grep '^ar ' "$log")" "ar crsD $out/libvantor_core.a$(for u in $(units); do printf ' %s' "$out/$u.o"; done)"
expect_same "archive members" "$(ar t "$out/libvantor_core.a" 2>&1)" "$(for u in $(units); do echo "$u.o"; done)"
# D: no dates, owners or modes.
expect_same "archive member details" "$(ar tv "$out/libvantor_core.a" | awk '{print $1, $2, $4, $5, $6, $7}' | sort -u)" "rw-r--r-- 0/0 Jan 1 00:00 1970"
expect_same "other runs of g++ (no probe)" "$(other_runs g++)" ""
expect_same "link lines" "$(links)" "$(core_links)"
links_libc_only g++
# The same archive compiled with exceptions and RTTI must need the C++ runtime, or the link above
# shows nothing.
compile_lines g++ | sed 's/^g++ //; s/ -fno-exceptions -fno-rtti//' >"$dir/with-runtime"
while read -r -a args; do
  g++ "${args[@]}" || problem "g++ with exceptions and RTTI failed: ${args[*]}"
done <"$dir/with-runtime"
rm "$out/libvantor_core.a"
ar crs "$out/libvantor_core.a" $(for u in $(units); do echo "$out/$u.o"; done)
if libc_only_link "$dir/with-runtime.so" g++ >/dev/null; then
  problem "the fixture needs no C++ runtime even with exceptions and RTTI, so it shows nothing"
fi
finish

new_case "the job count bounds the compilers at once, never what they compile"
standin logged g++
for jobs in 1 2 16; do
  run_build CXX=g++ NUM_JOBS=$jobs
  expect_status 0
  cp "$plan" "$dir/plan-$jobs"
  cp "$out/libvantor_core.a" "$dir/archive-$jobs"
done
for jobs in 2 16; do
  cmp -s "$dir/plan-1" "$dir/plan-$jobs" || problem "the plan differs between 1 and $jobs jobs"
  cmp -s "$dir/archive-1" "$dir/archive-$jobs" || problem "the archive differs between 1 and $jobs jobs"
done
finish

# With two units or more, they compile one after the other on one job and together on two.
unit_count="$(units | wc -l)"
if [ "$unit_count" -ge 2 ]; then
  for jobs in 1 2; do
    new_case "NUM_JOBS=$jobs: as many compilers at once as jobs"
    standin overlap g++
    run_build CXX=g++ NUM_JOBS=$jobs
    expect_status 0
    want="$(for u in $(units); do [ "$jobs" = 1 ] && echo "compile alone" || echo "compile beside another"; done)"
    expect_same "compiles started" "$(grep '^compile ' "$log")" "$want"
    finish
  done
else
  echo "skipped the compilers at once: the plan has one unit"
fi

new_case "rerun-if-changed on every source and header and the script, not src/; only the user's variables tracked"
standin logged g++
run_build CXX=g++
expect_status 0
expect_same "rerun-if-changed lines" "$(grep '^cargo:rerun-if-changed=' "$dir/stdout" | sed 's/^cargo:rerun-if-changed=//' | sort)" \
  "$( { (cd "$src" && find . -name '*.cpp' -o -name '*.h') | sed "s|^\./|$src/|"; echo build.rs; echo build_script; } | sort)"
expect_not_in "$dir/stdout" "NOTES.txt"
for var in NUM_JOBS OPT_LEVEL DEBUG HOST TARGET PROFILE OUT_DIR CARGO_MANIFEST_DIR CARGO_CFG_TARGET_OS; do
  if grep -qx "cargo:rerun-if-env-changed=$var" "$dir/stdout"; then problem "tracks cargo's $var"; fi
done
tracked="$(grep '^cargo:rerun-if-env-changed=' "$dir/stdout" | sed 's/^cargo:rerun-if-env-changed=//')"
for var in CXX HOST_CXX CXX_x86_64-unknown-linux-gnu CXX_x86_64_unknown_linux_gnu CXXFLAGS HOST_CXXFLAGS \
  CXXFLAGS_x86_64-unknown-linux-gnu CXXFLAGS_x86_64_unknown_linux_gnu AR HOST_AR CXXSTDLIB HOST_CXXSTDLIB \
  CRATE_CC_NO_DEFAULTS RUSTC_WRAPPER; do
  grep -qx -- "$var" <<<"$tracked" || problem "not tracked: $var"
done
finish

# --- Levels, flags and messages -----------------------------------------------------------------

# The profile's level and debug info, g++ named, and `c++` (here clang) asked what it is only for
# -Oz. name | CXX | its stand-in | OPT_LEVEL | DEBUG | defaults expected | probe expected
while IFS='|' read -r name cxx standin_file level debug defaults probe; do
  new_case "OPT_LEVEL=$level DEBUG=$debug, CXX=$cxx: $name"
  standin "$standin_file" "$cxx"
  run_build CXX="$cxx" OPT_LEVEL="$level" DEBUG="$debug"
  expect_status 0
  expect_same "compile command lines" "$(compile_lines "$cxx")" "$(unit_lines "$cxx" "$defaults")"
  expect_same "the units' levels in the plan" "$(grep '^unit	' "$plan" | cut -f3 | sort -u)" "$level"
  expect_same "probes" "$(other_runs "$cxx" | sed "s|$out/||")" "$probe"
  finish
done <<'CASES'
the default level|g++|logged|0|false|-O0 -fPIC|
debug info|g++|logged|0|true|-O0 -g -fPIC|
raised by a build-override|g++|logged|3|false|-O3 -fPIC|
-Os for g++, as cc spells z|g++|logged|z|false|-Os -fPIC|g++ -E vantor_probe.cpp
clang++ by its name|clang++|logged|z|false|-Oz -fPIC|
c++ that is clang: asked, for -Oz only|c++|clang-as-c++|z|false|-Oz -fPIC|c++ -E vantor_probe.cpp
c++ at -Os: not asked|c++|clang-as-c++|s|false|-Os -fPIC|
CASES

new_case "an OPT_LEVEL cargo does not know: a clear message"
run_build CXX=g++ OPT_LEVEL=fast
expect_status 1
expect_in "$dir/stderr" "OPT_LEVEL is \`fast\`, not one of 0, 1, 2, 3, s, z"
finish

# The CXXFLAGS variables, joined from the most general to the most specific, after the defaults;
# the core's own flags after them, so that a user's flags cannot undo what it needs.
new_case "CXXFLAGS, HOST_CXXFLAGS, CXXFLAGS_<target> joined in that order; TARGET_CXXFLAGS not read"
standin logged g++
run_build CXX=g++ CXXFLAGS="-DA=1  -Wall" HOST_CXXFLAGS=-DB=2 CXXFLAGS_x86_64_unknown_linux_gnu=-DC=3 \
  CXXFLAGS_x86_64-unknown-linux-gnu=-DD=4 TARGET_CXXFLAGS=-DNOT=5
expect_status 0
expect_same "compile command lines" "$(compile_lines g++)" "$(unit_lines g++ "-O0 -fPIC" "-DA=1 -Wall -DB=2 -DC=3 -DD=4")"
finish

new_case "CRATE_CC_NO_DEFAULTS: no level, debug info or -fPIC; the core's own flags kept"
standin logged g++
run_build CXX=g++ CRATE_CC_NO_DEFAULTS=1 DEBUG=true OPT_LEVEL=2 CXXFLAGS="-O1 -fPIC"
expect_status 0
expect_same "compile command lines" "$(compile_lines g++)" "$(unit_lines g++ "" "-O1 -fPIC")"
expect_not_in "$dir/stdout" "cargo:warning"
finish

# Without -fPIC the archive builds, but the plug-in's link would fail: the build says so first.
while IFS='|' read -r name vars; do
  new_case "CRATE_CC_NO_DEFAULTS without -fPIC: $name"
  standin logged g++
  eval "run_build CXX=g++ CRATE_CC_NO_DEFAULTS=1 $vars"
  expect_status 0
  expect_same "warnings" "$(grep '^cargo:warning=' "$dir/stdout")" \
    'cargo:warning=CRATE_CC_NO_DEFAULTS is set and no flag asks for -fPIC: unless the compiler makes position-independent code by default, linking the plug-in fails with a relocation error ("recompile with -fPIC"); add -fPIC to CXXFLAGS'
  finish
done <<'CASES'
no CXXFLAGS|
CXXFLAGS without it|CXXFLAGS="-O1 -fPIE"
CASES

# rustc's --remap-path-prefix mappings, in cargo's encoding of RUSTFLAGS (0x1f between words,
# written `^` below), become the compiler's -ffile-prefix-map, with the build's own folders where
# none covers them: name | CARGO_ENCODED_RUSTFLAGS | CARGO_TRIM_PATHS | the flags after the
# defaults.
us=$'\x1f'
while IFS='|' read -r name rustflags trim maps; do
  new_case "path mappings: $name"
  standin logged g++
  rustflags="$(eval echo "$rustflags")"
  run_build CXX=g++ DEBUG=true CARGO_PKG_NAME=fixture CARGO_PKG_VERSION=0.1.0 \
    CARGO_ENCODED_RUSTFLAGS="${rustflags//^/$us}" ${trim:+CARGO_TRIM_PATHS=$trim}
  expect_status 0
  maps="$(eval echo "$maps")"
  expect_same "compile command lines" "$(compile_lines g++)" "$(unit_lines g++ "-O0 -g -fPIC${maps:+ $maps}")"
  finish
done <<'CASES'
none given|-Cdebuginfo=2||
one covering the package, not OUT_DIR|--remap-path-prefix=$here=/h||-ffile-prefix-map=$here=/h -ffile-prefix-map=$out=fixture-0.1.0/out
both spellings, in order|--remap-path-prefix^$out=/o^--remap-path-prefix=$fixture=/f||-ffile-prefix-map=$out=/o -ffile-prefix-map=$fixture=/f
cargo's trim-paths alone|-Cdebuginfo=2|all|-ffile-prefix-map=$fixture=fixture-0.1.0 -ffile-prefix-map=$out=fixture-0.1.0/out
trim-paths of diagnostics only||diagnostics|
CASES

new_case "the compiler's warnings become cargo:warning lines"
standin logged g++
run_build CXX=g++ CXXFLAGS=-DFIXTURE_WARN
expect_status 0
expect_in "$dir/stdout" 'cargo:warning='
grep '^cargo:warning=' "$dir/stdout" | grep -q 'fixture warning' || problem "no cargo:warning line with the compiler's warning"
grep -v '^cargo:' "$dir/stdout" | grep -q . && problem "stdout has lines that are not cargo's"
finish

new_case "a compile that fails: the build fails with the compiler's messages"
standin logged g++
run_build CXX=g++ CXXFLAGS=-DFIXTURE_ERROR
expect_status 1
expect_in "$dir/stderr" "compiling the C++ core failed"
expect_in "$dir/stderr" "fixture error"
finish

new_case "an Apple host: the archiver is given ZERO_AR_DATE=1 and no D"
standin logged g++
standin ar-env ar
run_build CXX=g++ HOST=x86_64-apple-darwin TARGET=x86_64-apple-darwin CARGO_CFG_TARGET_OS=macos
expect_status 0
expect_same "archiver runs" "$(grep -A1 '^ar ' "$log")" \
  "ar crs $out/libvantor_core.a$(for u in $(units); do printf ' %s' "$out/$u.o"; done)"$'\n'"ZERO_AR_DATE=1"
finish

# --- Which compiler ---------------------------------------------------------------------------

# With no compiler named, clang++ compiles if it is clang 14 or newer and compiles the units,
# which check that themselves: nothing is asked of it first. Else c++ compiles, and the plan
# says why; a failure other than the units' check is also a warning. name | the stand-in run
# as clang++ | the compiler that compiles | CXXFLAGS | what the warning and the plan's note
# say. The first three cases run the real clang++, if it is clang 14 or newer; the second
# makes it look like Apple's to the units' check, the third gives it a flag only g++ takes.
clang_major="$(echo __clang_major__ | clang++ -E -P -x c++ - 2>/dev/null | tr -d '[:space:]')"
new_clang="clang++ is clang 14 or newer: clang++ compiles|logged|clang++||
clang++ fails the units' check of the compiler: c++ compiles|logged|c++|-D__apple_build_version__=1|
clang++ fails on a flag only g++ takes: c++ compiles, and a warning says so|logged|c++|-fconcepts-diagnostics-depth=3|clang++ was tried first, as no CXX is set, and failed (clang: fatal error: unknown argument: '-fconcepts-diagnostics-depth=3'): c++ compiles the core instead"
if ! [ "${clang_major:-0}" -ge 14 ] 2>/dev/null; then
  echo "skipped the default compiler with clang++: no clang++ 14 or newer is installed"
  new_clang=""
fi
while IFS='|' read -r name clang used flags says; do
  [ -n "$name" ] || continue
  new_case "no compiler named: $name"
  standin logged c++
  standin logged ar
  [ -n "$clang" ] && standin "$clang" clang++
  if [ -n "$clang" ]; then
    run_build ${flags:+CXXFLAGS=$flags}
  else
    # A PATH of the case's folder alone, with what the stand-ins and g++ run from it.
    ln -s "$(command -v basename)" "$(command -v as)" "$bin/"
    run_build PATH="$bin"
  fi
  expect_status 0
  if [ "$used" = clang++ ]; then
    # The units stop at once on any other compiler, which keeps its messages to itself.
    expect_same "compile command lines" "$(compile_lines clang++)" "$(unit_lines clang++ "-O0 -fPIC" "" trial)"
    expect_same "family in the plan" "$(head -1 "$plan")" "family	clang"
    expect_same "the unit's first lines" "$(head -3 "$out/$(units | head -1).cpp")" \
      "#if !defined(__clang__) || __clang_major__ < 14 || defined(__apple_build_version__)
#error \"not clang 14 or newer\"
#endif"
  else
    expect_same "compile command lines" "$(compile_lines c++)" "$(unit_lines c++ "-O0 -fPIC" "$flags")"
    tried=0
    [ -n "$clang" ] && tried="$(units | wc -l)"
    expect_same "units clang++ tried" "$(grep -c "^clang++ .* -c " "$log")" "$tried"
    expect_same "family and compiler in the plan" "$(head -2 "$plan")" "family	gnu"$'\n'"compiler	c++"
    expect_not_in "$out/$(units | head -1).cpp" "#error"
    expect_not_in "$dir/stderr" "not clang 14"
    expect_not_in "$dir/stdout" "not clang 14"
    expect_not_in "$dir/stderr" "cstdint"
    note=""
    if [ -n "$says" ]; then
      note="$says"
    elif [ -n "$clang" ]; then
      note="clang++ is not clang 14 or newer: c++ compiles the core"
    fi
    expect_same "the plan's note" "$(sed -n 's/^note\t//p' "$plan")" "$note"
    expect_same "warnings" "$(sed -n 's/^cargo:warning=//p' "$dir/stdout")" "$says"
  fi
  expect_same "probes" "$(grep -- " -E " "$log")" ""
  expect_same "link lines" "$(links)" "$(core_links)"
  finish
done <<CASES
$new_clang
clang++ is an older clang: c++ compiles|clang13|c++||
clang++ fails to compile (no C++ headers): c++ compiles, and a warning says so|broken|c++||clang++ was tried first, as no CXX is set, and failed (clang++: fatal error: 'cstdint' file not found): c++ compiles the core instead
no clang++ on PATH: c++ compiles||c++||
CASES

new_case "no compiler named on a Windows host (MinGW-w64): c++ compiles, clang++ is not asked"
standin logged c++
standin logged clang++
run_build HOST=x86_64-pc-windows-gnu TARGET=x86_64-pc-windows-gnu CARGO_CFG_TARGET_OS=windows
expect_status 0
expect_same "compile command lines" "$(compile_lines c++)" "$(unit_lines c++ -O0)"
expect_not_in "$log" "clang++"
finish

# libc++'s headers (Debian: libc++-dev).
if echo '#include <version>' | clang++ -stdlib=libc++ -x c++ -E - >/dev/null 2>&1; then
  new_case "clang++ -stdlib=libc++: no C++ runtime, neither libc++ nor libstdc++"
  standin logged clang++
  run_build CXX=clang++ CXXFLAGS=-stdlib=libc++
  expect_status 0
  expect_same "compile command lines" "$(compile_lines clang++)" "$(unit_lines clang++ "-O0 -fPIC" -stdlib=libc++)"
  expect_same "link lines" "$(links)" "$(core_links)"
  links_libc_only clang++ -stdlib=libc++
  finish
else
  echo "skipped libc++: clang++ with libc++'s headers is not installed"
fi

# name | variables | the compiler's words in the plan (wrapper first) | CXXFLAGS seen | a trial.
# `$bin` is the case's own folder.
while IFS='|' read -r name vars run seen trial; do
  new_case "$vars: $name"
  standin logged g++
  standin logged c++
  standin logged clang++
  standin wrapper ccache
  standin wrapper sccache
  standin wrapper buildcache
  eval "run_build $vars"
  run="$(eval echo "$run")"
  expect_status 0
  # The stand-ins log their own name, without its folder.
  logged_run="$(basename "${run%% *}")${run#"${run%% *}"}"
  program="${logged_run%% *}"
  expect_same "compile command lines of $program" "$(compile_lines "$program")" "$(unit_lines "$logged_run" "-O0 -fPIC" "$seen" "$trial")"
  expect_same "compiler in the plan" "$(sed -n 2p "$plan")" "compiler	$(tr ' ' '\t' <<<"$run")"
  expect_same "link lines" "$(links)" "$(core_links)"
  finish
done <<'CASES'
arguments after the compiler come before ours, CXXFLAGS after|CXX="g++ -funsigned-char" CXXFLAGS="-DFIXTURE=1  -Wall"|g++ -funsigned-char|-DFIXTURE=1 -Wall|
ccache runs the compiler named after it|CXX="ccache g++"|ccache g++||
sccache with compiler arguments|CXX="sccache c++ -funsigned-char"|sccache c++ -funsigned-char||
surrounding blanks are not words|CXX="  g++  "|g++||
RUSTC_WRAPPER=sccache wraps the compiler named|CXX=g++ RUSTC_WRAPPER=sccache|sccache g++||
RUSTC_WRAPPER=sccache wraps the default compiler too|RUSTC_WRAPPER=sccache|sccache clang++||trial
RUSTC_WRAPPER by its path: buildcache|CXX=g++ RUSTC_WRAPPER=$bin/buildcache|$bin/buildcache g++||
CXX's own wrapper wins over RUSTC_WRAPPER|CXX="ccache g++" RUSTC_WRAPPER=sccache|ccache g++||
RUSTC_WRAPPER that caches no C++ is not used|CXX=g++ RUSTC_WRAPPER=/usr/bin/env|g++||
CASES

# --- No compiler -----------------------------------------------------------------------------

# name | variables
while IFS='|' read -r name vars; do
  new_case "no compiler: $name"
  eval "run_build $vars"
  expect_status 1
  for text in "needs a C++20 compiler" "apt install g++" "dnf install gcc-c++" "apk add g++" \
    "xcode-select --install" '"Desktop development with C++", or MinGW-w64' "set CXX"; do
    expect_in "$dir/stderr" "$text"
  done
  expect_not_in "$dir/stderr" "panicked"
  expect_not_in "$dir/stderr" "backtrace"
  lines="$(wc -l <"$dir/stderr")"
  [ "$lines" -le 12 ] || problem "the message has $lines lines"
  finish
done <<'CASES'
CXX names a missing program|CXX=/nonexistent/c++
no c++ on PATH|PATH="$bin"
the wrapper is missing|CXX="ccache g++" PATH="$bin"
CASES

# --- CXXSTDLIB ---------------------------------------------------------------------------------

host=x86_64-unknown-linux-gnu
# name | variables | the link line added after the core's, if any. The variables are read as
# the compiler's are: CXXSTDLIB_<host> (as written, then with `_` for `-`), HOST_CXXSTDLIB,
# CXXSTDLIB, the first one set taken even if empty; each one read up to it is tracked.
while IFS='|' read -r name vars added; do
  new_case "CXXSTDLIB: $name"
  eval "run_build CXX=g++ $vars"
  expect_status 0
  expect_same "link lines" "$(links)" "$(core_links)${added:+$'\n'$added}"
  for var in "CXXSTDLIB_$host" "CXXSTDLIB_${host//-/_}" HOST_CXXSTDLIB CXXSTDLIB; do
    grep -qx "cargo:rerun-if-env-changed=$var" "$dir/stdout" || problem "not tracked: $var"
    # The variables after the one taken cannot change what is linked while it is set.
    [[ " $vars" == *" $var="* ]] && break
  done
  finish
done <<CASES
unset: none linked||
set but empty: none linked|CXXSTDLIB=|
blank: none linked|CXXSTDLIB='  '|
c++: linked as named|CXXSTDLIB=c++|cargo:rustc-link-lib=c++
stdc++: linked as named, without its folder or kind|CXXSTDLIB=stdc++|cargo:rustc-link-lib=stdc++
the host's own before CXXSTDLIB|CXXSTDLIB_$host=c++ CXXSTDLIB=stdc++|cargo:rustc-link-lib=c++
the host's own with underscores|CXXSTDLIB_${host//-/_}=c++ CXXSTDLIB=stdc++|cargo:rustc-link-lib=c++
HOST_CXXSTDLIB before CXXSTDLIB|HOST_CXXSTDLIB=c++ CXXSTDLIB=stdc++|cargo:rustc-link-lib=c++
the host's own set but empty: none linked|CXXSTDLIB_$host= CXXSTDLIB=stdc++|
CASES

if command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
  new_case "MinGW-w64 (windows-gnu): no -fPIC, no warning, no C++ runtime"
  standin logged x86_64-w64-mingw32-g++
  run_build CXX=x86_64-w64-mingw32-g++ AR=x86_64-w64-mingw32-ar HOST=x86_64-pc-windows-gnu \
    TARGET=x86_64-pc-windows-gnu CARGO_CFG_TARGET_OS=windows
  expect_status 0
  expect_same "compile command lines" "$(compile_lines x86_64-w64-mingw32-g++)" \
    "$(unit_lines x86_64-w64-mingw32-g++ -O0)"
  expect_not_in "$dir/stderr" "warning"
  expect_same "link lines" "$(links)" "$(core_links)"
  finish
else
  echo "skipped MinGW-w64: x86_64-w64-mingw32-g++ is not installed"
fi

# --- MSVC ------------------------------------------------------------------------------------

# A Visual Studio and a Windows SDK laid out as their installers lay them out, the SDK with an
# older version, a newer one that lacks Windows' headers, and one newer than both only by number.
fake_visual_studio() { # PROGRAM_FILES KITS
  local vs="$1/Microsoft Visual Studio/2022/BuildTools"
  tools="$vs/VC/Tools/MSVC/14.38.33130"
  mkdir -p "$1/Microsoft Visual Studio/Installer" "$vs/VC/Auxiliary/Build" "$tools/bin/Hostx64/x64"
  cp "$here/standin/vswhere.exe" "$1/Microsoft Visual Studio/Installer/"
  cp "$here/standin/cl.exe" "$here/standin/lib.exe" "$tools/bin/Hostx64/x64/"
  printf '14.38.33130\r\n' >"$vs/VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt"
  for sdk in 10.0.9200.0 10.0.10240.0; do
    mkdir -p "$2/Include/$sdk/ucrt" "$2/Include/$sdk/um" "$2/Include/$sdk/shared"
  done
  mkdir -p "$2/Include/10.0.22621.0/ucrt"
  fake_vs="$vs"
  sdk="10.0.10240.0"
}

msvc_build() { # [VAR=VALUE...]
  run_build HOST=x86_64-pc-windows-msvc TARGET=x86_64-pc-windows-msvc CARGO_CFG_TARGET_OS=windows \
    CARGO_CFG_TARGET_ENV=msvc EXPECT_SRC="$src" EXPECT_OUT="$out" "$@"
}

expect_msvc_build() {
  expect_status 0
  expect_same "cl.exe runs" "$(grep -c '^cl.exe ' "$log")" "$(units | wc -l)"
  expect_same "family in the plan" "$(head -1 "$plan")" "family	msvc"
  expect_same "lib.exe runs" "$(grep '^lib.exe ' "$log")" \
    "lib.exe /NOLOGO /OUT:$out/vantor_core.lib$(for u in $(units); do printf ' %s' "$out/$u.obj"; done)"
  [ -f "$out/vantor_core.lib" ] || problem "no vantor_core.lib"
  expect_same "link lines (no C++ runtime)" "$(links)" "$(core_links)"
}

new_case "MSVC from a Developer prompt: cl.exe and lib.exe from PATH, cl's own flags"
standin cl.exe
standin lib.exe
msvc_build VCINSTALLDIR='C:\VS\VC\' CXXFLAGS="/W4  /DFIXTURE" EXPECT_FLAGS="/W4 /DFIXTURE" \
  EXPECT_INCLUDE=unset EXPECT_LIB=unset
expect_msvc_build
finish

new_case "MSVC at a raised level with debug info: /O2 /Z7"
standin cl.exe
standin lib.exe
msvc_build VCINSTALLDIR='C:\VS\VC\' OPT_LEVEL=3 DEBUG=true EXPECT_LEVEL="/O2 /Z7" \
  EXPECT_INCLUDE=unset EXPECT_LIB=unset
expect_msvc_build
finish

new_case "MSVC with CXXSTDLIB set: linked as named, as on every host"
standin cl.exe
standin lib.exe
msvc_build VCINSTALLDIR='C:\VS\VC\' CXXSTDLIB=extra EXPECT_INCLUDE=unset EXPECT_LIB=unset
expect_status 0
expect_same "link lines" "$(links)" "$(core_links)"$'\n'"cargo:rustc-link-lib=extra"
finish

new_case "MSVC through a wrapper: CXX=\"sccache cl.exe\" is driven as cl"
standin cl.exe
standin lib.exe
standin wrapper sccache
msvc_build VCINSTALLDIR='C:\VS\VC\' CXX="sccache cl.exe" EXPECT_INCLUDE=unset EXPECT_LIB=unset
expect_msvc_build
expect_same "sccache runs" "$(grep -c '^sccache cl.exe /Od ' "$log")" "$(units | wc -l)"
finish

new_case "MSVC from a plain shell: Visual Studio through vswhere, the newest complete SDK"
programs="$dir/Program Files (x86)"
fake_visual_studio "$programs" "$programs/Windows Kits/10"
kits="$programs/Windows Kits/10"
msvc_build "ProgramFiles(x86)=$programs" FAKE_VS="$fake_vs" \
  EXPECT_INCLUDE="$tools/include;$kits/Include/$sdk/ucrt;$kits/Include/$sdk/um;$kits/Include/$sdk/shared" \
  EXPECT_LIB="$tools/lib/x64;$kits/Lib/$sdk/ucrt/x64;$kits/Lib/$sdk/um/x64"
expect_msvc_build
expect_not_in "$log" "reg query"
finish

new_case "MSVC from a plain shell: the SDK's root read from the registry"
standin reg
programs="$dir/Program Files (x86)"
kits="$dir/SDKs/Windows Kits/10"
fake_visual_studio "$programs" "$kits"
msvc_build "ProgramFiles(x86)=$programs" FAKE_VS="$fake_vs" FAKE_KITS="$kits" \
  EXPECT_INCLUDE="$tools/include;$kits/Include/$sdk/ucrt;$kits/Include/$sdk/um;$kits/Include/$sdk/shared" \
  EXPECT_LIB="$tools/lib/x64;$kits/Lib/$sdk/ucrt/x64;$kits/Lib/$sdk/um/x64"
expect_msvc_build
expect_in "$log" "reg query"
finish

new_case "MSVC: no Visual Studio with the C++ tools: the short message"
programs="$dir/Program Files (x86)"
mkdir -p "$programs/Microsoft Visual Studio/Installer"
cp "$here/standin/vswhere.exe" "$programs/Microsoft Visual Studio/Installer/"
msvc_build "ProgramFiles(x86)=$programs" FAKE_VS=""
expect_status 1
expect_in "$dir/stderr" "vswhere.exe finds no Visual Studio with the C++ tools"
expect_in "$dir/stderr" '"Desktop development with C++"'
expect_not_in "$dir/stderr" "panicked"
finish

echo
echo "build-script: $passed passed, $failed failed"
[ "$failed" = 0 ]
