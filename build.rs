//! Compiles the C++ core under `src/` into the static archive `vantor_core` and links it into the
//! plug-in, reading the environment as the `cc` crate does (README, "The build's environment").
//!
//! One module per job, under `build_script/`: `vars` reads the environment, `plan` puts the sources
//! into units and writes the plan file, `tools` finds the compiler and the archiver, `commands`
//! builds each command as plain data, `run` runs them, and `windows` finds MSVC from any shell.
//! The script compiles with rustc 1.63 (the crate's `rust-version`).

use std::path::Path;

#[path = "build_script/commands.rs"]
mod commands;
#[path = "build_script/plan.rs"]
mod plan;
#[path = "build_script/run.rs"]
mod run;
// tests/build-script/run.sh compiles with `--cfg test` but without `--test`, for the search
// for Visual Studio: then the module's helpers are left unused.
#[cfg(test)]
#[allow(dead_code, unused_imports)]
#[path = "tests/build-script/unit.rs"]
mod tests;
#[path = "build_script/tools.rs"]
mod tools;
#[path = "build_script/vars.rs"]
mod vars;
#[cfg(any(windows, test))]
#[path = "build_script/windows.rs"]
mod windows;

#[allow(dead_code)]
fn main() {
    let root = vars::required(&vars::Vars::from_env(), "CARGO_MANIFEST_DIR");
    build_core(&Path::new(&root).join("src"));
    run::emit("rerun-if-changed=", "build.rs");
    run::emit("rerun-if-changed=", "build_script");
}

/// Builds the core from `src` and links it; the test-only proc macro of the workspace builds
/// the same core through it.
pub fn build_core(src: &Path) {
    let src = match src.to_str() {
        Some(s) => s,
        None => run::fail("the C++ source path is not UTF-8: ", &src.to_string_lossy()),
    };
    let mut vars = vars::Vars::from_env();
    let build = match vars::read_build(&mut vars) {
        Ok(build) => build,
        Err(e) => run::fail("", &e),
    };
    let files = plan::collect_files(src);
    if let Err(e) = plan::check_units(&files.sources, plan::UNITS) {
        run::fail("the build's plan does not fit the files under src/: ", &e);
    }

    let mut tools = tools::find_toolchain(&mut vars, &build);
    let mut plan_text = String::new();
    let objects = run::compile_core(&mut tools, &build, &files.sources, src, &mut plan_text);
    run::archive(&tools, &build, &objects, &mut plan_text);
    run::write_file(&run::path(&[&build.out_dir, plan::PLAN_FILE]), &plan_text);

    run::emit("rustc-link-search=native=", &build.out_dir);
    run::emit("rustc-link-lib=static=", commands::LIB_NAME);
    if let Some(name) = vars::first_var(&mut vars, "CXXSTDLIB", &build.host, &build.target) {
        // The core needs no C++ runtime (see `Family::core_flags`); a build that adds C++ code
        // of its own through CXXFLAGS names the one it needs.
        let name = name.trim();
        if !name.is_empty() {
            run::emit("rustc-link-lib=", name);
        }
    }
    emit_reruns(src, &files.sources);
    emit_reruns(src, &files.headers);
    for name in &vars.read {
        run::emit("rerun-if-env-changed=", name);
    }
}

/// A rerun line for each of `files` (paths relative to `src`).
fn emit_reruns(src: &str, files: &[String]) {
    for file in files {
        run::emit("rerun-if-changed=", &(String::from(src) + "/" + file));
    }
}
