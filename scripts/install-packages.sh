#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, for every section or for
# the sections named on the command line. Needs root (apt-get) only when something is missing.
set -euo pipefail
list="$(dirname "$0")/packages.txt"

wanted=()
while read -r section packages; do
  section="${section%:}"
  if (($# == 0)) || [[ " $* " == *" $section "* ]]; then
    read -r -a names <<<"$packages"
    wanted+=("${names[@]}")
  fi
done < <(grep -v '^\s*\(#\|$\)' "$list")

for name in "$@"; do
  grep -q "^$name:" "$list" || { echo "no section $name in $list" >&2; exit 2; }
done

missing=()
for pkg in "${wanted[@]}"; do
  [[ " ${missing[*]} " == *" $pkg "* ]] && continue
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
((${#missing[@]})) || exit 0

echo "== installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The package lists of a fresh machine may be missing or old.
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
