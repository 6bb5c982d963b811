#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that this machine lacks, for every section
# or for the sections named on the command line: through apt-get when run as root; otherwise it
# names them and the command that installs them, and fails. VANTOR_SKIP_INSTALL=1 skips it, for
# machines that provide the tools otherwise.
set -euo pipefail
list="$(dirname "$0")/packages.txt"
[ "${VANTOR_SKIP_INSTALL:-0}" = 1 ] && exit 0

for name in "$@"; do
  grep -q "^$name:" "$list" || { echo "no section $name in $list" >&2; exit 2; }
done
wanted=()
while read -r section packages; do
  section="${section%:}"
  if (($# == 0)) || [[ " $* " == *" $section "* ]]; then
    read -r -a names <<<"$packages"
    wanted+=("${names[@]}")
  fi
done < <(grep -v '^\s*\(#\|$\)' "$list")

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-packages: not a Debian system; make sure these (or their equivalents) are installed: ${wanted[*]}" >&2
  exit 0
fi
missing=()
for pkg in "${wanted[@]}"; do
  [[ " ${missing[*]} " == *" $pkg "* ]] && continue
  # `install ok installed` only: a removed package keeps a status entry.
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
((${#missing[@]})) || exit 0

if [ "$(id -u)" != 0 ]; then
  echo "error: the tests need these Debian packages, which are not installed: ${missing[*]}" >&2
  echo "  install them as root:  apt-get install --no-install-recommends ${missing[*]}" >&2
  echo "  or, where they are provided otherwise, rerun with VANTOR_SKIP_INSTALL=1" >&2
  exit 1
fi
echo "== installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The package lists of a fresh machine may be missing or old.
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
