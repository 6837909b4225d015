#!/usr/bin/env bash
# Installs the Debian packages that scripts/packages.txt lists for a
# command and are missing: `example` (what building and running the example
# needs) or `test` (everything, the default). As root on a machine with
# apt-get it installs them; otherwise it prints the command to run and
# fails. It also checks that cargo is on PATH.
#
# usage: scripts/setup.sh [example|test]
set -euo pipefail
cd "$(dirname "$0")/.."
want=${1:-test}
missing=()
while read -r package needed_by _; do
  case "$package" in ''|'#'*) continue ;; esac
  if [ "$want" = example ] && [ "$needed_by" != example ]; then continue; fi
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done < scripts/packages.txt
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "setup: missing Debian packages; install them with" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
if ! command -v cargo >/dev/null 2>&1; then
  echo "setup: cargo is not on PATH: install Rust (rustup, or Debian's cargo rustc rustfmt)" >&2
  exit 1
fi
