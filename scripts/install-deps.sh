#!/usr/bin/env bash
# Installs the Debian packages of every section of scripts/packages.txt that this machine lacks
# (scripts/install-packages.sh: through apt-get when run as root; otherwise it names them and
# fails), then checks that the Rust toolchain the tests use is on PATH: cargo, rustc and clippy.
# VANTOR_SKIP_INSTALL=1 skips the package step, for machines that provide the tools otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh

if ! command -v cargo >/dev/null 2>&1 && [ -x "$HOME/.cargo/bin/cargo" ]; then
  echo "error: cargo is in $HOME/.cargo/bin, which is not on PATH: run  export PATH=\"\$HOME/.cargo/bin:\$PATH\"" >&2
  exit 1
fi
for tool in cargo rustc; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "error: \`$tool\` not found. The Rust toolchain (cargo and rustc) must be installed and on PATH." >&2
    exit 1
  fi
done
if ! cargo clippy --version >/dev/null 2>&1; then
  echo "error: \`cargo clippy\` not found: the tests lint the example with it (with rustup: rustup component add clippy)." >&2
  exit 1
fi
