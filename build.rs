//! Compiles the C++ core under `src/` into a static archive and links it into the plug-in.
//!
//! Three separate steps. `plan_units` decides what is compiled: the sources grouped into two
//! unity translation units, the hot path optimised and the rest not (see `HOT`), the hot path
//! in two units when clang compiles with three jobs or more (`HOT_SECOND`).
//! `find_toolchain` finds the host's C++ compiler and archiver: a GCC-like driver (g++,
//! clang++), or MSVC's `cl.exe` and `lib.exe`, found from any shell. `compile_units` and
//! `archive` drive them with each family's own flags: the units compile as child processes, as
//! many at once as cargo grants jobs, without exceptions and RTTI, and are archived (the
//! optimised units first). With no compiler named, a Unix-like host other than macOS takes
//! `clang++` when it is clang 14 or newer and compiles the core, else `c++` (`try_clang`). The
//! core so compiled needs no C++ runtime
//! library, only the C library that rustc links anyway, so none is detected or linked
//! (`link_named_runtime`).
//!
//! Every user of the plug-in compiles this script before anything else, in the debug profile,
//! so it is written to keep that compile small: paths are plain strings, every message goes
//! through a few printing functions, every command argument is a `&str`, and no closures,
//! iterator adaptors, tuples or substring searches instantiate generic `std` code for types of
//! its own (each such instantiation is compiled anew by every user); the search for Visual
//! Studio is compiled only on Windows hosts. Measured as cargo compiles it (`rustc --edition=2021
//! build.rs --crate-type bin --emit=dep-info,link -C embed-bitcode=no -C incremental=DIR`, a
//! fresh DIR each time): 0.455 s before these rules, 0.403 s after (one CPU, mean of 6). Then,
//! when it learnt MSVC, CXX wrappers, the runtime's detection and the trial link: 849M -> 1059M
//! instructions of rustc 1.95 (callgrind), 0.37 -> 0.43 s (pinned to one CPU, mean of 36
//! alternating runs, load about 6; an empty `main` 0.08 s). The cost is spread over the code,
//! about 20-60M instructions for each step; no one construct dominates. Then, when it stopped
//! detecting and linking a C++ runtime (no library search, no trial link): 1012M -> 913M
//! instructions (callgrind, rustc 1.95), 0.68 -> 0.63 s of CPU, 0.71 -> 0.66 s of wall time
//! (pinned to one CPU, mean of 66 alternating runs, load about 3; an empty `main` 0.14 s on this
//! machine). Then, when it stopped instantiating std's text searches, number parsing and
//! `ToString` (own loops over ASCII bytes, `format!` for what only std can print) and stopped
//! dropping its `Command`s (whose drop is that of a `BTreeMap` of environment changes, kept in
//! `ManuallyDrop`): 654M -> 539M instructions of rustc 1.95 (`perf stat -e instructions:u`; an
//! empty `main` 122M), 18.6k -> 12.9k lines of LLVM IR, 0.34 -> 0.26 s of CPU and 0.25 -> 0.23 s
//! of wall time (means of 8, three alternating rounds).
//!
//! It compiles with rustc 1.63 (the crate's `rust-version`).

use std::env;
use std::fs;
use std::mem::ManuallyDrop;
use std::path::{Path, MAIN_SEPARATOR};
use std::process::{Child, Command, Stdio};

/// The sources that every macro call runs through for each of its tokens: the wire codec and
/// the C ABI, the token model, the parse cursor, the reading of the item and the expansion with
/// its quoting. They make up the optimised unit; every other source (the attribute arguments and
/// the syntax library behind them, attributes, literals, the lexer, errors, the `select!`
/// helpers) runs rarely or on a few tokens per call and makes up the unoptimised one. So do the
/// front ends and the macro table, which run once per call: unoptimised, they cost rustc's
/// expansion of the expansion benchmark's 200 small functions 0.19M and 0.05M more of its 247M
/// instructions (callgrind), and save the compile 297M and 72M instructions (clang 14). The parts
/// of the parse cursor that the item's reading never runs (its errors, the lookahead of the rules,
/// the steps that only the full grammar takes: `syntax/parse_cold.cpp`) were taken out of
/// `syntax/parse.cpp` for the same reason: the unit of `HOT_SECOND` took 1378M instructions to
/// compile where it had taken 1746M, the cold unit 54M more (clang 14), rustc's expansion
/// 247.15M either way. Then the item reads its function head and signature in place instead of
/// moving them in (1377M -> 1294M, and rustc's expansion 247.12M -> 246.85M), and the messages
/// of a missing keyword and of leftover tokens are built by `syntax/parse_cold.cpp` (-> 1231M).
/// The reading of the body's inner attributes stays (see `parse_leading_inner_attributes`).
const HOT: &[&str] = &[
    "entry/expand.cpp",
    "entry/item_fn.cpp",
    "lib/abi.cpp",
    "lib/wire.cpp",
    "syntax/fn_head.cpp",
    "syntax/parse.cpp",
    "syntax/quote.cpp",
    "tokens/tokens.cpp",
];

/// The `HOT` sources that make up an optimised unit of their own when clang compiles and cargo
/// grants `HOT_SPLIT_JOBS` jobs or more: clang's optimised unit takes twice as long as its
/// unoptimised one, so once both compile at once it alone bounds the wall time. Split in two,
/// the item's reading apart from the rest, each part takes a little over half as long, for 9%
/// more in all: clang 14 (at `HOT_LEVEL`), 1747M and 1940M instructions against 3377M for the
/// whole (0.61 s and 0.67 s against 1.20 s, medians of 5). With two jobs a third unit would only
/// wait for one to come free, so two jobs keep two units. Rustc's expansion of the expansion
/// benchmark's 200 small functions took 246.95M instructions either way (callgrind). Later, with
/// less in the hot sources (see `HOT`): 1833M and 1377M against 2907M; then 1783M and 1231M
/// against 2765M. Moving one more source
/// into this unit to even the two out cost the expansion: `syntax/quote.cpp` +0.16M instructions,
/// `tokens/tokens.cpp` +0.21M, `entry/expand.cpp` +1.1M; `lib/abi.cpp` cost it nothing, but the
/// two parts 42M more in all (1581M and 1669M) to shorten the longest unit from 1833M to the
/// cold one's 1723M, and the cold build's CPU time is the closer of its aims, so none was moved.
/// g++ keeps two units: its unoptimised unit takes longer than its optimised one (g++ 12: 4412M
/// against 3441M instructions), so the split would shorten nothing and add work (1901M and 1822M
/// for the two parts); measured with it, the cold build with CXX=g++ gained no wall time at -j4
/// and -j8 and spent 0.1 s more CPU than the revision before (`bench/cold-build/run.sh`).
const HOT_SECOND: &[&str] = &[
    "entry/item_fn.cpp",
    "syntax/fn_head.cpp",
    "syntax/parse.cpp",
];
const HOT_SPLIT_JOBS: usize = 3;

/// The levels of the two units. Every user pays the compile; every macro call pays the run.
///
/// The whole core as one unit, g++ 12 (user+sys s, the lowest of 3 runs, load average about
/// 5 on 15 cores) and the instructions per macro call in the core
/// (`bench/cold-build/run-cost/run.sh`: a typical 3-statement `test`, and `test` with two
/// options, two attributes and a return type), with the cold sources' code unoptimised:
///
/// | g++ 12 | compile s | typical | dearest |
/// |--------|-----------|---------|---------|
/// | -O0    | 1.52      | 91.3k   | 372k    |
/// | -Og    | 1.94      | 38.8k   | 154k    |
/// | -Os    | 2.59      | 37.9k   | 147k    |
/// | -O1    | 2.80      | 36.5k   | 142k    |
/// | -O2    | 3.66      | 32.2k   | 126k    |
///
/// -Og inlines nothing that is not forced, so its 6% more instructions in the core (which
/// leaves out the wire codec) became 11.5k more per expanded function in the whole plug-in
/// under rustc (callgrind over 200 small functions: 10.3M against 8.0M), and the expansion as
/// a whole 1.065 times the least-work macro where it had been 1.049. Forcing the small helpers
/// inline (always_inline) cost 0.4 s of compile, `flatten` on the codec's loops 7 s. Split by
/// level instead, the hot sources at -O1 compiled in 1.50-1.56 s and the rest at -O0 in
/// 0.95-1.19 s (the unit at -O1 the longest at -j2 and more), against 2.6-3.0 s for the whole
/// core as one unit at -O1 with the same code unoptimised.
///
/// Three of g++'s -O1 passes cost the hot unit 0.2 s of its 1.5 s and gain it almost nothing:
/// points-to analysis, dominator optimisations and loop header copying. Without them
/// (`-fno-tree-pta -fno-tree-dominator-opts -fno-tree-ch`, flags of every g++ since 4.x) the
/// hot unit compiled in 1.30 s against 1.52 s (lowest of 3), for 29.7k against 31.1k
/// instructions per typical call in the core; rustc expanding 200 functions took 247.3M against
/// 247.4M instructions with small bodies and 4511.7M against 4498.7M (0.3% more) with the
/// 150-statement ones (callgrind).
///
/// Four more passes cost the hot unit 9% of its compile for nothing this code measures:
/// constant propagation, RTL dead-store elimination, if-conversion and block reordering
/// (`-fno-tree-ccp -fno-dse -fno-if-conversion -fno-reorder-blocks`, also of every g++ since
/// 4.x). g++ 12 compiling the hot unit: 5198M against 5733M instructions (perf stat, user
/// space); per call in the core (`bench/cold-build/run-cost/run.sh`) 29.8k against 29.7k for a
/// typical `test`, 110.8k against 111.1k with options and a return type, 123.5k against 124.0k
/// for `main` with a `crate` path. Of the other -O1 passes, measured one at a time, those that
/// saved more than 1% of the compile cost instructions per call (forward propagation: 5% of the
/// compile for 3% more per typical call); on top of these four, leaving out bit-CCP, pure-const,
/// copy propagation or sinking saved under 1% each. `-fno-ipa-modref` saves 1% with no cost,
/// but g++ 10 does not know it.
///
/// g++ inlines a function declared inline (every member defined in its class) up to a size
/// limit. Lowered from g++ 12's default to 16 (`--param max-inline-insns-single=16`, a
/// parameter of every g++ since 3.x), the hot unit, compiled without exceptions, took 4009M
/// against 4661M instructions (14% less) and its object 67 KB against 78 KB of text, for 29.3k
/// against 29.6k instructions per typical call in the core and 106k against 114k with options
/// and a return type: the small helpers are still inlined, the large bodies that were copied
/// into every caller are called instead. Rustc expanding the 200 small functions of the
/// expansion benchmark (callgrind) took 247.33M against 247.51M instructions with the limit at
/// 16, 247.28M at 20, 247.39M at 30 and 247.61M at 12 (3646M to compile at 10, 3763M at 14).
///
/// With that limit, three more passes (copy propagation, code sinking and the pure/const
/// analysis: `-fno-tree-copy-prop -fno-tree-sink -fno-ipa-pure-const`, of every g++ since 4.2)
/// cost the hot unit 3% of its compile (3825M against 3718M) for 29.38k against 29.35k
/// instructions per typical call; rustc's whole expansion took 247.33M instructions either way.
///
/// clang's -O1 inlines far more than g++'s: the whole core at -O1 compiled in 3.18 s, at -O1
/// -fno-inline-functions in 1.86 s (clang 14, lowest of 3), for 32.2k and 38.8k instructions
/// per typical call (-O0: 1.02 s, 86.6k). Its hot unit compiles in 7420M instructions at -O1 and
/// 3185M with -fno-inline-functions, which inlines only what is forced; but then rustc's
/// expansion of the expansion benchmark's 200 small functions took 254.5M instructions, 1.080
/// times the least-work macro's, against 246.4M at -O1 (callgrind). Its inliner's threshold
/// (`-mllvm -inline-threshold`, 225 by default) measured at 0, 25, 50, 75, 100 and 150: at 50,
/// 4545M to compile and 247.13M to expand; at 25, 4334M and 247.48M; at 75, 4737M and 247.37M;
/// at 0, 4013M and 248.85M; at 100, 6175M and 246.68M. Then without the machine instruction
/// scheduler (`-mllvm -enable-misched=false`): 4418M and 247.22M. Then, with the front ends and
/// the macro table unoptimised (see `HOT`), the threshold of functions declared inline (every
/// member defined in its class; `-mllvm -inlinehint-threshold`, 325 by default) lowered to the
/// other's: 3377M and 247.16M against 3988M and 246.96M (at 100: 3696M and 246.55M; at 75:
/// 3548M and 246.99M; 25 for the other and 50 for these: 3171M and 247.61M). These options have
/// been in LLVM for over ten years. (Fast instruction selection, `-mllvm -fast-isel`, saved
/// another 12% of the compile for 249.14M.)
///
/// clang compiles the unoptimised unit in 1686M instructions where g++ 12 takes 4206M (0.41-0.44
/// s against 0.90-1.02 s), and the optimised one at its level in about as many as g++ at g++'s
/// (see `try_clang`).
const HOT_LEVEL: Opt = Opt::Light;
const COLD_LEVEL: Opt = Opt::None;
const LIB_NAME: &str = "vantor_core";

/// Sources that the plug-in never calls, left out of its build: the token printer, the full
/// signature grammar with its generics and where clauses (the plug-in reads the signature of
/// the item, which the compiler has already parsed, as token ranges) and quoting from templates
/// read at run time (the plug-in's are read while compiling); they serve the tools and tests.
const NOT_IN_PLUGIN: &[&str] = &[
    "syntax/generics.cpp",
    "syntax/quote_text.cpp",
    "syntax/signature.cpp",
    "tokens/printer.cpp",
];

#[allow(dead_code)]
fn main() {
    let root = match env::var("CARGO_MANIFEST_DIR") {
        Ok(v) => v,
        Err(_) => fail("cargo did not set ", "CARGO_MANIFEST_DIR"),
    };
    build_core(Path::new((root + "/src").as_str()));
    emit("rerun-if-changed=", "build.rs");
}

pub fn build_core(src: &Path) {
    let src = match src.to_str() {
        Some(s) => s,
        None => fail("the C++ source path is not UTF-8: ", &src.to_string_lossy()),
    };
    let out_dir = required_var("OUT_DIR");
    let target = Target {
        host: required_var("HOST"),
        os: cfg_var("CARGO_CFG_TARGET_OS"),
        env: cfg_var("CARGO_CFG_TARGET_ENV"),
    };
    let jobs = match env_var("NUM_JOBS") {
        Some(n) => match decimal(&n) {
            Some(n) if n > 0 => n,
            _ => 1,
        },
        None => 1,
    };
    emit("rerun-if-changed=", src);

    let mut tools = find_toolchain(&target);
    let objects = match try_clang(&mut tools, &target, src, &out_dir, jobs) {
        Some(objects) => objects,
        None => {
            if tools.family == Family::Gnu {
                probe_compiler(&mut tools, &write_probe(&out_dir));
            }
            let units = plan_units(src, tools.clang && jobs >= HOT_SPLIT_JOBS);
            match compile_units(&tools, &target, src, &out_dir, &units, jobs, false) {
                Ok(objects) => objects,
                Err(failed) => fail("compiling the C++ core failed:", &failed),
            }
        }
    };
    archive(&tools, &out_dir, &objects);
    emit("rustc-link-search=native=", &out_dir);
    emit("rustc-link-lib=static=", LIB_NAME);
    link_named_runtime(&target.host);
}

// ---- What is compiled ------------------------------------------------------------------------

/// An optimisation level, spelled for each compiler family by `opt_flag`.
#[derive(Clone, Copy)]
enum Opt {
    None,
    Light,
}

/// The translation units to compile: unit `u` includes, in path order, every `files[i]` (a
/// path relative to `src/`) whose `unit_of[i]` is `u`, and compiles at the level `opt[u]`.
struct Units {
    files: Vec<String>,
    unit_of: Vec<usize>,
    opt: Vec<Opt>,
}

/// The units of the core: `src/**.cpp` less `NOT_IN_PLUGIN`, the `HOT` sources at `HOT_LEVEL`
/// (first in the archive, so that where units hold copies of an inline function the linker
/// keeps an optimised one), the others in the last unit at `COLD_LEVEL`. With `split` the
/// `HOT_SECOND` sources make up a second optimised unit.
fn plan_units(src: &str, split: bool) -> Units {
    let mut files = Vec::new();
    collect_sources(src, "", &mut files);
    if files.is_empty() {
        fail("no C++ sources under ", src);
    }
    let cold = if split { 2 } else { 1 };
    let mut unit_of = Vec::new();
    for file in &files {
        unit_of.push(if !is_listed(file, HOT) {
            cold
        } else if split && is_listed(file, HOT_SECOND) {
            1
        } else {
            0
        });
    }
    let mut opt = Vec::new();
    opt.push(HOT_LEVEL);
    if split {
        opt.push(HOT_LEVEL);
    }
    opt.push(COLD_LEVEL);
    Units {
        files,
        unit_of,
        opt,
    }
}

/// The `.cpp` files under `src/<dir>` (`dir` empty or ending in `/`), as paths relative to
/// `src`, in path order.
fn collect_sources(src: &str, dir: &str, out: &mut Vec<String>) {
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
            collect_sources(src, &relative, out);
        } else if relative.ends_with(".cpp") && !is_left_out(&relative) {
            out.push(relative);
        }
    }
}

fn is_left_out(relative: &str) -> bool {
    is_listed(relative, NOT_IN_PLUGIN)
}

fn is_listed(relative: &str, list: &[&str]) -> bool {
    for name in list {
        if relative == *name {
            return true;
        }
    }
    false
}

// ---- Which tools --------------------------------------------------------------------------

/// The host, as cargo describes it (a proc-macro and its build script are built for the host,
/// so cargo's target is the host).
struct Target {
    host: String,
    os: String,
    env: String,
}

/// A program with the words that go before any argument of ours: for `CXX="ccache g++ -m64"`
/// the program is `ccache` and the words are `g++ -m64`.
struct Tool {
    program: String,
    words: Vec<String>,
    /// The tool as the user wrote it, for messages.
    shown: String,
}

#[derive(Clone, Copy, PartialEq)]
enum Family {
    /// g++, clang++ and drivers that take their flags.
    Gnu,
    /// cl.exe and clang-cl.
    Msvc,
}

struct Toolchain {
    cxx: Tool,
    family: Family,
    /// The words of `CXXFLAGS`, passed after ours.
    flags: Vec<String>,
    ar: Tool,
    /// What the GCC-like compiler's preprocessor says it is (`probe_compiler`).
    clang: bool,
    /// No variable names the compiler, so `cxx` is the default `c++` (see `try_clang`).
    defaulted: bool,
}

/// Compiler wrappers: the next word of the variable is the compiler they run.
const WRAPPERS: &[&str] = &[
    "ccache",
    "sccache",
    "distcc",
    "icecc",
    "cachepot",
    "buildcache",
];

fn find_toolchain(target: &Target) -> Toolchain {
    let mut found_lib = String::from("lib.exe");
    let mut defaulted = false;
    let cxx = match host_tool_var("CXX", &target.host) {
        Some(v) => parse_tool(&v),
        None if target.env == "msvc" => {
            let cl = find_msvc(&mut found_lib);
            parse_tool(&cl)
        }
        None => {
            defaulted = true;
            parse_tool("c++")
        }
    };
    // The compiler's own word: after a wrapper, the first of the words.
    let compiler = if cxx.words.is_empty() || !is_wrapper(&cxx.program) {
        cxx.program.as_str()
    } else {
        cxx.words[0].as_str()
    };
    let family = match file_stem(compiler) {
        Some(stem) if same_ignoring_case(stem, "cl") || same_ignoring_case(stem, "clang-cl") => {
            Family::Msvc
        }
        _ => Family::Gnu,
    };
    let ar = match host_tool_var("AR", &target.host) {
        Some(v) => parse_tool(&v),
        None if family == Family::Msvc => parse_tool(&found_lib),
        None => parse_tool("ar"),
    };
    let mut flags = Vec::new();
    if let Some(v) = host_tool_var("CXXFLAGS", &target.host) {
        flags = words(&v);
    }
    Toolchain {
        cxx,
        family,
        flags,
        ar,
        clang: false,
        defaulted,
    }
}

/// Reads a tool variable: the first word is the program, unless it is a known wrapper followed
/// by more words; the rest are the words passed before ours. A value that names an existing
/// file is taken whole, so that a path with spaces works.
fn parse_tool(value: &str) -> Tool {
    let value = trim(value);
    let mut tool = Tool {
        program: String::from(value),
        words: Vec::new(),
        shown: String::from(value),
    };
    if Path::new(value).is_file() {
        return tool;
    }
    tool.words = words(value);
    if !tool.words.is_empty() {
        tool.program = tool.words.remove(0);
    }
    tool
}

fn is_wrapper(program: &str) -> bool {
    let stem = match file_stem(program) {
        Some(stem) => stem,
        None => return false,
    };
    for wrapper in WRAPPERS {
        if same_ignoring_case(stem, wrapper) {
            return true;
        }
    }
    false
}

fn file_stem(program: &str) -> Option<&str> {
    Path::new(program).file_stem()?.to_str()
}

fn add_args(command: &mut Command, args: &[&str]) {
    for arg in args {
        command.arg(*arg);
    }
}

/// A command running `tool` with its words. Commands are never dropped: the script ends soon
/// after, and their drop would be compiled anew by every user (see the top of this file).
fn command(tool: &Tool) -> ManuallyDrop<Command> {
    let mut command = ManuallyDrop::new(Command::new(tool.program.as_str()));
    for word in &tool.words {
        command.arg(word.as_str());
    }
    command
}

// ---- MSVC from any shell ------------------------------------------------------------------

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

/// The words of `text`, split at ASCII whitespace.
fn words(text: &str) -> Vec<String> {
    let bytes = text.as_bytes();
    let mut words = Vec::new();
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
    words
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

// ---- Compiling and archiving --------------------------------------------------------------

/// The flags of a level for the toolchain.
fn opt_flags(tools: &Toolchain, opt: Opt) -> &'static [&'static str] {
    match (tools.family, opt) {
        (Family::Gnu, Opt::None) => &["-O0"],
        // clang's -O1 inlines as much as g++'s -O2; with lower inlining thresholds and without
        // the machine scheduler it compiles for a fraction of that (see `HOT_LEVEL`).
        (Family::Gnu, Opt::Light) if tools.clang => &[
            "-O1",
            "-mllvm",
            "-inline-threshold=50",
            "-mllvm",
            "-inlinehint-threshold=50",
            "-mllvm",
            "-enable-misched=false",
        ],
        // g++'s -O1 without three passes that cost its compile much and gain this code almost
        // nothing (see `HOT_LEVEL`).
        (Family::Gnu, Opt::Light) => &[
            "-O1",
            "-fno-tree-pta",
            "-fno-tree-dominator-opts",
            "-fno-tree-ch",
            "-fno-tree-ccp",
            "-fno-dse",
            "-fno-if-conversion",
            "-fno-reorder-blocks",
            "-fno-tree-copy-prop",
            "-fno-tree-sink",
            "-fno-ipa-pure-const",
            "--param",
            "max-inline-insns-single=16",
        ],
        (Family::Msvc, Opt::None) => &["/Od"],
        // cl has no level between none and its size-minded /O1.
        (Family::Msvc, Opt::Light) => &["/O1"],
    }
}

/// Compiles every non-empty unit, all at once; returns the object files, or what failed. A
/// `trial` compile (`try_clang`) checks its compiler with `CLANG_CHECK`, stops at the first
/// error and keeps the compiler's messages to itself.
fn compile_units(
    tools: &Toolchain,
    target: &Target,
    src: &str,
    out_dir: &str,
    units: &Units,
    jobs: usize,
    trial: bool,
) -> Result<Vec<String>, String> {
    let msvc = tools.family == Family::Msvc;
    // One child compiler per unit, as many at once as cargo grants jobs; the compiler's own
    // messages go to this script's stderr, which cargo shows when the build fails.
    let mut failed = String::new();
    let mut waited = 0;
    let mut children: Vec<ManuallyDrop<Child>> = Vec::new();
    let mut unit_files: Vec<String> = Vec::new();
    let mut objects: Vec<String> = Vec::new();
    for u in 0..units.opt.len() {
        // Each unit includes its files in path order.
        let mut text = String::new();
        let mut empty = true;
        if trial {
            text += CLANG_CHECK;
        }
        for i in 0..units.files.len() {
            if units.unit_of[i] == u {
                text += "#include \"";
                text += src;
                text += "/";
                text += &units.files[i];
                text += "\"\n";
                empty = false;
            }
        }
        if empty {
            continue;
        }
        let stem = path(&[out_dir, &format!("vantor_unity_{u}")]);
        let unit = stem.clone() + ".cpp";
        let object = stem + if msvc { ".obj" } else { ".o" };
        if let Err(e) = fs::write(unit.as_str(), text.as_bytes()) {
            fail_io("cannot write ", &unit, &e);
        }
        let mut command = command(&tools.cxx);
        let opt = opt_flags(tools, units.opt[u]);
        // The core throws nothing and asks no object its type, so it is compiled without
        // exceptions and RTTI: its objects then need no C++ runtime (see `link_named_runtime`).
        if msvc {
            // /GR- leaves out RTTI; without an /EH option cl makes no code to unwind for C++
            // exceptions, and `_HAS_EXCEPTIONS=0` tells its standard headers that they are off.
            // Rust links the dynamic C runtime (/MD), never the debug one; the sources are UTF-8.
            add_args(
                &mut command,
                &[
                    "/nologo",
                    "/std:c++20",
                    "/GR-",
                    "/D_HAS_EXCEPTIONS=0",
                    "/MD",
                    "/utf-8",
                ],
            );
            add_args(&mut command, opt);
            add_args(&mut command, &["/I", src]);
        } else {
            add_args(
                &mut command,
                &["-std=c++20", "-fno-exceptions", "-fno-rtti"],
            );
            // Windows DLLs need no position-independent code, so -fPIC is left out there.
            if target.os != "windows" {
                command.arg("-fPIC");
            }
            command.arg("-fvisibility=hidden");
            add_args(&mut command, opt);
            add_args(&mut command, &["-I", src]);
            if trial {
                command.arg("-Wfatal-errors").stderr(Stdio::null());
            }
        }
        for flag in &tools.flags {
            command.arg(flag.as_str());
        }
        if msvc {
            command
                .arg("/c")
                .arg(unit.as_str())
                .arg((String::from("/Fo") + &object).as_str());
        } else {
            add_args(&mut command, &["-c", &unit, "-o", &object]);
        }
        match command.spawn() {
            Ok(child) => children.push(ManuallyDrop::new(child)),
            Err(e) if trial => {
                failed = format!("cannot run `{}`: {e}", tools.cxx.shown);
                break;
            }
            Err(e) => no_compiler(&format!("cannot run `{}`: {e}", tools.cxx.shown)),
        }
        unit_files.push(unit);
        objects.push(object);
        if children.len() - waited >= jobs {
            wait_for(
                &tools.cxx.shown,
                &unit_files[waited],
                &mut children[waited],
                &mut failed,
            );
            waited += 1;
        }
    }
    for i in waited..children.len() {
        wait_for(
            &tools.cxx.shown,
            &unit_files[i],
            &mut children[i],
            &mut failed,
        );
    }
    if !failed.is_empty() {
        return Err(failed);
    }
    Ok(objects)
}

/// Waits for a child compiler; the failure, if any, is added to `failed`.
fn wait_for(cxx: &str, unit: &str, child: &mut Child, failed: &mut String) {
    let outcome = match child.wait() {
        Ok(status) if status.success() => return,
        Ok(status) => format!("{status}"),
        Err(e) => format!("{e}"),
    };
    *failed += "\n";
    *failed += cxx;
    *failed += " failed on ";
    *failed += unit;
    *failed += " (";
    *failed += &outcome;
    *failed += ")";
}

/// Archives the objects under the name the linker looks for.
fn archive(tools: &Toolchain, out_dir: &str, objects: &[String]) {
    let msvc = tools.family == Family::Msvc;
    let archive = if msvc {
        path(&[out_dir, &(String::from(LIB_NAME) + ".lib")])
    } else {
        path(&[out_dir, &(String::from("lib") + LIB_NAME + ".a")])
    };
    let _ = fs::remove_file(archive.as_str());
    let mut archiver = command(&tools.ar);
    if msvc {
        archiver
            .arg("/NOLOGO")
            .arg((String::from("/OUT:") + &archive).as_str());
    } else {
        archiver.arg("crs").arg(archive.as_str());
    }
    for object in objects {
        archiver.arg(object.as_str());
    }
    match archiver.status() {
        Ok(s) if s.success() => {}
        Ok(s) => fail(
            "archiving the C++ core failed: ",
            &format!("{}: {s}", tools.ar.shown),
        ),
        Err(e) => fail_io("cannot run the archiver ", &tools.ar.shown, &e),
    }
}

// ---- The C++ runtime ------------------------------------------------------------------------

/// Links the C++ runtime library that `CXXSTDLIB` names, if it names one; unset or empty, none.
/// The core needs none: compiled without exceptions and RTTI, and using of the C++ library only
/// what its headers define, its objects call nothing but the C library (`malloc`, `memcpy`,
/// `__tls_get_addr` ...), which rustc links into every plug-in. So nothing is detected or linked
/// by default, which also spares every build a trial link and the runtime's static link into
/// the plug-in. The variable serves a build that adds C++ code of its own (through `CXXFLAGS`)
/// which does need a runtime; its value is linked as named, on every host.
fn link_named_runtime(host: &str) {
    if let Some(name) = host_var_or_empty("CXXSTDLIB", host) {
        let name = trim(&name);
        if !name.is_empty() {
            emit("rustc-link-lib=", name);
        }
    }
}

/// Writes the file that `probe_compiler` preprocesses: it says which compiler reads it.
fn write_probe(out_dir: &str) -> String {
    let probe = path(&[out_dir, "vantor_probe.cpp"]);
    let text = "#ifdef __clang__\nvantor_is_clang\n#endif\n";
    if let Err(e) = fs::write(probe.as_str(), text.as_bytes()) {
        fail_io("cannot write ", &probe, &e);
    }
    probe
}

/// Asks a GCC-like compiler's preprocessor whether it is clang, whose levels differ from g++'s
/// (see `opt_flags`).
fn probe_compiler(tools: &mut Toolchain, probe: &str) {
    let mut command = command(&tools.cxx);
    for flag in &tools.flags {
        command.arg(flag.as_str());
    }
    match command.arg("-E").arg(probe).output() {
        Ok(o) => tools.clang = contains(&o.stdout, b"vantor_is_clang"),
        Err(e) => no_compiler(&format!("cannot run `{}`: {e}", tools.cxx.shown)),
    }
}

/// What a trial compile with `clang++` (`try_clang`) starts each unit with: any compiler but
/// clang 14 or newer, or Apple's, stops at it.
const CLANG_CHECK: &str = "#if !defined(__clang__) || __clang_major__ < 14 || \
                           defined(__apple_build_version__)\n\
                           #error \"not clang 14 or newer\"\n#endif\n";

/// With no compiler named, a Unix-like host other than macOS compiles the core with `clang++`
/// rather than `c++` when it is clang 14 or newer and compiles the units with `CXXFLAGS`: the
/// core needs no C++ runtime, so either compiler's objects link alike, and clang compiles it for
/// a third less: 5.13G against 7.85G instructions for the two units, each at its compiler's
/// levels (the fastest of 5 alternating runs, one unit after the other: 1.23 s against 1.76 s);
/// the whole cold build of a program using the plug-in, 6.95G against 9.65G (see `HOT_LEVEL`).
/// Nothing asks the compiler first: the units check it themselves (`CLANG_CHECK`), and if
/// `clang++` cannot be run or any unit fails, the core is compiled again with `c++`. A probe
/// beforehand cost every build one more start of clang (47M instructions, 35 ms of CPU). Windows
/// hosts keep `c++`, as a `clang++` there may be one for MSVC's libraries; on macOS `clang++` is
/// Apple's, as `c++` is. Returns the objects if `clang++` compiled them; else `tools` is as it
/// was.
fn try_clang(
    tools: &mut Toolchain,
    target: &Target,
    src: &str,
    out_dir: &str,
    jobs: usize,
) -> Option<Vec<String>> {
    if !tools.defaulted || target.os == "windows" || target.os == "macos" {
        return None;
    }
    let default = std::mem::replace(&mut tools.cxx, parse_tool("clang++"));
    tools.clang = true;
    let units = plan_units(src, jobs >= HOT_SPLIT_JOBS);
    match compile_units(tools, target, src, out_dir, &units, jobs, true) {
        Ok(objects) => Some(objects),
        Err(_) => {
            tools.cxx = default;
            tools.clang = false;
            None
        }
    }
}

// ---- Variables and messages -----------------------------------------------------------------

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

fn env_var(name: &str) -> Option<String> {
    emit("rerun-if-env-changed=", name);
    match env::var(name) {
        Ok(v) if !v.is_empty() => Some(v),
        _ => None,
    }
}

fn required_var(name: &str) -> String {
    match env::var(name) {
        Ok(v) => v,
        Err(_) => fail("cargo did not set ", name),
    }
}

fn cfg_var(name: &str) -> String {
    env::var(name).unwrap_or_default()
}

/// A tool variable looked up as build scripts conventionally do: `NAME_<host>` (also with `-`
/// replaced by `_`), then `HOST_NAME`, then `NAME`; an empty one counts as unset.
fn host_tool_var(name: &str, host: &str) -> Option<String> {
    match host_var_or_empty(name, host) {
        Some(v) if !trim(&v).is_empty() => Some(v),
        _ => None,
    }
}

/// As `host_tool_var`, but the first variable set is taken even if empty.
fn host_var_or_empty(name: &str, host: &str) -> Option<String> {
    let with_host = String::from(name) + "_" + host;
    let candidates: &[&str] = &[
        &with_host,
        &underscored(&with_host),
        &(String::from("HOST_") + name),
        name,
    ];
    for candidate in candidates {
        emit("rerun-if-env-changed=", candidate);
        if let Ok(v) = env::var(*candidate) {
            return Some(v);
        }
    }
    None
}
