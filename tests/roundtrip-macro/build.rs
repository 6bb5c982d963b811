//! Builds the same C++ core as the plug-in, from the workspace root's `src/`, with the test
//! hooks of its C ABI that this crate's macros call (`VANTOR_TEST_HOOKS`).

#[path = "../../build.rs"]
mod core_build;

fn main() {
    let here =
        std::path::PathBuf::from(std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    add_cxxflag("-DVANTOR_TEST_HOOKS");
    core_build::build_core(&here.join("../../src"));
    println!("cargo:rerun-if-changed=../../build.rs");
    println!("cargo:rerun-if-changed=../../build_script");
}

/// Adds `flag` to the C++ flags that the core's build reads, in this process only: to the most
/// specific of `CXXFLAGS_<host>`, `HOST_CXXFLAGS` and `CXXFLAGS` that is set, else to
/// `CXXFLAGS`. GCC-like compilers and cl.exe both take `-D`.
fn add_cxxflag(flag: &str) {
    let host = std::env::var("HOST").expect("HOST");
    let names = [
        format!("CXXFLAGS_{host}"),
        format!("CXXFLAGS_{}", host.replace('-', "_")),
        String::from("HOST_CXXFLAGS"),
        String::from("CXXFLAGS"),
    ];
    let name = names
        .iter()
        .find(|name| std::env::var_os(name.as_str()).is_some())
        .unwrap_or(&names[3]);
    let value = std::env::var(name.as_str()).unwrap_or_default();
    std::env::set_var(name.as_str(), format!("{value} {flag}").trim());
}
