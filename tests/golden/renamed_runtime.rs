// vantor-expand: --runtime my-rt --runtime other_rt
// The runtime under other names: a `use ... as` and an `extern crate ... as` anywhere in the
// file (a rename of a rename too, whatever the order), and the dependencies renamed in
// Cargo.toml that `--runtime` names (`my-rt` spelled `my_rt` in code). A path that starts with
// none of these names, or a rename to `_`, is left alone.
mod inner {
    use rt as again;

    #[again::test]
    async fn through_a_rename_of_a_rename() {}
}

extern crate vantor as rt;

#[rt::main(flavor = "current_thread")]
async fn main() {}

#[my_rt::test(crate = "my_rt")]
async fn renamed_in_cargo_toml() {}

#[::other_rt::test(crate = "::other_rt")]
async fn renamed_too() {}

fn select_through_a_rename() {
    let rt::select_priv_clean_pattern!(ref x) = 1;
}

use vantor as _;

#[unknown::test]
async fn not_the_runtime() {}
