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
/// Measured with g++ 12 on the whole core as one unit (user CPU s, minimum of 2 runs, load
/// average about 4 on 15 cores), and the instructions of one typical `test` expansion in the
/// core (callgrind, `bench/core`):
///
/// | level | compile s | instructions |
/// |-------|-----------|--------------|
/// | -O0   | 4.25      | (not measured: no inlining at all) |
/// | -Og   | 3.59      | 48.7k        |
/// | -O1   | 5.28      | 35.5k        |
/// | -Os   | 5.71      | 42.7k        |
/// | -O2   | 8.99      | 29.8k        |
const OPT_LEVEL: &str = "-O2";
const LIB_NAME: &str = "vantor_core";

/// The measured compile cost of each source file at `OPT_LEVEL` (ms of user time, one file
/// per compiler run, headers included), used to balance the units. A file missing here counts
/// by its size (a byte costing about `MS_PER_KB` / 1024 ms).
const COSTS: &[(&str, u32)] = &[];
const MS_PER_KB: u64 = 40;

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
    let mut entries = Vec::new();
    for entry in fs::read_dir(dir).expect("read the C++ source directory") {
        entries.push(entry.expect("directory entry").path());
    }
    entries.sort();
    for path in entries {
        if path.is_dir() {
            collect_sources(src, &path, out);
        } else if path.extension().is_some_and(|x| x == "cpp") {
            out.push((cost_of(src, &path), path));
        }
    }
}

fn cost_of(src: &Path, path: &Path) -> u64 {
    let relative = path.strip_prefix(src).unwrap_or(path);
    for (name, cost) in COSTS {
        if relative == Path::new(name) {
            return u64::from(*cost);
        }
    }
    fs::metadata(path).map(|m| m.len()).unwrap_or(0) * MS_PER_KB / 1024
}

/// Splits the files into at most `units` groups of similar total cost (costliest first, each
/// to the cheapest group), each group in path order.
fn group_sources(mut files: Vec<(u64, PathBuf)>, units: usize) -> Vec<Vec<PathBuf>> {
    files.sort_by(|a, b| b.0.cmp(&a.0).then(a.1.cmp(&b.1)));
    let mut totals = vec![0u64; units];
    let mut groups: Vec<Vec<PathBuf>> = vec![Vec::new(); units];
    for (cost, path) in files {
        let mut cheapest = 0;
        for i in 1..units {
            if totals[i] < totals[cheapest] {
                cheapest = i;
            }
        }
        totals[cheapest] += cost;
        groups[cheapest].push(path);
    }
    groups.retain(|g| !g.is_empty());
    for g in &mut groups {
        g.sort();
    }
    groups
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
    for (i, group) in group_sources(files, jobs).into_iter().enumerate() {
        let unit = out_dir.join(format!("vantor_unity_{i}.cpp"));
        let mut text = String::new();
        for file in &group {
            text.push_str("#include \"");
            text.push_str(&file.display().to_string());
            text.push_str("\"\n");
        }
        fs::write(&unit, text).expect("write unity file");
        let object = out_dir.join(format!("vantor_unity_{i}.o"));
        let mut command = Command::new(&cxx);
        command.args([
            "-std=c++20",
            "-fPIC",
            "-fvisibility=hidden",
            OPT_LEVEL,
            "-I",
        ]);
        command.arg(src).args(extra_flags.split_whitespace());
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
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&archive)
        .args(&objects)
        .status();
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
