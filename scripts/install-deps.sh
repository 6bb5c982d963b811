#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that this machine lacks (through
# apt-get when run as root; otherwise it names them and the command that installs them, and
# fails), then checks that the Rust toolchain the tests use is on PATH: cargo, rustc and clippy.
# VANTOR_SKIP_INSTALL=1 skips the package step, for machines that provide the tools otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${VANTOR_SKIP_INSTALL:-0}" != 1 ]; then
  mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' scripts/debian-packages.txt)
  if ! command -v dpkg >/dev/null 2>&1; then
    echo "install-deps: not a Debian system; make sure these (or their equivalents) are installed: ${wanted[*]}" >&2
  else
    missing=()
    for pkg in "${wanted[@]}"; do
      # `install ok installed` only: a removed package keeps a status entry.
      status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
      [ "$status" = "install ok installed" ] || missing+=("$pkg")
    done
    if ((${#missing[@]})); then
      if [ "$(id -u)" = 0 ]; then
        echo "== installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}"
      else
        echo "error: the tests need these Debian packages, which are not installed: ${missing[*]}" >&2
        echo "  install them as root:  apt-get install --no-install-recommends ${missing[*]}" >&2
        echo "  or, where they are provided otherwise, rerun with VANTOR_SKIP_INSTALL=1" >&2
        exit 1
      fi
    fi
  fi
fi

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
