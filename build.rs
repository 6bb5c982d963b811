//! Compiles the C++ core under `src/` into a static archive and links it into the plug-in.
//!
//! The sources are grouped into a few unity translation units (as many as the jobs cargo
//! grants), compiled in parallel with the host C++ compiler, archived, and linked together
//! with the C++ runtime library.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

/// The optimisation level of the core: one place to tune it.
const OPT_LEVEL: &str = "-O2";
const LIB_NAME: &str = "vantor_core";

#[allow(dead_code)]
fn main() {
    let root = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    build_core(&root.join("src"));
    println!("cargo:rerun-if-changed=build.rs");
}

fn env_var(name: &str) -> Option<String> {
    println!("cargo:rerun-if-env-changed={name}");
    env::var(name).ok().filter(|v| !v.is_empty())
}

/// A tool variable looked up as build scripts conventionally do: `NAME_<host>` (also with `-`
/// replaced by `_`), then `HOST_NAME`, then `NAME`.
fn host_tool_var(name: &str, host: &str) -> Option<String> {
    env_var(&format!("{name}_{host}"))
        .or_else(|| env_var(&format!("{name}_{}", host.replace('-', "_"))))
        .or_else(|| env_var(&format!("HOST_{name}")))
        .or_else(|| env_var(name))
}

fn collect_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<PathBuf> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {e}", dir.display()))
        .map(|e| e.expect("directory entry").path())
        .collect();
    entries.sort();
    for path in entries {
        if path.is_dir() {
            collect_sources(&path, out);
        } else if path.extension().is_some_and(|x| x == "cpp") {
            out.push(path);
        }
    }
}

/// Splits the files into `units` groups of similar total size (largest first, each to the
/// lightest group), keeping each group in path order.
fn group_sources(files: Vec<PathBuf>, units: usize) -> Vec<Vec<PathBuf>> {
    let mut sized: Vec<(u64, PathBuf)> = files
        .into_iter()
        .map(|p| (fs::metadata(&p).map(|m| m.len()).unwrap_or(0), p))
        .collect();
    sized.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(&b.1)));
    let mut groups: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); units];
    for (size, path) in sized {
        let lightest = groups
            .iter_mut()
            .min_by_key(|g| g.0)
            .expect("at least one group");
        lightest.0 += size;
        lightest.1.push(path);
    }
    groups
        .into_iter()
        .filter(|g| !g.1.is_empty())
        .map(|mut g| {
            g.1.sort();
            g.1
        })
        .collect()
}

/// True if `cxx` is clang (its version banner says so).
fn is_clang(cxx: &str) -> bool {
    Command::new(cxx)
        .arg("--version")
        .output()
        .map(|o| String::from_utf8_lossy(&o.stdout).contains("clang"))
        .unwrap_or(false)
}

pub fn build_core(src: &Path) {
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let host = env::var("HOST").expect("HOST");
    let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let cxx = host_tool_var("CXX", &host).unwrap_or_else(|| "c++".to_string());
    let ar = host_tool_var("AR", &host).unwrap_or_else(|| "ar".to_string());
    let extra_flags: Vec<String> = host_tool_var("CXXFLAGS", &host)
        .map(|f| f.split_whitespace().map(str::to_string).collect())
        .unwrap_or_default();
    let jobs: usize = env_var("NUM_JOBS")
        .and_then(|n| n.parse().ok())
        .unwrap_or(1)
        .max(1);
    println!("cargo:rerun-if-changed={}", src.display());

    let mut files = Vec::new();
    collect_sources(src, &mut files);
    assert!(!files.is_empty(), "no C++ sources under {}", src.display());
    let groups = group_sources(files, jobs);

    let mut objects = Vec::new();
    let mut units = Vec::new();
    for (i, group) in groups.iter().enumerate() {
        let unit = out_dir.join(format!("vantor_unity_{i}.cpp"));
        let mut text = String::new();
        for file in group {
            text.push_str(&format!("#include \"{}\"\n", file.display()));
        }
        fs::write(&unit, text).expect("write unity file");
        let object = out_dir.join(format!("vantor_unity_{i}.o"));
        units.push((unit, object.clone()));
        objects.push(object);
    }

    let failures: Vec<String> = std::thread::scope(|scope| {
        let handles: Vec<_> = units
            .iter()
            .map(|(unit, object)| {
                let (cxx, extra_flags) = (&cxx, &extra_flags);
                scope.spawn(move || {
                    let output = Command::new(cxx)
                        .args(["-std=c++20", "-fPIC", "-fvisibility=hidden", OPT_LEVEL])
                        .arg("-I")
                        .arg(src)
                        .args(extra_flags)
                        .arg("-c")
                        .arg(unit)
                        .arg("-o")
                        .arg(object)
                        .output();
                    match output {
                        Ok(o) if o.status.success() => None,
                        Ok(o) => Some(format!(
                            "{cxx} failed on {} ({}):\n{}{}",
                            unit.display(),
                            o.status,
                            String::from_utf8_lossy(&o.stdout),
                            String::from_utf8_lossy(&o.stderr)
                        )),
                        Err(e) => Some(format!("cannot run the C++ compiler `{cxx}`: {e}")),
                    }
                })
            })
            .collect();
        handles
            .into_iter()
            .filter_map(|h| h.join().expect("compiler thread"))
            .collect()
    });
    if !failures.is_empty() {
        for f in &failures {
            eprintln!("{f}");
        }
        panic!("compiling the C++ core failed:\n{}", failures.join("\n"));
    }

    let archive = out_dir.join(format!("lib{LIB_NAME}.a"));
    let _ = fs::remove_file(&archive);
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&archive)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| panic!("cannot run `{ar}`: {e}"));
    assert!(status.success(), "`{ar} crs` failed: {status}");

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIB_NAME}");
    let cxx_runtime = if target_os == "macos" && is_clang(&cxx) {
        "c++"
    } else {
        "stdc++"
    };
    println!("cargo:rustc-link-lib={cxx_runtime}");
}
