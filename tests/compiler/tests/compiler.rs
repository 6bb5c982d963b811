//! Compiler tests: every case under `tests/compiler/cases/<dir>` compiled with the real rustc.

use std::path::PathBuf;
use std::sync::OnceLock;
use vantor_compiler_tests::harness::Harness;

fn harness() -> &'static Harness {
    static HARNESS: OnceLock<Harness> = OnceLock::new();
    HARNESS.get_or_init(|| {
        let workspace = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../..");
        let workspace = workspace.canonicalize().expect("workspace root");
        let work = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("vantor-compiler");
        Harness::build(env!("CARGO"), &workspace, &work)
    })
}

fn run_dir(dir: &str) {
    let h = harness();
    let cases = h.cases_in(dir);
    assert!(
        !cases.is_empty(),
        "no cases under tests/compiler/cases/{dir}"
    );
    let failures = h.run_all(&cases);
    assert!(
        failures.is_empty(),
        "{} of {} cases in {dir} failed:\n\n{}",
        failures.len(),
        cases.len(),
        failures.join("\n")
    );
}

#[test]
fn fail_attributes() {
    run_dir("fail");
}

#[test]
fn roundtrip() {
    run_dir("roundtrip");
}

#[test]
fn select() {
    run_dir("select");
}

#[test]
fn robustness() {
    run_dir("robustness");
}

#[test]
fn entry_attributes() {
    run_dir("entry");
}
