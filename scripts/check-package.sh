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
crates=(velmor_web_codegen velmor_web_codegen_host)

package_args=()
for crate in "${crates[@]}"; do package_args+=(-p "$crate"); done
# Verifying builds each package from its own contents (and fails if a build
# writes outside OUT_DIR).
cargo package "${package_args[@]}" --offline --allow-dirty --quiet --target-dir "$work/target"

mkdir -p "$work/registry"
for crate in "${crates[@]}"; do
  file=$(ls "$work/target/package/$crate"-[0-9]*.crate)
  printf '%-28s %7d bytes, %3d files\n' "$(basename "$file")" "$(stat -c %s "$file")" \
    "$(tar -tzf "$file" | grep -vc '/$')"
  tar -xzf "$file" -C "$work/registry"
  dir="$work/registry/$(basename "$file" .crate)"
  printf '{"files":{},"package":"%s"}' "$(sha256sum "$file" | cut -d' ' -f1)" > "$dir/.cargo-checksum.json"
done

mkdir -p "$work/use"
cp -r tests/package/framework tests/package/app "$work/use/"
mkdir -p "$work/use/app/.cargo"
cat > "$work/use/app/.cargo/config.toml" <<TOML
[source.crates-io]
replace-with = "packaged"
[source.packaged]
directory = "$work/registry"
[net]
offline = true
TOML
cd "$work/use/app"
# Nothing of the repository may be reached from here.
if grep -rq "$root" . ../framework "$work/registry"; then
  echo "error: the packaged application names the repository" >&2
  exit 1
fi
# CARGO_TARGET_DIR of the caller would put the build back in the repository.
export CARGO_TARGET_DIR="$work/use/target"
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
