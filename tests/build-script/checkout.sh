# Sourced by reproducible.sh and sccache.sh: `checkout FOLDER` makes, at FOLDER, a small program
# using the plug-in, as a user's project would, with a copy of the package at $root under it (a
# member of the program's workspace), so that cargo hashes the package's path relative to it.
checkout() { # FOLDER
  mkdir -p "$1/vantor-macros" "$1/src"
  (cd "$root" && cp -r Cargo.toml build.rs build_script bridge src "$1/vantor-macros/")
  # As the published package: no workspace, and no dev-dependency (the stand-in runtime's path).
  sed -i -e '/^\[workspace\]/,$d' -e '/^\[dev-dependencies\]/,/^$/d' "$1/vantor-macros/Cargo.toml"
  cat >"$1/Cargo.toml" <<'TOML'
[package]
name = "user"
version = "0.1.0"
edition = "2021"

[dependencies]
vantor-macros = { path = "vantor-macros" }

[workspace]
TOML
  cat >"$1/src/main.rs" <<'RS'
fn main() {
    let vantor_macros::select_priv_clean_pattern!(answer) = 42;
    println!("{answer}");
}
RS
}
