#!/usr/bin/env bash
# Packages the published crates (the macro crate and its glue), unpacks them
# into a temporary directory registry with nothing of the repository beside
# it, and builds and runs the application of tests/package against them,
# offline: what a registry, `cargo vendor` or a rebuilt `.crate` gives a
# user. Also checks that a malformed pattern fails with the path compiler's
# message. Prints the package contents and the `.crate` sizes.
#
# usage: scripts/check-package.sh   (CXX and the other build variables pass through)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The glue first: the macro crate's package resolves it from a registry.
crates=(velmor_web_codegen_host velmor_web_codegen)

# A directory registry that holds what the packages need from crates.io
# (cc, jobserver, libc: from Debian's crate directory, or from the registry
# source cargo has already downloaded when built online) and, once packaged,
# the crates themselves. Packaging and the application resolve from it
# alone, through a cargo home of their own.
mkdir -p "$work/registry" "$work/home"
for dep in cc jobserver libc; do
  found=""
  for dir in /usr/share/cargo/registry "${CARGO_HOME:-$HOME/.cargo}"/registry/src/*; do
    candidate=$(ls -d "$dir/$dep"-[0-9]* 2>/dev/null | sort -V | tail -n 1)
    if [ -n "$candidate" ] && [ -f "$candidate/.cargo-checksum.json" ]; then found=$candidate; break; fi
  done
  if [ -z "$found" ]; then
    echo "error: the crate $dep is not on this machine (Debian: librust-${dep}-dev)" >&2
    exit 1
  fi
  cp -r "$found" "$work/registry/"
done
cat > "$work/home/config.toml" <<TOML
[source.crates-io]
replace-with = "packaged"
[source.packaged]
directory = "$work/registry"
[net]
offline = true
TOML

for crate in "${crates[@]}"; do
  # Verifying builds each package from its own contents (and fails if a build
  # writes outside OUT_DIR).
  CARGO_HOME="$work/home" cargo package -p "$crate" --offline --allow-dirty --quiet --target-dir "$work/target"
  file=$(ls "$work/target/package/$crate"-[0-9]*.crate)
  printf '%-28s %7d bytes, %3d files\n' "$(basename "$file")" "$(stat -c %s "$file")" \
    "$(tar -tzf "$file" | grep -vc '/$')"
  tar -xzf "$file" -C "$work/registry"
  dir="$work/registry/$(basename "$file" .crate)"
  printf '{"files":{},"package":"%s"}' "$(sha256sum "$file" | cut -d' ' -f1)" > "$dir/.cargo-checksum.json"
done

mkdir -p "$work/use"
cp -r tests/package/framework tests/package/app "$work/use/"
cd "$work/use/app"
# Nothing of the repository may be reached from here.
if grep -rq "$root" . ../framework "$work/registry"; then
  echo "error: the packaged application names the repository" >&2
  exit 1
fi
# CARGO_TARGET_DIR of the caller would put the build back in the repository.
export CARGO_TARGET_DIR="$work/use/target"
export CARGO_HOME="$work/home"
if ! output=$(cargo run --quiet --offline --bin packaged_app 2>"$work/err"); then
  cat "$work/err" >&2
  echo "error: the application did not build or run against the packaged crates" >&2
  exit 1
fi
if ! diff -u "$root/tests/package/expected.txt" <(printf '%s\n' "$output"); then
  echo "error: the application printed something else (above: expected, got)" >&2
  exit 1
fi
if cargo build --quiet --offline --bin bad_pattern 2>"$work/err"; then
  echo "error: a malformed pattern compiled" >&2
  exit 1
fi
if ! grep -q 'pattern "{id" contains malformed dynamic segment' "$work/err"; then
  cat "$work/err" >&2
  echo "error: a malformed pattern failed without the path compiler's message" >&2
  exit 1
fi
echo "package: the packaged crates build, run and report errors on their own"
