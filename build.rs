//! Compiles the C++ core under `src/` into a static archive and links it into the plug-in.
//!
//! The sources are grouped into as many unity translation units as the jobs cargo grants,
//! balanced by their measured compile cost; the units compile as parallel child processes of
//! the host C++ compiler, are archived, and linked together with the C++ runtime library.
//!
//! Every user of the plug-in compiles this script before anything else, so it is kept small:
//! no threads, closures or generic helpers of its own, only plain loops over `std`.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command};

/// The optimisation level of the core: one place to tune it.
///
/// Every user pays the compile; every macro call pays the run. Measured with g++ 12 on the
/// whole core as one unit (user CPU s, the lower of 2 runs, load average about 13 on 15
/// cores), and the instructions of one `test` expansion in the core (callgrind over
/// `bench/core`'s BM_Expand: a typical 3-statement function, and the 150-statement body):
///
/// | level | compile s | typical | large body |
/// |-------|-----------|---------|------------|
/// | -O0   | 3.80      | 256k    |            |
/// | -Og   | 4.40      | 51.2k   | 267k       |
/// | -O1   | 6.50      | 38.3k   | 243k       |
/// | -Os   | 6.66      | 46.3k   | 248k       |
/// | -O2   | 9.22      | 32.4k   | 185k       |
///
/// -O1 costs 2.7 s less to build than -O2 for 18% more instructions per typical expansion
/// (about 4 µs, under the 5 µs aim); -Og and -Os build little faster and run 20-35% slower;
/// -O0 runs nearly 7 times slower. Cold `cargo build` of a program using the plug-in (fastest
/// of 3-4 runs, load 1-5): -O1 5.6 s at -j1 and 3.7 s at -j2, where -O2 took 9.9 s and 6.6 s
/// before the core was made lighter; the one-unit build then took 8.7 s at -O2.
const OPT_LEVEL: &str = "-O1";
const LIB_NAME: &str = "vantor_core";

/// The compile cost of each source file at `OPT_LEVEL`, used to balance the units: ms of user
/// time compiling the file alone, less 300 ms for the headers that a unit parses once. A file
/// missing here counts by its size, at the table's average of `MS_PER_KB` per 1024 bytes.
const COSTS: &[(&str, u64)] = &[
    ("diagnostics/error.cpp", 240),
    ("entry/args.cpp", 920),
    ("entry/config.cpp", 490),
    ("entry/expand.cpp", 390),
    ("entry/front_ends.cpp", 740),
    ("entry/item_fn.cpp", 880),
    ("entry/lower_case.cpp", 170),
    ("entry/unicode_lower.cpp", 30),
    ("lib/abi.cpp", 250),
    ("lib/macros.cpp", 250),
    ("lib/wire.cpp", 370),
    ("select/clean_pattern.cpp", 270),
    ("select/output_enum.cpp", 210),
    ("syntax/attr.cpp", 730),
    ("syntax/expr.cpp", 890),
    ("syntax/literal.cpp", 600),
    ("syntax/parse.cpp", 510),
    ("syntax/pat.cpp", 640),
    ("syntax/path.cpp", 410),
    ("syntax/quote.cpp", 170),
    ("syntax/signature.cpp", 740),
    ("syntax/type.cpp", 400),
    ("syntax/visibility.cpp", 90),
    ("tokens/lexer.cpp", 600),
    ("tokens/tokens.cpp", 150),
];
const MS_PER_KB: u64 = 48;

/// Sources that the plug-in never calls (the token printer serves the tools and the tests),
/// left out of its build.
const NOT_IN_PLUGIN: &[&str] = &["tokens/printer.cpp"];

#[allow(dead_code)]
fn main() {
    let root = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    build_core(&root.join("src"));
    println!("cargo:rerun-if-changed=build.rs");
}

fn env_var(name: &str) -> Option<String> {
    println!("cargo:rerun-if-env-changed={name}");
    match env::var(name) {
        Ok(v) if !v.is_empty() => Some(v),
        _ => None,
    }
}

/// A tool variable looked up as build scripts conventionally do: `NAME_<host>` (also with `-`
/// replaced by `_`), then `HOST_NAME`, then `NAME`.
fn host_tool_var(name: &str, host: &str) -> Option<String> {
    let candidates = [
        format!("{name}_{host}"),
        format!("{name}_{}", host.replace('-', "_")),
        format!("HOST_{name}"),
        name.to_string(),
    ];
    for candidate in &candidates {
        if let Some(v) = env_var(candidate) {
            return Some(v);
        }
    }
    None
}

/// The `.cpp` files under `dir` with their compile cost, in path order.
fn collect_sources(src: &Path, dir: &Path, out: &mut Vec<(u64, PathBuf)>) {
    let mut entries: Vec<PathBuf> = Vec::new();
    for entry in fs::read_dir(dir).expect("read the C++ source directory") {
        // Insertion in path order: a plain loop compiles to less than a generic sort.
        let path = entry.expect("directory entry").path();
        let mut at = entries.len();
        while at > 0 && entries[at - 1] > path {
            at -= 1;
        }
        entries.insert(at, path);
    }
    for path in entries {
        if path.is_dir() {
            collect_sources(src, &path, out);
        } else if path.extension().is_some_and(|x| x == "cpp") {
            let relative = path.strip_prefix(src).unwrap_or(&path).to_path_buf();
            if !is_left_out(&relative) {
                out.push((cost_of(&relative, &path), path));
            }
        }
    }
}

fn is_left_out(relative: &Path) -> bool {
    for name in NOT_IN_PLUGIN {
        if relative == Path::new(name) {
            return true;
        }
    }
    false
}

fn cost_of(relative: &Path, path: &Path) -> u64 {
    for (name, cost) in COSTS {
        if relative == Path::new(name) {
            return *cost;
        }
    }
    fs::metadata(path).map(|m| m.len()).unwrap_or(0) * MS_PER_KB / 1024
}

/// Assigns each file to one of `units` groups of similar total cost (costliest first, each
/// to the cheapest group; ties go to the earlier file and the lower group).
fn group_sources(files: &[(u64, PathBuf)], units: usize) -> Vec<usize> {
    let unassigned = usize::MAX;
    let mut group_of = vec![unassigned; files.len()];
    let mut totals = vec![0u64; units];
    for _ in 0..files.len() {
        let mut costliest = unassigned;
        for (i, file) in files.iter().enumerate() {
            if group_of[i] == unassigned && (costliest == unassigned || file.0 > files[costliest].0)
            {
                costliest = i;
            }
        }
        let mut cheapest = 0;
        for g in 1..units {
            if totals[g] < totals[cheapest] {
                cheapest = g;
            }
        }
        group_of[costliest] = cheapest;
        totals[cheapest] += files[costliest].0;
    }
    group_of
}

/// True if `cxx` is clang (its version banner says so).
fn is_clang(cxx: &str) -> bool {
    match Command::new(cxx).arg("--version").output() {
        Ok(o) => String::from_utf8_lossy(&o.stdout).contains("clang"),
        Err(_) => false,
    }
}

pub fn build_core(src: &Path) {
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let host = env::var("HOST").expect("HOST");
    let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let cxx = host_tool_var("CXX", &host).unwrap_or_else(|| "c++".to_string());
    let ar = host_tool_var("AR", &host).unwrap_or_else(|| "ar".to_string());
    let extra_flags = host_tool_var("CXXFLAGS", &host).unwrap_or_default();
    let jobs = match env_var("NUM_JOBS").map(|n| n.parse::<usize>()) {
        Some(Ok(n)) if n > 0 => n,
        _ => 1,
    };
    println!("cargo:rerun-if-changed={}", src.display());

    let mut files = Vec::new();
    collect_sources(src, src, &mut files);
    assert!(!files.is_empty(), "no C++ sources under {}", src.display());

    // One child compiler per unit, all running at once; the compiler's own messages go to
    // this script's stderr, which cargo shows when the build fails.
    let mut children: Vec<(PathBuf, Child)> = Vec::new();
    let mut objects = Vec::new();
    let group_of = group_sources(&files, jobs);
    for group in 0..jobs {
        // Each unit includes its files in path order.
        let mut text = String::new();
        for (i, (_, file)) in files.iter().enumerate() {
            if group_of[i] == group {
                text.push_str("#include \"");
                text.push_str(&file.display().to_string());
                text.push_str("\"\n");
            }
        }
        if text.is_empty() {
            continue;
        }
        let unit = out_dir.join(format!("vantor_unity_{group}.cpp"));
        fs::write(&unit, text).expect("write unity file");
        let object = out_dir.join(format!("vantor_unity_{group}.o"));
        let mut command = Command::new(&cxx);
        for flag in [
            "-std=c++20",
            "-fPIC",
            "-fvisibility=hidden",
            OPT_LEVEL,
            "-I",
        ] {
            command.arg(flag);
        }
        command.arg(src);
        for flag in extra_flags.split_whitespace() {
            command.arg(flag);
        }
        command.arg("-c").arg(&unit).arg("-o").arg(&object);
        match command.spawn() {
            Ok(child) => children.push((unit, child)),
            Err(e) => panic!("cannot run the C++ compiler `{cxx}`: {e}"),
        }
        objects.push(object);
    }
    let mut failed = Vec::new();
    for (unit, mut child) in children {
        match child.wait() {
            Ok(status) if status.success() => {}
            Ok(status) => failed.push(format!("{cxx} failed on {} ({status})", unit.display())),
            Err(e) => failed.push(format!("waiting for {cxx} on {}: {e}", unit.display())),
        }
    }
    assert!(
        failed.is_empty(),
        "compiling the C++ core failed:\n{}",
        failed.join("\n")
    );

    let archive = out_dir.join(format!("lib{LIB_NAME}.a"));
    let _ = fs::remove_file(&archive);
    let mut archiver = Command::new(&ar);
    archiver.arg("crs").arg(&archive);
    for object in &objects {
        archiver.arg(object);
    }
    let status = archiver.status();
    match status {
        Ok(s) if s.success() => {}
        Ok(s) => panic!("`{ar} crs` failed: {s}"),
        Err(e) => panic!("cannot run `{ar}`: {e}"),
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIB_NAME}");
    let cxx_runtime = if target_os == "macos" && is_clang(&cxx) {
        "c++"
    } else {
        "stdc++"
    };
    println!("cargo:rustc-link-lib={cxx_runtime}");
}
