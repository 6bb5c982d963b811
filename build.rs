//! Compiles the C++ core under `src/` into the static archive `vantor_core` and links it into the
//! plug-in, reading the environment as the `cc` crate does (README, "The build's environment").
//!
//! `build_core` reads the variables (`Vars`), plans the units from the files on disk (`plan_units`),
//! finds the tools (`find_toolchain`), builds each command as plain data (`compile_command`,
//! `archive_command`) and runs them (`compile_units`, `run_archive`). The plan it carried out is
//! written to `$OUT_DIR/vantor-core-plan.txt` (`plan_header`, `plan_unit`), which the benchmarks
//! read.
//!
//! Every user compiles this script in the debug profile before anything else, so it is kept
//! cheap to compile: plain strings and loops, no closures, iterator adaptors or generic `std`
//! code over types of its own outside the tests. It compiles with rustc 1.63 (the crate's
//! `rust-version`).

use std::env;
use std::fs;
use std::mem::ManuallyDrop;
use std::path::{Path, MAIN_SEPARATOR};
use std::process::{Child, Command, Stdio};

const LIB_NAME: &str = "vantor_core";
const PLAN_FILE: &str = "vantor-core-plan.txt";

/// Sources that serve only the tools and tests, left out of the plug-in: the token printer, the
/// full signature grammar with its generics, quoting from templates read at run time. Every
/// other `src/**/*.cpp` is compiled; an entry that names no file fails the build.
const NOT_IN_PLUGIN: &[&str] = &[
    "syntax/generics.cpp",
    "syntax/quote_text.cpp",
    "syntax/signature.cpp",
    "tokens/printer.cpp",
];

/// The translation units, in archive order, each with the folders whose sources it includes
/// (`""`: every source that no earlier unit takes), all at the profile's level. The job count
/// only bounds how many compile at once, so the bits never depend on it. Two units of about the
/// same size, the syntax library and the rest: with a second job free (most builds) g++ takes a
/// third less wall time than for one unit, for 6-9% more CPU (bench/results.md, "The build's
/// units").
///
/// Unity builds are safe because each source keeps its private helpers in a namespace named
/// after its file (`<file>_detail`), never in an anonymous namespace, so no two sources' helpers
/// can clash in one unit.
const UNITS: &[(&str, &[&str])] = &[("vantor_syntax", &["syntax"]), ("vantor_core", &[""])];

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
const CLANG_CHECK: &str = "#if !defined(__clang__) || __clang_major__ < 14 || \
                           defined(__apple_build_version__)\n\
                           #error \"not clang 14 or newer\"\n#endif\n";

#[allow(dead_code)]
fn main() {
    let root = required(&Vars::from_env(), "CARGO_MANIFEST_DIR");
    build_core(Path::new((root + "/src").as_str()));
    emit("rerun-if-changed=", "build.rs");
}

/// Builds the core from `src` and links it; the test-only proc macro of the workspace builds
/// the same core through it.
pub fn build_core(src: &Path) {
    let src = match src.to_str() {
        Some(s) => String::from(s),
        None => fail("the C++ source path is not UTF-8: ", &src.to_string_lossy()),
    };
    let mut vars = Vars::from_env();
    let out_dir = required(&vars, "OUT_DIR");
    let host = required(&vars, "HOST");
    let target = match vars.cargo("TARGET") {
        Some(t) => t,
        None => host.clone(),
    };
    let os = vars.cargo("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let target_env = vars.cargo("CARGO_CFG_TARGET_ENV").unwrap_or_default();
    let settings = match read_settings(&mut vars, &os) {
        Ok(s) => s,
        Err(e) => fail("", &e),
    };

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    collect_files(&src, "", &mut sources, &mut headers);
    let plan = match plan_units(&sources, UNITS, NOT_IN_PLUGIN) {
        Ok(plan) => plan,
        Err(e) => fail("the build's plan does not fit the files under src/: ", &e),
    };

    let mut tools = find_toolchain(&mut vars, &host, &target, &target_env);
    let mut plan_text = String::new();
    let mut objects = None;
    if tries_clang_first(tools.defaulted, &os) {
        let fallback = tools.cxx;
        tools.cxx = with_cache_wrapper(parse_tool("clang++", false), &tools.rustc_wrapper);
        let family = tools.family;
        tools.family = Family::Clang;
        let mut text = plan_header(&tools);
        match compile_units(&tools, &settings, &plan, &src, &out_dir, true, &mut text) {
            Ok(o) => {
                objects = Some(o);
                plan_text = text;
            }
            Err(_) => {
                tools.cxx = fallback;
                tools.family = family;
            }
        }
    }
    let objects = match objects {
        Some(o) => o,
        None => {
            if tools.family == Family::Gnu && settings.level == "z" {
                // Only -Oz tells clang from g++, so only then is the compiler asked.
                if probe_is_clang(&tools, &out_dir) {
                    tools.family = Family::Clang;
                }
            }
            plan_text = plan_header(&tools);
            match compile_units(
                &tools,
                &settings,
                &plan,
                &src,
                &out_dir,
                false,
                &mut plan_text,
            ) {
                Ok(o) => o,
                Err(e) => fail("compiling the C++ core failed:", &e),
            }
        }
    };

    let archive = path(&[&out_dir, &archive_name(tools.family)]);
    let command = archive_command(&tools, &archive, &objects, is_apple(&host));
    plan_text += "archive";
    add_record_fields(&mut plan_text, &command);
    // For a replay of the plan: the compiler's word that is a wrapper, each level's flag.
    if !tools.cxx.wrapper.is_empty() {
        plan_text += "wrapper\t";
        plan_text += &tools.cxx.wrapper;
        plan_text += "\n";
    }
    for level in &["0", "1", "2", "3", "s", "z"] {
        if let Some(flag) = tools.family.level_flag(level) {
            plan_text += "level-flag\t";
            plan_text += level;
            plan_text += "\t";
            plan_text += flag;
            plan_text += "\n";
        }
    }
    run_archive(&command, &archive);
    write_file(&path(&[&out_dir, PLAN_FILE]), &plan_text);

    emit("rustc-link-search=native=", &out_dir);
    emit("rustc-link-lib=static=", LIB_NAME);
    if let Some(name) = first_var(&mut vars, "CXXSTDLIB", &host, &target) {
        // The core needs no C++ runtime (see `Family::core_flags`); a build that adds C++ code
        // of its own through CXXFLAGS names the one it needs.
        let name = trim(&name);
        if !name.is_empty() {
            emit("rustc-link-lib=", name);
        }
    }
    for file in &sources {
        emit("rerun-if-changed=", &(src.clone() + "/" + file));
    }
    for file in &headers {
        emit("rerun-if-changed=", &(src.clone() + "/" + file));
    }
    for name in &vars.read {
        emit("rerun-if-env-changed=", name);
    }
}

// ---- The environment ------------------------------------------------------------------------

/// The environment as the build reads it: cargo's variables (`cargo`), and the user's (`user`),
/// whose names are kept for `rerun-if-env-changed`. A test gives the variables itself.
struct Vars {
    /// `NAME=value` entries standing in for the process's environment.
    given: Option<Vec<String>>,
    /// The user's variables read, in the order first read.
    read: Vec<String>,
}

impl Vars {
    fn from_env() -> Vars {
        Vars {
            given: None,
            read: Vec::new(),
        }
    }

    fn get(&self, name: &str) -> Option<String> {
        let given = match &self.given {
            Some(given) => given,
            None => return env::var(name).ok(),
        };
        for entry in given {
            let bytes = entry.as_bytes();
            if bytes.len() > name.len()
                && bytes[name.len()] == b'='
                && &bytes[..name.len()] == name.as_bytes()
            {
                return Some(String::from(&entry[name.len() + 1..]));
            }
        }
        None
    }

    /// A variable that cargo sets for every build script: cargo reruns the script when it
    /// changes, so it is not tracked.
    fn cargo(&self, name: &str) -> Option<String> {
        self.get(name)
    }

    /// A variable of the user's, tracked with `rerun-if-env-changed`.
    fn user(&mut self, name: &str) -> Option<String> {
        if !is_listed(name, &self.read) {
            self.read.push(String::from(name));
        }
        self.get(name)
    }
}

fn required(vars: &Vars, name: &str) -> String {
    match vars.cargo(name) {
        Some(v) => v,
        None => fail("cargo did not set ", name),
    }
}

/// The names of a per-target variable, the most specific first, as `cc` reads them:
/// `NAME_<target>`, `NAME_<target with _ for ->`, `HOST_NAME` (`TARGET_NAME` when the target is
/// not the host, never for a proc macro), `NAME`.
fn var_names(name: &str, host: &str, target: &str) -> Vec<String> {
    let mut names = Vec::new();
    names.push(String::from(name) + "_" + target);
    names.push(String::from(name) + "_" + &underscored(target));
    names.push(String::from(if host == target { "HOST_" } else { "TARGET_" }) + name);
    names.push(String::from(name));
    names
}

/// A tool variable (`CXX`, `AR`): the first of `var_names` that is set and not blank.
fn tool_var(vars: &mut Vars, name: &str, host: &str, target: &str) -> Option<String> {
    for candidate in &var_names(name, host, target) {
        if let Some(v) = vars.user(candidate) {
            if !trim(&v).is_empty() {
                return Some(v);
            }
        }
    }
    None
}

/// The first of `var_names` that is set, even if empty (`CXXSTDLIB=` links nothing).
fn first_var(vars: &mut Vars, name: &str, host: &str, target: &str) -> Option<String> {
    for candidate in &var_names(name, host, target) {
        if let Some(v) = vars.user(candidate) {
            return Some(v);
        }
    }
    None
}

/// A flags variable (`CXXFLAGS`): the words of every one of `var_names` that is set, the most
/// general first, so that a more specific variable's flags come later and win.
fn flags_var(vars: &mut Vars, name: &str, host: &str, target: &str) -> Vec<String> {
    let names = var_names(name, host, target);
    let mut flags = Vec::new();
    let mut i = names.len();
    while i > 0 {
        i -= 1;
        if let Some(v) = vars.user(&names[i]) {
            add_words(&mut flags, &v);
        }
    }
    flags
}

/// How the profile asks the core to be compiled.
struct Settings {
    /// Cargo's `OPT_LEVEL` as spelled: 0, 1, 2, 3, s or z.
    level: String,
    /// Cargo's `DEBUG`: debug info wanted.
    debug: bool,
    /// The level, debug info and the position-independence default are added; not with
    /// `CRATE_CC_NO_DEFAULTS` set, whose user gives them in `CXXFLAGS`.
    defaults: bool,
    /// Windows DLLs need no position-independent code.
    windows: bool,
    /// How many compilers may run at once (cargo's `NUM_JOBS`).
    jobs: usize,
}

fn read_settings(vars: &mut Vars, os: &str) -> Result<Settings, String> {
    let level = match vars.cargo("OPT_LEVEL") {
        Some(level) => level,
        None => String::from("0"),
    };
    if Family::Gnu.level_flag(&level).is_none() {
        return Err(format!(
            "OPT_LEVEL is `{level}`, not one of 0, 1, 2, 3, s, z"
        ));
    }
    let jobs = match vars.cargo("NUM_JOBS") {
        Some(n) => match decimal(&n) {
            Some(n) if n > 0 => n,
            _ => 1,
        },
        None => 1,
    };
    let debug = match vars.cargo("DEBUG") {
        Some(v) => is_debug(&v),
        None => false,
    };
    Ok(Settings {
        level,
        debug,
        defaults: vars.user("CRATE_CC_NO_DEFAULTS").is_none(),
        windows: os == "windows",
        jobs,
    })
}

/// Cargo's `DEBUG` is `true` or `false`; newer cargo also spells no debug info `0` or `none`.
fn is_debug(value: &str) -> bool {
    !(value == "false" || value == "0" || value == "none")
}

// ---- What is compiled -----------------------------------------------------------------------

/// The plug-in's sources (paths relative to `src/`, in path order) and each one's index in
/// `UNITS`.
struct Plan {
    sources: Vec<String>,
    unit_of: Vec<usize>,
}

/// Every file of `files` (the `.cpp` files under `src/`) but those `tool_only` lists, each in
/// the first unit whose folders hold it. Fails on a `tool_only` entry that names no file, on a
/// source no unit takes and on a unit left empty, so a renamed file cannot slip past.
fn plan_units(
    files: &[String],
    units: &[(&str, &[&str])],
    tool_only: &[&str],
) -> Result<Plan, String> {
    for listed in tool_only {
        if !is_listed(listed, files) {
            return Err(format!(
                "NOT_IN_PLUGIN in build.rs names `{listed}`, which is not a source under src/"
            ));
        }
    }
    let mut plan = Plan {
        sources: Vec::new(),
        unit_of: Vec::new(),
    };
    for file in files {
        if is_listed_str(file, tool_only) {
            continue;
        }
        let mut unit = units.len();
        for u in 0..units.len() {
            if unit == units.len() && in_folders(file, units[u].1) {
                unit = u;
            }
        }
        if unit == units.len() {
            return Err(format!("no unit of UNITS in build.rs takes `{file}`"));
        }
        plan.sources.push(file.clone());
        plan.unit_of.push(unit);
    }
    for u in 0..units.len() {
        let mut used = false;
        for &of in &plan.unit_of {
            used |= of == u;
        }
        if !used {
            return Err(format!(
                "the unit `{}` of UNITS in build.rs has no source",
                units[u].0
            ));
        }
    }
    Ok(plan)
}

fn in_folders(file: &str, folders: &[&str]) -> bool {
    for folder in folders {
        if file.len() >= folder.len() && &file.as_bytes()[..folder.len()] == folder.as_bytes() {
            return true;
        }
    }
    false
}

/// The text of unit `u`: an include of each of its sources, in path order, found through the
/// include path (`-I src`), so that the text does not depend on where the package lies.
fn unit_text(plan: &Plan, u: usize, trial: bool) -> String {
    let mut text = String::new();
    if trial {
        text += CLANG_CHECK;
    }
    for i in 0..plan.sources.len() {
        if plan.unit_of[i] == u {
            text += "#include \"";
            text += &plan.sources[i];
            text += "\"\n";
        }
    }
    text
}

/// The `.cpp` and `.h` files under `src/<dir>` (`dir` empty or ending in `/`), as paths
/// relative to `src`, in path order.
fn collect_files(src: &str, dir: &str, sources: &mut Vec<String>, headers: &mut Vec<String>) {
    let entries = match fs::read_dir((String::from(src) + "/" + dir).as_str()) {
        Ok(entries) => entries,
        Err(e) => fail_io("cannot read the C++ source directory ", src, &e),
    };
    // The names in path order, a directory's with a `/` after it.
    let mut names: Vec<String> = Vec::new();
    for entry in entries {
        let name = match entry {
            Ok(entry) => match (entry.file_name().into_string(), entry.file_type()) {
                (Ok(name), Ok(kind)) if kind.is_dir() => name + "/",
                (Ok(name), Ok(_)) => name,
                _ => continue,
            },
            Err(e) => fail_io("cannot read the C++ source directory ", src, &e),
        };
        // Insertion in path order: a plain loop compiles to less than a generic sort.
        let mut at = names.len();
        while at > 0 && names[at - 1] > name {
            at -= 1;
        }
        names.insert(at, name);
    }
    for name in &names {
        let relative = String::from(dir) + name;
        if relative.ends_with('/') {
            collect_files(src, &relative, sources, headers);
        } else if relative.ends_with(".cpp") {
            sources.push(relative);
        } else if relative.ends_with(".h") {
            headers.push(relative);
        }
    }
}

// ---- Which tools ----------------------------------------------------------------------------

/// The compiler families, each with its own flags.
#[derive(Clone, Copy, PartialEq)]
#[cfg_attr(test, derive(Debug))]
enum Family {
    /// g++ and other drivers that take its flags.
    Gnu,
    /// clang++: g++'s flags, and -Oz.
    Clang,
    /// cl.exe and clang-cl.
    Msvc,
}

impl Family {
    /// A compiler's family by its name: `cl` and `clang-cl` take MSVC's flags, a name with
    /// `clang` in it is clang, any other (`g++`, `c++`) is taken for g++.
    fn of_compiler(program: &str) -> Family {
        let stem = match file_stem(program) {
            Some(stem) => stem,
            None => return Family::Gnu,
        };
        if same_ignoring_case(stem, "cl") || same_ignoring_case(stem, "clang-cl") {
            Family::Msvc
        } else if contains(stem.as_bytes(), b"clang") {
            Family::Clang
        } else {
            Family::Gnu
        }
    }

    /// The name the plan file gives the family.
    fn name(self) -> &'static str {
        match self {
            Family::Gnu => "gnu",
            Family::Clang => "clang",
            Family::Msvc => "msvc",
        }
    }

    /// The flag of one of cargo's opt-levels, as `cc` spells it; g++ has no -Oz.
    fn level_flag(self, level: &str) -> Option<&'static str> {
        match (self, level) {
            (Family::Msvc, "0") => Some("/Od"),
            (Family::Msvc, "1") | (Family::Msvc, "s") | (Family::Msvc, "z") => Some("/O1"),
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

    fn debug_flag(self) -> &'static str {
        match self {
            Family::Msvc => "/Z7",
            _ => "-g",
        }
    }

    /// The defaults besides the level and debug info that `CRATE_CC_NO_DEFAULTS` leaves out:
    /// position-independent code for the plug-in's shared object (not on Windows); cl: the
    /// dynamic C runtime, as Rust links it.
    fn default_flags(self, windows: bool) -> &'static [&'static str] {
        match self {
            Family::Msvc => &["/MD"],
            _ if windows => &[],
            _ => &["-fPIC"],
        }
    }

    /// What the core needs to build and link as the plug-in, after the user's flags: C++20,
    /// neither exceptions nor RTTI (the core uses neither, so its objects need no C++ runtime
    /// library), and only the C ABI's symbols exported. cl: no /EH option makes no unwinding
    /// code and `_HAS_EXCEPTIONS=0` tells its headers; the sources are UTF-8.
    fn core_flags(self) -> &'static [&'static str] {
        match self {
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

    fn include_flag(self) -> &'static str {
        match self {
            Family::Msvc => "/I",
            _ => "-I",
        }
    }

    fn object_suffix(self) -> &'static str {
        match self {
            Family::Msvc => ".obj",
            _ => ".o",
        }
    }
}

/// A program with the words that go before any argument of ours: for `CXX="ccache g++ -m64"`
/// the wrapper is `ccache`, the program `g++` and its words `-m64`.
struct Tool {
    /// A cache or distributor that runs the program, or empty.
    wrapper: String,
    program: String,
    args: Vec<String>,
}

struct Toolchain {
    cxx: Tool,
    family: Family,
    /// The words of the CXXFLAGS variables, after the defaults.
    flags: Vec<String>,
    ar: Tool,
    /// No variable names the compiler (see `tries_clang_first`).
    defaulted: bool,
    rustc_wrapper: String,
}

fn find_toolchain(vars: &mut Vars, host: &str, target: &str, target_env: &str) -> Toolchain {
    let rustc_wrapper = vars.user("RUSTC_WRAPPER").unwrap_or_default();
    let mut found_lib = String::from("lib.exe");
    let mut defaulted = false;
    let cxx = match tool_var(vars, "CXX", host, target) {
        Some(v) => parse_tool(&v, Path::new(trim(&v)).is_file()),
        None if target_env == "msvc" => parse_tool(&find_msvc(&mut found_lib), true),
        None => {
            defaulted = true;
            parse_tool("c++", false)
        }
    };
    let cxx = with_cache_wrapper(cxx, &rustc_wrapper);
    let family = Family::of_compiler(&cxx.program);
    let ar = match tool_var(vars, "AR", host, target) {
        Some(v) => parse_tool(&v, Path::new(trim(&v)).is_file()),
        None if family == Family::Msvc => parse_tool(&found_lib, true),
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

/// Reads a tool variable: the first word is the program, unless it is a known wrapper followed
/// by more words; the rest go before ours. A value that names a file (`is_file`) is taken
/// whole, so that a path with spaces works.
fn parse_tool(value: &str, is_file: bool) -> Tool {
    let value = trim(value);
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
    if words.len() > 1 && is_wrapper(&words[0]) {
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
fn with_cache_wrapper(mut tool: Tool, rustc_wrapper: &str) -> Tool {
    if tool.wrapper.is_empty() && is_one_of(trim(rustc_wrapper), CXX_CACHES) {
        tool.wrapper = String::from(trim(rustc_wrapper));
    }
    tool
}

fn is_wrapper(program: &str) -> bool {
    is_one_of(program, WRAPPERS)
}

/// Whether the file stem of `program` is one of `names`, but for case.
fn is_one_of(program: &str, names: &[&str]) -> bool {
    let stem = match file_stem(program) {
        Some(stem) => stem,
        None => return false,
    };
    for name in names {
        if same_ignoring_case(stem, name) {
            return true;
        }
    }
    false
}

fn file_stem(program: &str) -> Option<&str> {
    Path::new(program).file_stem()?.to_str()
}

/// With no compiler named, a Unix-like host other than macOS tries `clang++` before `c++`:
/// clang 14 compiles the core in about half g++ 12's time, and either's objects need no C++
/// runtime, so they link alike. The trial's units check the compiler themselves (`CLANG_CHECK`),
/// so no extra compiler start is paid; any failure falls back to `c++`. Windows keeps `c++` (a
/// `clang++` there may be one for MSVC's libraries), macOS too (its `clang++` is Apple's, as
/// `c++` is).
fn tries_clang_first(defaulted: bool, os: &str) -> bool {
    defaulted && os != "windows" && os != "macos"
}

/// Asks a GCC-like compiler's preprocessor whether it is clang.
fn probe_is_clang(tools: &Toolchain, out_dir: &str) -> bool {
    let probe = path(&[out_dir, "vantor_probe.cpp"]);
    write_file(&probe, "#ifdef __clang__\nvantor_is_clang\n#endif\n");
    let mut cmd = tool_command(&tools.cxx);
    add_strings(&mut cmd.args, &tools.flags);
    cmd.args.push(String::from("-E"));
    cmd.args.push(probe);
    match command(&cmd).output() {
        Ok(o) => contains(&o.stdout, b"vantor_is_clang"),
        Err(e) => no_compiler(&format!("cannot run `{}`: {e}", shown(&cmd))),
    }
}

fn is_apple(host: &str) -> bool {
    contains(host.as_bytes(), b"-apple-")
}

// ---- The commands ---------------------------------------------------------------------------

/// A command as plain data: the program, its arguments, and `NAME=value` settings of its
/// environment.
struct Cmd {
    program: String,
    args: Vec<String>,
    env: Vec<String>,
}

/// The tool's own words: its wrapper (if any), program and arguments.
fn tool_command(tool: &Tool) -> Cmd {
    let mut cmd = Cmd {
        program: tool.program.clone(),
        args: Vec::new(),
        env: Vec::new(),
    };
    if !tool.wrapper.is_empty() {
        cmd.program = tool.wrapper.clone();
        cmd.args.push(tool.program.clone());
    }
    add_strings(&mut cmd.args, &tool.args);
    cmd
}

/// The compile of one unit, in `cc`'s order: the defaults (level, debug info, position
/// independence), the user's flags, the include path, then what the core needs. A trial
/// (`tries_clang_first`) stops at its first error.
fn compile_command(
    tools: &Toolchain,
    settings: &Settings,
    src: &str,
    unit: &str,
    object: &str,
    trial: bool,
) -> Cmd {
    let family = tools.family;
    let mut cmd = tool_command(&tools.cxx);
    if settings.defaults {
        if let Some(flag) = family.level_flag(&settings.level) {
            cmd.args.push(String::from(flag));
        }
        if settings.debug {
            cmd.args.push(String::from(family.debug_flag()));
        }
        add_strs(&mut cmd.args, family.default_flags(settings.windows));
    }
    add_strings(&mut cmd.args, &tools.flags);
    add_strs(&mut cmd.args, &[family.include_flag(), src]);
    add_strs(&mut cmd.args, family.core_flags());
    if family == Family::Msvc {
        add_strs(&mut cmd.args, &["/c", unit]);
        cmd.args.push(String::from("/Fo") + object);
    } else {
        if trial {
            cmd.args.push(String::from("-Wfatal-errors"));
        }
        add_strs(&mut cmd.args, &["-c", unit, "-o", object]);
    }
    cmd
}

fn archive_name(family: Family) -> String {
    if family == Family::Msvc {
        String::from(LIB_NAME) + ".lib"
    } else {
        String::from("lib") + LIB_NAME + ".a"
    }
}

/// The archive of the objects, deterministic: GNU and LLVM `ar` take `D` (no dates, owners or
/// modes); Apple's `ar` takes none and reads `ZERO_AR_DATE` instead.
fn archive_command(tools: &Toolchain, archive: &str, objects: &[String], apple: bool) -> Cmd {
    let mut cmd = tool_command(&tools.ar);
    if tools.family == Family::Msvc {
        cmd.args.push(String::from("/NOLOGO"));
        cmd.args.push(String::from("/OUT:") + archive);
    } else if apple {
        add_strs(&mut cmd.args, &["crs", archive]);
        cmd.env.push(String::from("ZERO_AR_DATE=1"));
    } else {
        add_strs(&mut cmd.args, &["crsD", archive]);
    }
    add_strings(&mut cmd.args, objects);
    cmd
}

/// The plan file's first records: the family and the compiler's words.
fn plan_header(tools: &Toolchain) -> String {
    let mut text = String::from("family\t");
    text += tools.family.name();
    text += "\ncompiler";
    let cmd = tool_command(&tools.cxx);
    text += "\t";
    text += &cmd.program;
    for arg in &cmd.args {
        text += "\t";
        text += arg;
    }
    text += "\n";
    text
}

/// The plan file's records of unit `u`: its name and level, its sources, its compile.
fn plan_unit(text: &mut String, plan: &Plan, u: usize, level: &str, command: &Cmd) {
    *text += "unit\t";
    *text += UNITS[u].0;
    *text += "\t";
    *text += level;
    *text += "\n";
    for i in 0..plan.sources.len() {
        if plan.unit_of[i] == u {
            *text += "source\t";
            *text += &plan.sources[i];
            *text += "\n";
        }
    }
    *text += "command";
    add_record_fields(text, command);
}

/// `\t`-separated program and arguments, and the line's end.
fn add_record_fields(text: &mut String, cmd: &Cmd) {
    *text += "\t";
    *text += &cmd.program;
    for arg in &cmd.args {
        *text += "\t";
        *text += arg;
    }
    *text += "\n";
}

/// The `cargo:warning` lines of a compile's messages, less cl's echo of the unit's name.
fn warning_lines(messages: &str, unit_name: &str) -> String {
    let mut lines = String::new();
    let bytes = messages.as_bytes();
    let mut begin = 0;
    while begin < bytes.len() {
        let mut end = begin;
        while end < bytes.len() && bytes[end] != b'\n' {
            end += 1;
        }
        let line = trim_end(&messages[begin..end]);
        if !line.is_empty() && line != unit_name {
            lines += "cargo:warning=";
            lines += line;
            lines += "\n";
        }
        begin = end + 1;
    }
    lines
}

// ---- Running them ---------------------------------------------------------------------------

/// Compiles every unit of `UNITS`, as many at once as cargo grants jobs, each compiler's
/// messages kept in `<unit>.log` in `out_dir`; adds each unit's records to `plan_text`. Returns
/// the objects in archive order, or what failed with the compiler's messages. A trial's messages
/// stay to itself if it fails.
fn compile_units(
    tools: &Toolchain,
    settings: &Settings,
    plan: &Plan,
    src: &str,
    out_dir: &str,
    trial: bool,
    plan_text: &mut String,
) -> Result<Vec<String>, String> {
    let mut children: Vec<ManuallyDrop<Child>> = Vec::new();
    let mut logs: Vec<String> = Vec::new();
    let mut objects: Vec<String> = Vec::new();
    let mut failed = String::new();
    let mut waited = 0;
    for u in 0..UNITS.len() {
        let stem = path(&[out_dir, UNITS[u].0]);
        let unit = stem.clone() + ".cpp";
        let object = stem.clone() + tools.family.object_suffix();
        let log = stem + ".log";
        write_file(&unit, &unit_text(plan, u, trial));
        let cmd = compile_command(tools, settings, src, &unit, &object, trial);
        plan_unit(plan_text, plan, u, &settings.level, &cmd);
        let output = match fs::File::create(log.as_str()) {
            Ok(file) => file,
            Err(e) => fail_io("cannot write ", &log, &e),
        };
        let errors = match output.try_clone() {
            Ok(file) => file,
            Err(e) => fail_io("cannot write ", &log, &e),
        };
        let mut command = command(&cmd);
        command
            .stdout(Stdio::from(output))
            .stderr(Stdio::from(errors));
        match command.spawn() {
            Ok(child) => children.push(ManuallyDrop::new(child)),
            Err(e) if trial => return Err(format!("cannot run `{}`: {e}", shown(&cmd))),
            Err(e) => no_compiler(&format!("cannot run `{}`: {e}", shown(&cmd))),
        }
        logs.push(log);
        objects.push(object);
        if children.len() - waited >= settings.jobs {
            wait_for(&mut children[waited], &logs[waited], &mut failed);
            waited += 1;
        }
    }
    while waited < children.len() {
        wait_for(&mut children[waited], &logs[waited], &mut failed);
        waited += 1;
    }
    if !failed.is_empty() {
        return Err(failed);
    }
    for u in 0..UNITS.len() {
        let messages = read_text(&logs[u]);
        print!(
            "{}",
            warning_lines(&messages, &(String::from(UNITS[u].0) + ".cpp"))
        );
    }
    Ok(objects)
}

/// Waits for a compiler; a failure, with its messages, is added to `failed`.
fn wait_for(child: &mut Child, log: &str, failed: &mut String) {
    let outcome = match child.wait() {
        Ok(status) if status.success() => return,
        Ok(status) => format!("{status}"),
        Err(e) => format!("{e}"),
    };
    *failed += "\n";
    *failed += log;
    *failed += " (";
    *failed += &outcome;
    *failed += "):\n";
    *failed += &read_text(log);
}

fn run_archive(cmd: &Cmd, archive: &str) {
    let _ = fs::remove_file(archive);
    match command(cmd).status() {
        Ok(s) if s.success() => {}
        Ok(s) => fail(
            "archiving the C++ core failed: ",
            &format!("`{}`: {s}", shown(cmd)),
        ),
        Err(e) => fail_io("cannot run the archiver ", &shown(cmd), &e),
    }
}

/// The command to run. Commands are never dropped: the script ends soon after, and their drop
/// (a map of environment changes) would be compiled anew by every user.
fn command(cmd: &Cmd) -> ManuallyDrop<Command> {
    let mut command = ManuallyDrop::new(Command::new(cmd.program.as_str()));
    for arg in &cmd.args {
        command.arg(arg.as_str());
    }
    for setting in &cmd.env {
        let mut at = 0;
        while at < setting.len() && setting.as_bytes()[at] != b'=' {
            at += 1;
        }
        if at < setting.len() {
            command.env(&setting[..at], &setting[at + 1..]);
        }
    }
    command
}

/// The command as a shell line, for messages.
fn shown(cmd: &Cmd) -> String {
    let mut line = cmd.program.clone();
    for arg in &cmd.args {
        line += " ";
        line += arg;
    }
    line
}

fn write_file(file: &str, text: &str) {
    if let Err(e) = fs::write(file, text.as_bytes()) {
        fail_io("cannot write ", file, &e);
    }
}

fn read_text(file: &str) -> String {
    match fs::read(file) {
        Ok(bytes) => String::from_utf8_lossy(&bytes).into_owned(),
        Err(_) => String::new(),
    }
}

// ---- Messages -------------------------------------------------------------------------------

/// Prints one `cargo:` instruction.
fn emit(key: &str, value: &str) {
    println!("cargo:{key}{value}");
}

/// Ends the build script with a message that cargo shows (no panic: a backtrace would only
/// hide it).
fn fail(what: &str, detail: &str) -> ! {
    eprintln!("error: {what}{detail}");
    std::process::exit(1)
}

fn fail_io(what: &str, subject: &str, e: &std::io::Error) -> ! {
    fail(what, &format!("{subject}: {e}"))
}

/// Ends the build when no C++ compiler can be run, saying what to install.
fn no_compiler(detail: &str) -> ! {
    eprintln!(
        "error: vantor-macros needs a C++20 compiler to build its core, and none could be run
  ({detail}).
Install one:
  Debian, Ubuntu: apt install g++
  Fedora:         dnf install gcc-c++
  Alpine:         apk add g++
  macOS:          xcode-select --install
  Windows:        Visual Studio Build Tools with \"Desktop development with C++\", or MinGW-w64
or set CXX to the compiler to use, e.g. CXX=clang++ (a wrapper works too: CXX=\"ccache g++\")."
    );
    std::process::exit(1)
}

// ---- MSVC from any shell --------------------------------------------------------------------

/// Finds `cl.exe` for a host without a C++ compiler named: `cl.exe` from PATH. Only a Windows
/// host looks further, so only there is the search compiled; the test of this script compiles
/// it with `--cfg test` to run the search against a stand-in Visual Studio on any host.
#[cfg(not(any(windows, test)))]
fn find_msvc(_lib: &mut String) -> String {
    String::from("cl.exe")
}

/// Finds `cl.exe` and `lib.exe` from any shell: a Developer prompt has
/// `cl.exe` on PATH; elsewhere the newest Visual Studio with the C++ tools is asked of
/// `vswhere.exe`, and the variables its compiler needs (`INCLUDE`, `LIB`: its own folders and
/// the newest Windows SDK's) are set in this process, for the tools it runs. Returns cl.exe's
/// path and sets `lib` to lib.exe's.
#[cfg(any(windows, test))]
fn find_msvc(lib: &mut String) -> String {
    if env::var_os("VCINSTALLDIR").is_some() || on_path("cl.exe") {
        return String::from("cl.exe");
    }
    let arch = match cfg_var("CARGO_CFG_TARGET_ARCH").as_str() {
        "x86_64" => "x64",
        "x86" => "x86",
        "aarch64" => "arm64",
        other => fail("no MSVC tools are known for the architecture ", other),
    };
    let programs = match env::var("ProgramFiles(x86)") {
        Ok(v) => v,
        Err(_) => no_compiler("cl.exe is not on PATH and ProgramFiles(x86) is not set"),
    };
    let vswhere = path(&[
        &programs,
        "Microsoft Visual Studio",
        "Installer",
        "vswhere.exe",
    ]);
    let component = if arch == "arm64" {
        "Microsoft.VisualStudio.Component.VC.Tools.ARM64"
    } else {
        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
    };
    let mut query = ManuallyDrop::new(Command::new(vswhere.as_str()));
    add_args(
        &mut query,
        &[
            "-latest",
            "-products",
            "*",
            "-requires",
            component,
            "-property",
            "installationPath",
            "-utf8",
        ],
    );
    let install = match query.output() {
        Ok(o) if o.status.success() => first_line(&o.stdout),
        _ => String::new(),
    };
    if install.is_empty() {
        no_compiler(
            "cl.exe is not on PATH and vswhere.exe finds no Visual Studio with the C++ tools",
        );
    }
    let version_file = path(&[
        &install,
        "VC",
        "Auxiliary",
        "Build",
        "Microsoft.VCToolsVersion.default.txt",
    ]);
    let version = match fs::read(version_file.as_str()) {
        Ok(text) => first_line(&text),
        Err(e) => fail_io("cannot read ", &version_file, &e),
    };
    let tools = path(&[&install, "VC", "Tools", "MSVC", &version]);
    let bin = path(&[&tools, "bin", &(String::from("Host") + arch), arch]);
    let cl = path(&[&bin, "cl.exe"]);
    if !Path::new(cl.as_str()).is_file() {
        no_compiler(&(String::from("Visual Studio has no ") + &cl));
    }
    *lib = path(&[&bin, "lib.exe"]);

    let kits = windows_kits_root(&programs);
    let sdk = newest_sdk(&kits);
    let include = path(&[&kits, "Include", &sdk]);
    let libs = path(&[&kits, "Lib", &sdk]);
    env::set_var(
        "INCLUDE",
        path(&[&tools, "include"])
            + ";"
            + &path(&[&include, "ucrt"])
            + ";"
            + &path(&[&include, "um"])
            + ";"
            + &path(&[&include, "shared"]),
    );
    env::set_var(
        "LIB",
        path(&[&tools, "lib", arch])
            + ";"
            + &path(&[&libs, "ucrt", arch])
            + ";"
            + &path(&[&libs, "um", arch]),
    );
    cl
}

/// The Windows 10/11 SDK's root: its default folder, else the one the registry names.
#[cfg(any(windows, test))]
fn windows_kits_root(programs: &str) -> String {
    let default = path(&[programs, "Windows Kits", "10"]);
    if Path::new(path(&[&default, "Include"]).as_str()).is_dir() {
        return default;
    }
    let mut query = ManuallyDrop::new(Command::new("reg"));
    add_args(
        &mut query,
        &[
            "query",
            "HKLM\\SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots",
            "/v",
            "KitsRoot10",
            "/reg:32",
        ],
    );
    let text = match query.output() {
        Ok(o) if o.status.success() => String::from_utf8_lossy(&o.stdout).into_owned(),
        _ => String::new(),
    };
    // The value's line reads `    KitsRoot10    REG_SZ    C:\Program Files (x86)\Windows Kits\10\`.
    for line in text.lines() {
        let line = line.trim();
        if !starts_with(line, "KitsRoot10") {
            continue;
        }
        let rest = line["KitsRoot10".len()..].trim_start();
        if starts_with(rest, "REG_SZ") {
            let mut root = rest["REG_SZ".len()..].trim();
            if root.ends_with('\\') || root.ends_with('/') {
                root = &root[..root.len() - 1];
            }
            return String::from(root);
        }
    }
    no_compiler("Visual Studio's compiler was found, but no Windows SDK (Windows Kits\\10)")
}

/// The newest SDK version under `kits/Include` that has the C runtime's and Windows' headers.
#[cfg(any(windows, test))]
fn newest_sdk(kits: &str) -> String {
    let include = path(&[kits, "Include"]);
    let mut newest = String::new();
    if let Ok(entries) = fs::read_dir(include.as_str()) {
        for entry in entries {
            let name = match entry {
                Ok(entry) => match entry.file_name().into_string() {
                    Ok(name) => name,
                    Err(_) => continue,
                },
                Err(_) => continue,
            };
            if starts_with(&name, "10.")
                && Path::new(path(&[&include, &name, "ucrt"]).as_str()).is_dir()
                && Path::new(path(&[&include, &name, "um"]).as_str()).is_dir()
                && (newest.is_empty() || version_newer(&name, &newest))
            {
                newest = name;
            }
        }
    }
    if newest.is_empty() {
        no_compiler(&(String::from("no Windows SDK in ") + &include));
    }
    newest
}

/// True if the dotted version `a` is newer than `b`.
#[cfg(any(windows, test))]
fn version_newer(a: &str, b: &str) -> bool {
    let mut a = a.split('.');
    let mut b = b.split('.');
    loop {
        let (x, y) = match (a.next(), b.next()) {
            (None, _) => return false,
            (Some(_), None) => return true,
            (Some(x), Some(y)) => (x.parse::<u64>().unwrap_or(0), y.parse::<u64>().unwrap_or(0)),
        };
        if x != y {
            return x > y;
        }
    }
}

#[cfg(any(windows, test))]
fn on_path(name: &str) -> bool {
    let dirs = match env::var_os("PATH") {
        Some(dirs) => dirs,
        None => return false,
    };
    for dir in env::split_paths(&dirs) {
        if dir.join(name).is_file() {
            return true;
        }
    }
    false
}

#[cfg(any(windows, test))]
fn cfg_var(name: &str) -> String {
    env::var(name).unwrap_or_default()
}

#[cfg(any(windows, test))]
fn add_args(command: &mut Command, args: &[&str]) {
    for arg in args {
        command.arg(*arg);
    }
}

#[cfg(any(windows, test))]
fn first_line(bytes: &[u8]) -> String {
    let mut end = 0;
    while end < bytes.len() && bytes[end] != b'\n' && bytes[end] != b'\r' {
        end += 1;
    }
    String::from(String::from_utf8_lossy(&bytes[..end]).trim())
}

#[cfg(any(windows, test))]
fn starts_with(text: &str, prefix: &str) -> bool {
    text.len() >= prefix.len() && &text.as_bytes()[..prefix.len()] == prefix.as_bytes()
}

// ---- Text -----------------------------------------------------------------------------------

/// The parts joined with the host's path separator.
fn path(parts: &[&str]) -> String {
    let mut joined = String::new();
    for part in parts {
        if !joined.is_empty() {
            joined.push(MAIN_SEPARATOR);
        }
        joined += part;
    }
    joined
}

/// `text` without the ASCII whitespace at its end.
fn trim_end(text: &str) -> &str {
    let bytes = text.as_bytes();
    let mut end = bytes.len();
    while end > 0 && bytes[end - 1].is_ascii_whitespace() {
        end -= 1;
    }
    &text[..end]
}

/// `text` without the ASCII whitespace at its ends.
fn trim(text: &str) -> &str {
    let bytes = text.as_bytes();
    let mut begin = 0;
    let mut end = bytes.len();
    while begin < end && bytes[begin].is_ascii_whitespace() {
        begin += 1;
    }
    while end > begin && bytes[end - 1].is_ascii_whitespace() {
        end -= 1;
    }
    &text[begin..end]
}

/// Adds the words of `text`, split at ASCII whitespace.
fn add_words(words: &mut Vec<String>, text: &str) {
    let bytes = text.as_bytes();
    let mut at = 0;
    while at < bytes.len() {
        if bytes[at].is_ascii_whitespace() {
            at += 1;
            continue;
        }
        let begin = at;
        while at < bytes.len() && !bytes[at].is_ascii_whitespace() {
            at += 1;
        }
        words.push(String::from(&text[begin..at]));
    }
}

fn add_strs(list: &mut Vec<String>, items: &[&str]) {
    for item in items {
        list.push(String::from(*item));
    }
}

fn add_strings(list: &mut Vec<String>, items: &[String]) {
    for item in items {
        list.push(item.clone());
    }
}

fn is_listed(item: &str, list: &[String]) -> bool {
    for entry in list {
        if entry == item {
            return true;
        }
    }
    false
}

fn is_listed_str(item: &str, list: &[&str]) -> bool {
    for entry in list {
        if *entry == item {
            return true;
        }
    }
    false
}

/// Whether `a` and `b` are the same text but for the case of ASCII letters.
fn same_ignoring_case(a: &str, b: &str) -> bool {
    let (a, b) = (a.as_bytes(), b.as_bytes());
    if a.len() != b.len() {
        return false;
    }
    for i in 0..a.len() {
        if !a[i].eq_ignore_ascii_case(&b[i]) {
            return false;
        }
    }
    true
}

/// `text` with every `-` replaced by `_`.
fn underscored(text: &str) -> String {
    let mut out = String::with_capacity(text.len());
    for c in text.chars() {
        out.push(if c == '-' { '_' } else { c });
    }
    out
}

/// The value of a decimal number of ASCII digits, if it is one and fits.
fn decimal(text: &str) -> Option<usize> {
    if text.is_empty() {
        return None;
    }
    let mut value: usize = 0;
    for &b in text.as_bytes() {
        if !b.is_ascii_digit() {
            return None;
        }
        value = value.checked_mul(10)?.checked_add(usize::from(b - b'0'))?;
    }
    Some(value)
}

fn contains(haystack: &[u8], needle: &[u8]) -> bool {
    let mut at = 0;
    while at + needle.len() <= haystack.len() {
        if &haystack[at..at + needle.len()] == needle {
            return true;
        }
        at += 1;
    }
    false
}

// ---- Tests of the pure functions (scripts/test.sh runs them) --------------------------------

#[cfg(test)]
#[allow(dead_code)]
mod tests {
    use super::*;

    const LINUX: &str = "x86_64-unknown-linux-gnu";

    fn given(entries: &[&str]) -> Vars {
        let mut list = Vec::new();
        add_strs(&mut list, entries);
        Vars {
            given: Some(list),
            read: Vec::new(),
        }
    }

    fn strings(items: &[&str]) -> Vec<String> {
        let mut list = Vec::new();
        add_strs(&mut list, items);
        list
    }

    fn toolchain(cxx: &str, family: Family, flags: &[&str]) -> Toolchain {
        Toolchain {
            cxx: parse_tool(cxx, false),
            family,
            flags: strings(flags),
            ar: parse_tool(
                if family == Family::Msvc {
                    "lib.exe"
                } else {
                    "ar"
                },
                false,
            ),
            defaulted: false,
            rustc_wrapper: String::new(),
        }
    }

    fn settings(level: &str, debug: bool, defaults: bool, windows: bool) -> Settings {
        Settings {
            level: String::from(level),
            debug,
            defaults,
            windows,
            jobs: 1,
        }
    }

    #[test]
    fn tool_variables_take_the_most_specific_one_set_and_not_blank() {
        let u = "x86_64_unknown_linux_gnu";
        // variables | the value taken
        let cases: &[(&[&str], Option<&str>)] = &[
            (&[], None),
            (&["CXX=c++"], Some("c++")),
            (&["CXX=c++", "HOST_CXX=g++"], Some("g++")),
            (
                &["HOST_CXX=g++", "CXX_x86_64_unknown_linux_gnu=clang++"],
                Some("clang++"),
            ),
            (
                &[
                    "CXX_x86_64_unknown_linux_gnu=clang++",
                    "CXX_x86_64-unknown-linux-gnu=g++-12",
                ],
                Some("g++-12"),
            ),
            (&["CXX=c++", "HOST_CXX=  "], Some("c++")),
            (&["CXX=", "TARGET_CXX=g++"], None),
        ];
        for (vars, want) in cases {
            let mut vars = given(vars);
            let got = tool_var(&mut vars, "CXX", LINUX, LINUX);
            assert_eq!(got.as_deref(), *want, "{:?}", vars.given);
            let mut read = strings(&["CXX_x86_64-unknown-linux-gnu"]);
            read.push(String::from("CXX_") + u);
            add_strs(&mut read, &["HOST_CXX", "CXX"]);
            if want.is_none() {
                assert_eq!(vars.read, read);
            }
        }
        // Cross compiling (never for a proc macro): TARGET_CXX, the target's own.
        let mut vars = given(&["HOST_CXX=g++", "TARGET_CXX=cross-g++"]);
        let got = tool_var(&mut vars, "CXX", LINUX, "aarch64-unknown-linux-gnu");
        assert_eq!(got.as_deref(), Some("cross-g++"));
    }

    #[test]
    fn flags_variables_are_joined_from_the_most_general() {
        let cases: &[(&[&str], &[&str])] = &[
            (&[], &[]),
            (&["CXXFLAGS=-a  -b"], &["-a", "-b"]),
            (
                &[
                    "CXXFLAGS_x86_64-unknown-linux-gnu=-d",
                    "CXXFLAGS_x86_64_unknown_linux_gnu=-c",
                    "HOST_CXXFLAGS=-b",
                    "CXXFLAGS=-a",
                    "TARGET_CXXFLAGS=-x",
                ],
                &["-a", "-b", "-c", "-d"],
            ),
            (&["CXXFLAGS=", "HOST_CXXFLAGS= -b "], &["-b"]),
        ];
        for (vars, want) in cases {
            let mut vars = given(vars);
            assert_eq!(
                flags_var(&mut vars, "CXXFLAGS", LINUX, LINUX),
                strings(want)
            );
        }
        let mut vars = given(&["CXXFLAGS=-a", "HOST_CXXFLAGS=-b", "TARGET_CXXFLAGS=-t"]);
        assert_eq!(
            flags_var(&mut vars, "CXXFLAGS", LINUX, "aarch64-unknown-linux-gnu"),
            strings(&["-a", "-t"])
        );
    }

    #[test]
    fn only_the_users_variables_are_tracked() {
        let mut vars = given(&[
            "OPT_LEVEL=2",
            "DEBUG=true",
            "NUM_JOBS=3",
            "CRATE_CC_NO_DEFAULTS=",
        ]);
        let s = read_settings(&mut vars, "linux").unwrap();
        assert_eq!(
            (s.level.as_str(), s.debug, s.jobs, s.defaults),
            ("2", true, 3, false)
        );
        assert_eq!(vars.read, strings(&["CRATE_CC_NO_DEFAULTS"]));
        let mut vars = given(&["OPT_LEVEL=fast"]);
        assert!(read_settings(&mut vars, "linux").is_err());
        for (value, debug) in [
            ("true", true),
            ("false", false),
            ("0", false),
            ("none", false),
            ("2", true),
        ] {
            assert_eq!(is_debug(value), debug, "DEBUG={value}");
        }
    }

    #[test]
    fn levels_and_defaults_of_each_family() {
        // family | OPT_LEVEL | DEBUG | defaults | Windows | the flags before CXXFLAGS
        let cases: &[(Family, &str, bool, bool, bool, &str)] = &[
            (Family::Gnu, "0", false, true, false, "-O0 -fPIC"),
            (Family::Gnu, "3", true, true, false, "-O3 -g -fPIC"),
            (Family::Gnu, "s", false, true, true, "-Os"),
            (Family::Gnu, "z", false, true, false, "-Os -fPIC"),
            (Family::Clang, "z", false, true, false, "-Oz -fPIC"),
            (Family::Clang, "1", true, true, false, "-O1 -g -fPIC"),
            (Family::Clang, "2", true, false, false, ""),
            (Family::Msvc, "0", false, true, true, "/Od /MD"),
            (Family::Msvc, "1", true, true, true, "/O1 /Z7 /MD"),
            (Family::Msvc, "s", false, true, true, "/O1 /MD"),
            (Family::Msvc, "z", false, true, true, "/O1 /MD"),
            (Family::Msvc, "2", false, true, true, "/O2 /MD"),
            (Family::Msvc, "3", false, false, true, ""),
        ];
        for &(family, level, debug, defaults, windows, before) in cases {
            let tools = toolchain("cxx", family, &["-user"]);
            let cmd = compile_command(
                &tools,
                &settings(level, debug, defaults, windows),
                "SRC",
                "U.cpp",
                "U.o",
                false,
            );
            let mut want = String::from("cxx ") + before;
            if !before.is_empty() {
                want += " ";
            }
            want += if family == Family::Msvc {
                "-user /I SRC /nologo /std:c++20 /GR- /D_HAS_EXCEPTIONS=0 /utf-8 /c U.cpp /FoU.o"
            } else {
                "-user -I SRC -std=c++20 -fno-exceptions -fno-rtti -fvisibility=hidden -c U.cpp -o U.o"
            };
            assert_eq!(shown(&cmd), want, "{family:?} {level}");
        }
        let tools = toolchain("sccache clang++ -m64", Family::Clang, &[]);
        let cmd = compile_command(
            &tools,
            &settings("0", false, true, false),
            "S",
            "u",
            "o",
            true,
        );
        assert_eq!(
            shown(&cmd),
            "sccache clang++ -m64 -O0 -fPIC -I S -std=c++20 -fno-exceptions -fno-rtti \
             -fvisibility=hidden -Wfatal-errors -c u -o o"
        );
    }

    #[test]
    fn compilers_and_their_wrappers() {
        // CXX | RUSTC_WRAPPER | wrapper, program, words | family
        let cases: &[(&str, &str, &str, Family)] = &[
            ("g++", "", "| g++ |", Family::Gnu),
            ("  g++  -m64 ", "", "| g++ | -m64", Family::Gnu),
            ("ccache g++", "", "ccache | g++ |", Family::Gnu),
            (
                "sccache c++ -funsigned-char",
                "",
                "sccache | c++ | -funsigned-char",
                Family::Gnu,
            ),
            (
                "/opt/bin/buildcache clang++-14",
                "",
                "/opt/bin/buildcache | clang++-14 |",
                Family::Clang,
            ),
            ("ccache", "", "| ccache |", Family::Gnu),
            ("c++", "sccache", "sccache | c++ |", Family::Gnu),
            (
                "clang++",
                "/usr/bin/sccache",
                "/usr/bin/sccache | clang++ |",
                Family::Clang,
            ),
            (
                "c++",
                "/opt/cachepot.exe",
                "/opt/cachepot.exe | c++ |",
                Family::Gnu,
            ),
            ("c++", "buildcache", "buildcache | c++ |", Family::Gnu),
            ("ccache g++", "sccache", "ccache | g++ |", Family::Gnu),
            ("c++", "clippy-driver", "| c++ |", Family::Gnu),
            ("c++", "ccache", "| c++ |", Family::Gnu),
            ("cl.exe", "", "| cl.exe |", Family::Msvc),
            ("sccache cl", "", "sccache | cl |", Family::Msvc),
            ("clang-cl.exe", "", "| clang-cl.exe |", Family::Msvc),
            (
                "x86_64-w64-mingw32-g++",
                "",
                "| x86_64-w64-mingw32-g++ |",
                Family::Gnu,
            ),
        ];
        for &(cxx, rustc_wrapper, want, family) in cases {
            let tool = with_cache_wrapper(parse_tool(cxx, false), rustc_wrapper);
            let mut args = String::new();
            for arg in &tool.args {
                args += " ";
                args += arg;
            }
            let got = format!(
                "{}{}| {} |{}",
                tool.wrapper,
                if tool.wrapper.is_empty() { "" } else { " " },
                tool.program,
                args
            );
            assert_eq!(got, want, "CXX={cxx:?} RUSTC_WRAPPER={rustc_wrapper:?}");
            assert_eq!(Family::of_compiler(&tool.program), family, "CXX={cxx:?}");
        }
        // A path that names a file is taken whole.
        let tool = parse_tool(" /opt/my tools/g++ ", true);
        assert_eq!(
            (tool.wrapper.as_str(), tool.program.as_str()),
            ("", "/opt/my tools/g++")
        );
        assert!(tool.args.is_empty());
    }

    #[test]
    fn the_default_compiler_tries_clang_first_on_unix_hosts_but_macos() {
        for (defaulted, os, tries) in [
            (true, "linux", true),
            (true, "freebsd", true),
            (true, "macos", false),
            (true, "windows", false),
            (false, "linux", false),
        ] {
            assert_eq!(tries_clang_first(defaulted, os), tries, "{defaulted} {os}");
        }
    }

    #[test]
    fn the_plan_takes_every_source_but_the_tool_only_ones() {
        let files = strings(&[
            "a/one.cpp",
            "a/tool.cpp",
            "b/two.cpp",
            "lib/three.cpp",
            "syntax/four.cpp",
        ]);
        // units | sources of each unit, `|` between units
        let cases: &[(&[(&str, &[&str])], &str)] = &[
            (
                &[("all", &[""])],
                "a/one.cpp b/two.cpp lib/three.cpp syntax/four.cpp",
            ),
            (
                &[("syntax", &["syntax/", "b/"]), ("rest", &[""])],
                "b/two.cpp syntax/four.cpp | a/one.cpp lib/three.cpp",
            ),
        ];
        for (units, want) in cases {
            let plan = plan_units(&files, units, &["a/tool.cpp"]).unwrap();
            let mut got = String::new();
            for u in 0..units.len() {
                if u > 0 {
                    got += " | ";
                }
                let mut first = true;
                for i in 0..plan.sources.len() {
                    if plan.unit_of[i] == u {
                        got += if first { "" } else { " " };
                        got += &plan.sources[i];
                        first = false;
                    }
                }
            }
            assert_eq!(got, *want);
            let text = unit_text(&plan, 0, false);
            assert!(text.starts_with(if units.len() == 1 {
                "#include \"a/one.cpp\"\n"
            } else {
                "#include \"b/two.cpp\"\n"
            }));
            assert!(!text.contains("tool.cpp"));
            assert!(unit_text(&plan, 0, true).starts_with(CLANG_CHECK));
        }
        // What a renamed or removed file, or a unit's folder that holds nothing, fails with.
        let all: &[(&str, &[&str])] = &[("all", &[""])];
        let err = plan_units(&files, all, &["a/tool.cpp", "a/gone.cpp"])
            .err()
            .unwrap();
        assert_eq!(
            err,
            "NOT_IN_PLUGIN in build.rs names `a/gone.cpp`, which is not a source under src/"
        );
        let err = plan_units(&files, &[("x", &["x/"]), ("all", &[""])], &[])
            .err()
            .unwrap();
        assert_eq!(err, "the unit `x` of UNITS in build.rs has no source");
        let err = plan_units(&files, &[("a", &["a/"])], &[]).err().unwrap();
        assert_eq!(err, "no unit of UNITS in build.rs takes `b/two.cpp`");
    }

    #[test]
    fn the_plan_file_and_the_archive() {
        let files = strings(&["a/one.cpp", "syntax/two.cpp"]);
        let plan = plan_units(&files, UNITS, &[]).unwrap();
        let tools = toolchain("sccache clang++", Family::Clang, &[]);
        let mut text = plan_header(&tools);
        let cmd = compile_command(
            &tools,
            &settings("0", false, true, false),
            "S",
            "u.cpp",
            "u.o",
            false,
        );
        for u in 0..UNITS.len() {
            plan_unit(&mut text, &plan, u, "0", &cmd);
        }
        assert!(text.starts_with("family\tclang\ncompiler\tsccache\tclang++\nunit\t"));
        assert!(text.contains("\t0\nsource\ta/one.cpp\n"));
        assert!(text.contains(
            "command\tsccache\tclang++\t-O0\t-fPIC\t-I\tS\t-std=c++20\t-fno-exceptions\t-fno-rtti\t\
             -fvisibility=hidden\t-c\tu.cpp\t-o\tu.o\n"
        ));

        let objects = strings(&["x.o", "y.o"]);
        let cmd = archive_command(&tools, "lib.a", &objects, false);
        assert_eq!(
            (shown(&cmd), cmd.env.len()),
            (String::from("ar crsD lib.a x.o y.o"), 0)
        );
        let cmd = archive_command(&tools, "lib.a", &objects, is_apple("aarch64-apple-darwin"));
        assert_eq!(shown(&cmd), "ar crs lib.a x.o y.o");
        assert_eq!(cmd.env, strings(&["ZERO_AR_DATE=1"]));
        assert!(!is_apple(LINUX));
        let msvc = toolchain("cl.exe", Family::Msvc, &[]);
        let cmd = archive_command(&msvc, "C:\\o\\v.lib", &objects, false);
        assert_eq!(shown(&cmd), "lib.exe /NOLOGO /OUT:C:\\o\\v.lib x.o y.o");
    }

    #[test]
    fn compiler_messages_become_cargo_warnings() {
        let messages = "vantor_core.cpp\nsrc/a.cpp:3:1: warning: unused\n\n   3 | int x;  \n";
        assert_eq!(
            warning_lines(messages, "vantor_core.cpp"),
            "cargo:warning=src/a.cpp:3:1: warning: unused\ncargo:warning=   3 | int x;\n"
        );
        assert_eq!(warning_lines("", "u.cpp"), "");
    }
}
