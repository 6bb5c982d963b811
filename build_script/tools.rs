//! Which tools: the compiler and its family, its wrapper, the archiver.

use std::path::Path;

use super::vars::{add_words, flags_var, tool_var, Build, Settings, Vars};

/// Compiler wrappers (caches, distributors): in `CXX`, the next word is the compiler they run.
const WRAPPERS: &[&str] = &[
    "ccache",
    "sccache",
    "distcc",
    "icecc",
    "cachepot",
    "buildcache",
];

/// The `RUSTC_WRAPPER`s that cache C++ compiles too, so they also wrap the C++ compiler.
const CXX_CACHES: &[&str] = &["sccache", "cachepot", "buildcache"];

/// What a trial compile with `clang++` (`tries_clang_first`) starts each unit with: any
/// compiler but clang 14 or newer, or Apple's, stops at it.
pub const CLANG_CHECK: &str = "#if !defined(__clang__) || __clang_major__ < 14 || \
                               defined(__apple_build_version__)\n\
                               #error \"not clang 14 or newer\"\n#endif\n";

/// Cargo's opt-levels, as `OPT_LEVEL` spells them.
pub const LEVELS: &[&str] = &["0", "1", "2", "3", "s", "z"];

/// The compiler families, each with its own flags.
// The tests copy, compare and print families; the script itself only matches them.
#[cfg_attr(test, derive(Clone, Copy, Debug, PartialEq))]
pub enum Family {
    /// g++ and other drivers that take its flags.
    Gnu,
    /// clang++: g++'s flags, and -Oz.
    Clang,
    /// cl.exe and clang-cl. Only a Windows host has them, so only there (and in the tests, which
    /// drive stand-ins) is their family compiled.
    #[cfg(any(windows, test))]
    Msvc,
}

impl Family {
    /// A compiler's family by its name: `cl` and `clang-cl` take MSVC's flags, a name with
    /// `clang` in it is clang, any other (`g++`, `c++`) is taken for g++.
    pub fn of_compiler(program: &str) -> Family {
        let stem = match file_stem(program) {
            Some(stem) => stem,
            None => return Family::Gnu,
        };
        #[cfg(any(windows, test))]
        {
            let lower = stem.to_ascii_lowercase();
            if lower == "cl" || lower == "clang-cl" {
                return Family::Msvc;
            }
        }
        if contains(stem.as_bytes(), b"clang") {
            Family::Clang
        } else {
            Family::Gnu
        }
    }

    /// The name the plan file gives the family.
    pub fn name(&self) -> &'static str {
        match self {
            Family::Gnu => "gnu",
            Family::Clang => "clang",
            #[cfg(any(windows, test))]
            Family::Msvc => "msvc",
        }
    }

    /// The flag of one of cargo's opt-levels, as `cc` spells it: `z` is -Oz only for clang,
    /// since g++ before 12 rejects -Oz.
    pub fn level_flag(&self, level: &str) -> Option<&'static str> {
        match (self, level) {
            #[cfg(any(windows, test))]
            (Family::Msvc, "0") => Some("/Od"),
            #[cfg(any(windows, test))]
            (Family::Msvc, "1") | (Family::Msvc, "s") | (Family::Msvc, "z") => Some("/O1"),
            #[cfg(any(windows, test))]
            (Family::Msvc, "2") | (Family::Msvc, "3") => Some("/O2"),
            (_, "0") => Some("-O0"),
            (_, "1") => Some("-O1"),
            (_, "2") => Some("-O2"),
            (_, "3") => Some("-O3"),
            (_, "s") => Some("-Os"),
            (Family::Clang, "z") => Some("-Oz"),
            (_, "z") => Some("-Os"),
            _ => None,
        }
    }

    pub fn debug_flag(&self) -> &'static str {
        match self {
            #[cfg(any(windows, test))]
            Family::Msvc => "/Z7",
            _ => "-g",
        }
    }

    /// The defaults besides the level and debug info that `CRATE_CC_NO_DEFAULTS` leaves out:
    /// position-independent code for the plug-in's shared object (not on Windows); cl: the
    /// dynamic C runtime, as Rust links it.
    pub fn default_flags(&self, windows: bool) -> &'static [&'static str] {
        match self {
            #[cfg(any(windows, test))]
            Family::Msvc => &["/MD"],
            _ if windows => &[],
            _ => &["-fPIC"],
        }
    }

    /// What the core needs to build and link as the plug-in, after the user's flags: C++20,
    /// neither exceptions nor RTTI (the core uses neither, so its objects need no C++ runtime
    /// library), and only the C ABI's symbols exported. cl: no /EH option makes no unwinding
    /// code and `_HAS_EXCEPTIONS=0` tells its headers; the sources are UTF-8.
    pub fn core_flags(&self) -> &'static [&'static str] {
        match self {
            #[cfg(any(windows, test))]
            Family::Msvc => &[
                "/nologo",
                "/std:c++20",
                "/GR-",
                "/D_HAS_EXCEPTIONS=0",
                "/utf-8",
            ],
            _ => &[
                "-std=c++20",
                "-fno-exceptions",
                "-fno-rtti",
                "-fvisibility=hidden",
            ],
        }
    }

    /// The flag that rewrites a path prefix in debug info and `__FILE__`; cl has none.
    pub fn path_map_flag(&self, from: &str, to: &str) -> Option<String> {
        match self {
            #[cfg(any(windows, test))]
            Family::Msvc => None,
            _ => Some(String::from("-ffile-prefix-map=") + from + "=" + to),
        }
    }

    pub fn include_flag(&self) -> &'static str {
        match self {
            #[cfg(any(windows, test))]
            Family::Msvc => "/I",
            _ => "-I",
        }
    }

    pub fn object_suffix(&self) -> &'static str {
        match self {
            #[cfg(any(windows, test))]
            Family::Msvc => ".obj",
            _ => ".o",
        }
    }
}

/// A program with the words that go before any argument of ours: for `CXX="ccache g++ -m64"`
/// the wrapper is `ccache`, the program `g++` and its words `-m64`.
pub struct Tool {
    /// A cache or distributor that runs the program, or empty.
    pub wrapper: String,
    pub program: String,
    pub args: Vec<String>,
}

pub struct Toolchain {
    pub cxx: Tool,
    pub family: Family,
    /// The words of the CXXFLAGS variables, after the defaults.
    pub flags: Vec<String>,
    pub ar: Tool,
    /// No variable names the compiler (see `tries_clang_first`).
    pub defaulted: bool,
    pub rustc_wrapper: String,
}

pub fn find_toolchain(vars: &mut Vars, build: &Build) -> Toolchain {
    let (host, target) = (build.host.as_str(), build.target.as_str());
    let rustc_wrapper = vars.user("RUSTC_WRAPPER").unwrap_or_default();
    #[cfg(any(windows, test))]
    let mut found_lib = String::from("lib.exe");
    let mut defaulted = false;
    let cxx = match tool_var(vars, "CXX", host, target) {
        Some(v) => parse_tool_var(&v),
        #[cfg(any(windows, test))]
        None if build.target_env == "msvc" => {
            parse_tool(&super::windows::find_msvc(&mut found_lib), true)
        }
        None => {
            defaulted = true;
            parse_tool("c++", false)
        }
    };
    let cxx = with_cache_wrapper(cxx, &rustc_wrapper);
    let family = Family::of_compiler(&cxx.program);
    let ar = match tool_var(vars, "AR", host, target) {
        Some(v) => parse_tool_var(&v),
        #[cfg(any(windows, test))]
        None if matches!(family, Family::Msvc) => parse_tool(&found_lib, true),
        None => parse_tool("ar", false),
    };
    Toolchain {
        cxx,
        family,
        flags: flags_var(vars, "CXXFLAGS", host, target),
        ar,
        defaulted,
        rustc_wrapper,
    }
}

/// A tool variable's value, taken whole if it names a file.
fn parse_tool_var(value: &str) -> Tool {
    parse_tool(value, Path::new(value.trim()).is_file())
}

/// Reads a tool variable: the first word is the program, unless it is a known wrapper followed
/// by more words; the rest go before ours. A value that names a file (`is_file`) is taken
/// whole, so that a path with spaces works.
pub fn parse_tool(value: &str, is_file: bool) -> Tool {
    let value = value.trim();
    let mut tool = Tool {
        wrapper: String::new(),
        program: String::from(value),
        args: Vec::new(),
    };
    if is_file {
        return tool;
    }
    let mut words = Vec::new();
    add_words(&mut words, value);
    if words.len() > 1 && is_one_of(&words[0], WRAPPERS) {
        tool.wrapper = words.remove(0);
    }
    if !words.is_empty() {
        tool.program = words.remove(0);
    }
    tool.args = words;
    tool
}

/// The tool, run through `RUSTC_WRAPPER` when that is a cache that takes C++ compiles too and
/// the tool names no wrapper of its own.
pub fn with_cache_wrapper(mut tool: Tool, rustc_wrapper: &str) -> Tool {
    if tool.wrapper.is_empty() && is_one_of(rustc_wrapper.trim(), CXX_CACHES) {
        tool.wrapper = String::from(rustc_wrapper.trim());
    }
    tool
}

/// Whether the file stem of `program` is one of `names` (in lower case), but for case.
fn is_one_of(program: &str, names: &[&str]) -> bool {
    let stem = match file_stem(program) {
        Some(stem) => stem.to_ascii_lowercase(),
        None => return false,
    };
    for name in names {
        if stem == *name {
            return true;
        }
    }
    false
}

fn file_stem(program: &str) -> Option<&str> {
    Path::new(program).file_stem()?.to_str()
}

/// With no compiler named, a Unix-like host other than macOS tries `clang++` before `c++`
/// (when PATH has one): clang 14 compiles the core faster than g++ 12 (bench/results.md), and
/// either's objects need no C++ runtime, so they link alike. The trial's units check the compiler
/// themselves (`CLANG_CHECK`), so no extra compiler start is paid; any failure falls back to
/// `c++`. Windows keeps `c++` (a `clang++` there may be one for MSVC's libraries), macOS too
/// (its `clang++` is Apple's, as `c++` is).
pub fn tries_clang_first(defaulted: bool, os: &str) -> bool {
    defaulted && os != "windows" && os != "macos"
}

/// The compiler of the trial: `clang++`, through the cache that `RUSTC_WRAPPER` names.
pub fn clang_trial(rustc_wrapper: &str) -> Tool {
    with_cache_wrapper(parse_tool("clang++", false), rustc_wrapper)
}

/// Whether a trial that failed met a compiler that is not clang 14 or newer (each failed
/// unit stopped at `CLANG_CHECK`), rather than some other fault.
pub fn is_not_new_clang(failures: &[String]) -> bool {
    for messages in failures {
        if !contains(messages.as_bytes(), b"not clang 14 or newer") {
            return false;
        }
    }
    true
}

/// Whether the link of the plug-in needs `-fPIC` that no flag gives: the defaults left out
/// (`CRATE_CC_NO_DEFAULTS`) off Windows, and neither `CXX`'s words nor `CXXFLAGS` ask for
/// position-independent code.
pub fn lacks_pic(tools: &Toolchain, settings: &Settings) -> bool {
    if settings.defaults || settings.windows {
        return false;
    }
    #[cfg(any(windows, test))]
    if matches!(tools.family, Family::Msvc) {
        return false;
    }
    !has_pic(&tools.cxx.args) && !has_pic(&tools.flags)
}

fn has_pic(flags: &[String]) -> bool {
    for flag in flags {
        if flag == "-fPIC" || flag == "-fpic" {
            return true;
        }
    }
    false
}

/// Whether a file of that name is in one of PATH's folders.
pub fn on_path(name: &str) -> bool {
    match std::env::var_os("PATH") {
        Some(dirs) => {
            for dir in std::env::split_paths(&dirs) {
                if dir.join(name).is_file() {
                    return true;
                }
            }
            false
        }
        None => false,
    }
}

pub fn is_apple(host: &str) -> bool {
    contains(host.as_bytes(), b"-apple-")
}

/// Whether `needle` occurs in `haystack`: a loop, as `str::contains` costs the script's compile
/// more (bench/results.md).
pub fn contains(haystack: &[u8], needle: &[u8]) -> bool {
    let mut at = 0;
    while at + needle.len() <= haystack.len() {
        if &haystack[at..at + needle.len()] == needle {
            return true;
        }
        at += 1;
    }
    false
}
