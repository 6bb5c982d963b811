//! Builds the same C++ core as the plug-in, from the workspace root's `src/`.

#[path = "../../build.rs"]
mod core_build;

fn main() {
    let here =
        std::path::PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    core_build::build_core(&here.join("../../src"));
    println!("cargo:rerun-if-changed=../../build.rs");
}
