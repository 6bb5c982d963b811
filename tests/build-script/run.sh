#!/usr/bin/env bash
# Runs the plug-in's build script outside cargo, as cargo would (its variables set by hand), on a
# small fixture core (fixture/src), for the hosts and settings it must handle: GCC-like drivers
# and their flags, CXX with a wrapper or arguments, no compiler, no C++ runtime linked unless
# CXXSTDLIB names one, and MSVC (from a Developer prompt, and from a plain shell through vswhere
# and the registry) and MinGW-w64 with stand-in or cross tools. Every case checks the tools'
# command lines and the `cargo:` lines printed; the archives built by real compilers are also
# linked with nothing but the C library. RUSTC names the compiler of the script.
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
  mkdir -p "$out" "$bin"
  : >"$log"
  errors=""
}

# standin FILE [AS]: puts a stand-in of standin/ on the case's PATH.
standin() {
  ln -s "$here/standin/$1" "$bin/${2:-$1}"
}

# run_build [VAR=VALUE...]: runs the script with cargo's variables for a Linux host, overridden
# by the arguments, in an otherwise empty environment.
run_build() {
  env -i HOME="$HOME" PATH="$bin:/usr/bin:/bin" STANDIN_LOG="$log" OUT_DIR="$out" \
    HOST=x86_64-unknown-linux-gnu TARGET=x86_64-unknown-linux-gnu NUM_JOBS=2 \
    CARGO_MANIFEST_DIR="$fixture" CARGO_CFG_TARGET_OS=linux CARGO_CFG_TARGET_ENV=gnu \
    CARGO_CFG_TARGET_ARCH=x86_64 OPT_LEVEL=0 PROFILE=debug DEBUG=true \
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

# Command lines of the units, each program's words first: PROGRAM_AND_WORDS FLAGS_AFTER_OURS
# [LEVEL [UNITS]]: of UNITS units (2 unless given), the last (the cold sources) at -O0, the
# others (the hot sources) at LEVEL, g++'s light -O1 unless given.
unit_lines() {
  local last=$((${4:-2} - 1))
  for u in $(seq 0 "$last"); do
    level="${3:--O1 -fno-tree-pta -fno-tree-dominator-opts -fno-tree-ch -fno-tree-ccp -fno-dse -fno-if-conversion -fno-reorder-blocks -fno-tree-copy-prop -fno-tree-sink -fno-ipa-pure-const --param max-inline-insns-single=16}"
    [ "$u" = "$last" ] && level=-O0
    echo "$1 -std=c++20 -fno-exceptions -fno-rtti -fPIC -fvisibility=hidden $level -I $src${2:+ $2} -c $out/vantor_unity_$u.cpp -o $out/vantor_unity_$u.o"
  done | sort
}

# The compiler's runs other than the two compiles: only the preprocessor's question whether it
# is clang; no library looked up, no trial link.
other_runs() { # PROGRAM
  grep -v "^$1 .* -c " "$log"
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

# --- GCC-like drivers ------------------------------------------------------------------------

new_case "g++: flags (no exceptions, no RTTI), two units on two jobs, the archive, no C++ runtime"
standin logged g++
run_build CXX=g++
expect_status 0
expect_same "compile command lines" "$(compile_lines g++)" "$(unit_lines g++)"
expect_same "other runs of g++" "$(other_runs g++)" "g++ -E $out/vantor_probe.cpp"
expect_same "archive members" "$(ar t "$out/libvantor_core.a" 2>&1)" "vantor_unity_0.o"$'\n'"vantor_unity_1.o"
expect_same "link lines" "$(links)" "$(core_links)"
links_libc_only g++
# The same archive compiled with exceptions and RTTI must need the C++ runtime, or the link above
# shows nothing.
compile_lines g++ | sed 's/^g++ //; s/ -fno-exceptions -fno-rtti//' >"$dir/with-runtime"
while read -r -a args; do
  g++ "${args[@]}" || problem "g++ with exceptions and RTTI failed: ${args[*]}"
done <"$dir/with-runtime"
ar crs "$out/libvantor_core.a" "$out/vantor_unity_0.o" "$out/vantor_unity_1.o"
if libc_only_link "$dir/with-runtime.so" g++ >/dev/null; then
  problem "the fixture needs no C++ runtime even with exceptions and RTTI, so it shows nothing"
fi
finish

# The two units compile one after the other when cargo grants one job, and together with two.
for jobs in 1 2; do
  new_case "NUM_JOBS=$jobs: as many compilers at once as jobs"
  standin overlap g++
  run_build CXX=g++ NUM_JOBS=$jobs
  expect_status 0
  want="compile alone"$'\n'"compile alone"
  [ "$jobs" = 2 ] && want="compile beside another"$'\n'"compile beside another"
  expect_same "compiles started" "$(grep '^compile ' "$log")" "$want"
  finish
done

# clang's level of the hot unit: its -O1 with less inlining and no machine scheduler.
clang_level="-O1 -mllvm -inline-threshold=50 -mllvm -inlinehint-threshold=50 -mllvm -enable-misched=false"

# With clang and three jobs or more, the hot sources of the second list compile as an optimised
# unit of their own, beside the other hot sources and the cold ones; g++, and fewer jobs, keep
# two units. compiler | jobs | the units' sources
includes() { # UNIT
  sed "s|^#include \"$src/||; s|\"\$||" "$out/vantor_unity_$1.cpp" | tr '\n' ' '
}
while IFS='|' read -r cxx jobs want; do
  new_case "$cxx with NUM_JOBS=$jobs: the units and what each includes"
  standin logged "$cxx"
  run_build CXX="$cxx" NUM_JOBS="$jobs"
  expect_status 0
  units=$(($(grep -o '|' <<<"$want" | wc -l) + 1))
  level=""
  [ "$cxx" = clang++ ] && level="$clang_level"
  expect_same "compile command lines" "$(compile_lines "$cxx")" \
    "$(unit_lines "$cxx" "" "$level" "$units")"
  got=""
  for u in $(seq 0 $((units - 1))); do got+="${got:+| }$(includes "$u")"; done
  expect_same "units" "$got" "$want"
  expect_same "archive members" "$(ar t "$out/libvantor_core.a" 2>&1 | tr '\n' ' ')" \
    "$(for u in $(seq 0 $((units - 1))); do printf 'vantor_unity_%s.o ' "$u"; done)"
  finish
done <<'CASES'
clang++|2|syntax/parse.cpp tokens/tokens.cpp | more/count.cpp 
clang++|3|tokens/tokens.cpp | syntax/parse.cpp | more/count.cpp 
g++|8|syntax/parse.cpp tokens/tokens.cpp | more/count.cpp 
CASES

new_case "clang++: its own level for the hot unit (its -O1 inlines as much as g++'s -O2), no C++ runtime"
standin logged clang++
run_build CXX=clang++ NUM_JOBS=8
expect_status 0
expect_same "compile command lines" "$(compile_lines clang++)" "$(unit_lines clang++ "" "$clang_level" 3)"
expect_same "link lines" "$(links)" "$(core_links)"
links_libc_only clang++
finish

# With no compiler named, clang++ compiles if it is clang 14 or newer and compiles the units,
# which check that themselves: nothing is asked of it first. Else c++ compiles, after its probe.
# name | the stand-in run as clang++ | the compiler that compiles | its level | CXXFLAGS. The
# first two cases run the real clang++, if it is clang 14 or newer; the second makes it look like
# Apple's to the units' check.
clang_major="$(echo __clang_major__ | clang++ -E -P -x c++ - 2>/dev/null | tr -d '[:space:]')"
new_clang="clang++ is clang 14 or newer: clang++ compiles|logged|clang++|$clang_level|
clang++ fails the units' check of the compiler: c++ compiles|logged|c++||-D__apple_build_version__=1"
if ! [ "${clang_major:-0}" -ge 14 ] 2>/dev/null; then
  echo "skipped the default compiler with clang++: no clang++ 14 or newer is installed"
  new_clang=""
fi
while IFS='|' read -r name clang used level flags; do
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
    expect_same "compile command lines" "$(compile_lines clang++)" \
      "$(unit_lines clang++ -Wfatal-errors "$level")"
    expect_same "probes" "$(grep -- " -E " "$log")" ""
    expect_same "the unit's first lines" "$(head -3 "$out/vantor_unity_0.cpp")" \
      "#if !defined(__clang__) || __clang_major__ < 14 || defined(__apple_build_version__)
#error \"not clang 14 or newer\"
#endif"
  else
    expect_same "compile command lines" "$(compile_lines c++)" "$(unit_lines c++ "$flags")"
    tried=0
    [ -n "$clang" ] && tried=2
    expect_same "units clang++ tried" "$(grep -c "^clang++ .* -c " "$log")" "$tried"
    expect_same "probes" "$(grep -- " -E " "$log")" "c++ ${flags:+$flags }-E $out/vantor_probe.cpp"
    expect_not_in "$out/vantor_unity_0.cpp" "#error"
    expect_not_in "$dir/stderr" "not clang 14"
    expect_not_in "$dir/stderr" "cstdint"
  fi
  expect_same "link lines" "$(links)" "$(core_links)"
  finish
done <<CASES
$new_clang
clang++ is an older clang: c++ compiles|clang13|c++|
clang++ fails to compile (no C++ headers): c++ compiles|broken|c++|
no clang++ on PATH: c++ compiles||c++|
CASES

new_case "no compiler named on a Windows host (MinGW-w64): c++ compiles, clang++ is not asked"
standin logged c++
standin logged clang++
run_build HOST=x86_64-pc-windows-gnu TARGET=x86_64-pc-windows-gnu CARGO_CFG_TARGET_OS=windows
expect_status 0
expect_same "compile command lines" "$(compile_lines c++)" "$(unit_lines c++ | sed 's/ -fPIC//')"
expect_not_in "$log" "clang++"
finish

# libc++'s headers (Debian: libc++-dev).
if echo '#include <version>' | clang++ -stdlib=libc++ -x c++ -E - >/dev/null 2>&1; then
  new_case "clang++ -stdlib=libc++: no C++ runtime, neither libc++ nor libstdc++"
  standin logged clang++
  run_build CXX=clang++ CXXFLAGS=-stdlib=libc++
  expect_status 0
  expect_same "compile command lines" "$(compile_lines clang++)" \
    "$(unit_lines clang++ -stdlib=libc++ "$clang_level")"
  expect_same "link lines" "$(links)" "$(core_links)"
  links_libc_only clang++ -stdlib=libc++
  finish
else
  echo "skipped libc++: clang++ with libc++'s headers is not installed"
fi

# name | CXX | CXXFLAGS | the program that is run, with the words before ours | CXXFLAGS seen
while IFS='|' read -r name cxx flags run seen; do
  new_case "CXX=\"$cxx\" CXXFLAGS=\"$flags\": $name"
  standin logged g++
  standin logged c++
  standin wrapper ccache
  standin wrapper sccache
  run_build CXX="$cxx" CXXFLAGS="$flags"
  expect_status 0
  program="${run%% *}"
  expect_same "compile command lines of $program" "$(compile_lines "$program")" "$(unit_lines "$run" "$seen")"
  expect_same "link lines" "$(links)" "$(core_links)"
  finish
done <<'CASES'
arguments after the compiler come before ours, CXXFLAGS after|g++ -funsigned-char|-DFIXTURE=1  -Wall|g++ -funsigned-char|-DFIXTURE=1 -Wall
ccache runs the compiler named after it|ccache g++||ccache g++|
sccache with compiler arguments|sccache c++ -funsigned-char||sccache c++ -funsigned-char|
surrounding blanks are not words|  g++  ||g++|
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
# CXXSTDLIB, the first one set taken even if empty.
while IFS='|' read -r name vars added; do
  new_case "CXXSTDLIB: $name"
  eval "run_build CXX=g++ $vars"
  expect_status 0
  expect_same "link lines" "$(links)" "$(core_links)${added:+$'\n'$added}"
  for var in "CXXSTDLIB_$host" "CXXSTDLIB_${host//-/_}" HOST_CXXSTDLIB CXXSTDLIB; do
    expect_in "$dir/stdout" "cargo:rerun-if-env-changed=$var"$'\n'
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
    "$(unit_lines x86_64-w64-mingw32-g++ | sed 's/ -fPIC//')"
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
  expect_same "cl.exe runs" "$(grep -c '^cl.exe ' "$log")" "2"
  expect_same "lib.exe runs" "$(grep '^lib.exe ' "$log")" \
    "lib.exe /NOLOGO /OUT:$out/vantor_core.lib $out/vantor_unity_0.obj $out/vantor_unity_1.obj"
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
expect_same "sccache runs" "$(grep -c '^sccache cl.exe /nologo ' "$log")" "2"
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
