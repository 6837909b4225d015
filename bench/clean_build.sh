#!/usr/bin/env bash
# Clean-build time of the macro crate against the usual Rust macro stack.
#
# Builds `velmor_web_codegen` from an empty target directory (debug profile,
# -j 2 unless BUILD_JOBS says otherwise) and, for comparison, a small proc-macro crate that depends on syn 1
# (feature "full"), quote and proc-macro2 from Debian's packaged registry
# (librust-syn-dev, librust-quote-dev, librust-proc-macro2-dev). The baseline
# exists only for this measurement; the product depends on none of it.
#
# usage: [BUILD_JOBS=J] bench/clean_build.sh [RUNS] [TREE...]
#   BUILD_JOBS: cargo's -j (default 2).
#   RUNS: default 3; prints medians of wall-clock and CPU time (user + system
#   of every process of the build) and their ratios to the baseline.
#   TREE: other checkouts of the repository (an older commit, a variant)
#   whose macro crate is built in the same runs, interleaved with this one
#   and the baseline, so that their figures compare within one sitting.
#
# Each checkout is built from a copy of its files without its build
# directories (build*/, target/) and .git, as a fresh clone holds it: cargo
# walks the package's directory before it builds anything, and CMake's
# build trees under build/ (about 100,000 files) make that walk take 0.17 s
# longer, which a user's build of the packaged crate never pays.
set -euo pipefail
# shellcheck source=../scripts/cargo-env.sh
source "$(dirname "$0")/../scripts/cargo-env.sh"
runs=${1:-3}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
trees=("$root")
for tree in "$@"; do trees+=("$(cd "$tree" && pwd)"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copies=()
for i in "${!trees[@]}"; do
  mkdir -p "$work/tree-$i"
  tar -C "${trees[$i]}" --exclude='./build*' --exclude=target --exclude=./.git -cf - . | tar -C "$work/tree-$i" -xf -
  copies+=("$work/tree-$i")
done
registry=/usr/share/cargo/registry
if [ ! -d "$registry/syn-1.0.107" ] && ! ls -d "$registry"/syn-1.* >/dev/null 2>&1; then
  echo "the baseline needs Debian's librust-syn-dev, librust-quote-dev and librust-proc-macro2-dev" >&2
  exit 2
fi

mkdir -p "$work/baseline/src" "$work/baseline/.cargo"
cat > "$work/baseline/Cargo.toml" <<TOML
[package]
name = "baseline_macros"
version = "0.1.0"
edition = "2021"
[lib]
proc-macro = true
[dependencies]
syn = { version = "1", features = ["full"] }
quote = "1"
proc-macro2 = "1"
[workspace]
TOML
cat > "$work/baseline/src/lib.rs" <<'RS'
use proc_macro::TokenStream;
#[proc_macro_attribute]
pub fn get(_args: TokenStream, item: TokenStream) -> TokenStream {
    let f = syn::parse_macro_input!(item as syn::ItemFn);
    quote::quote!(#f).into()
}
RS
cat > "$work/baseline/.cargo/config.toml" <<TOML
[source.crates-io]
replace-with = "debian-packages"
[source.debian-packages]
directory = "$registry"
[net]
offline = true
TOML

time_one() {  # dir, cargo args... -> "wall cpu" seconds on stdout
  local dir=$1; shift
  local target="$work/target-$RANDOM$RANDOM"
  (cd "$dir" && CARGO_TARGET_DIR="$target" CARGO_INCREMENTAL=0 /usr/bin/time -f '%e %U %S' -o "$work/time" \
    cargo build -j "${BUILD_JOBS:-2}" --offline --quiet "$@" >/dev/null 2>"$work/err") ||
    { cat "$work/err" >&2; exit 1; }
  rm -rf "$target"
  read -r wall user sys < "$work/time"
  python3 -c "print($wall, $user + $sys)"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

declare -A walls cpus
base_wall=()
base_cpu=()
for _ in $(seq "$runs"); do
  for i in "${!trees[@]}"; do
    read -r w c <<< "$(time_one "${copies[$i]}" -p velmor_web_codegen)"
    walls[$i]="${walls[$i]:-} $w"
    cpus[$i]="${cpus[$i]:-} $c"
  done
  read -r w c <<< "$(time_one "$work/baseline")"
  base_wall+=("$w")
  base_cpu+=("$c")
done
mw_base=$(printf '%s\n' "${base_wall[@]}" | median)
mc_base=$(printf '%s\n' "${base_cpu[@]}" | median)
printf 'syn+quote+proc-macro2 runs (wall): %s\n' "${base_wall[*]}"
printf 'median baseline: %.2f s wall, %.2f s CPU\n' "$mw_base" "$mc_base"
for i in "${!trees[@]}"; do
  read -r -a ours <<< "${walls[$i]}"
  read -r -a ours_cpu <<< "${cpus[$i]}"
  mw=$(printf '%s\n' "${ours[@]}" | median)
  mc=$(printf '%s\n' "${ours_cpu[@]}" | median)
  printf '%s\n  velmor_web_codegen runs (wall): %s\n' "${trees[$i]}" "${ours[*]}"
  printf '  median velmor_web_codegen: %.2f s wall (%.3f of the baseline), %.2f s CPU (%.3f)\n' \
    "$mw" "$(python3 -c "print($mw / $mw_base)")" "$mc" "$(python3 -c "print($mc / $mc_base)")"
  # The builds of a run follow each other, so their ratio is less moved by
  # a host whose speed drifts during the script than the ratio of medians.
  pairs=$(python3 -c "
o = [float(x) for x in '${ours[*]}'.split()]
b = [float(x) for x in '${base_wall[*]}'.split()]
r = sorted(x / y for x, y in zip(o, b))
n = len(r)
print(r[n // 2] if n % 2 else (r[n // 2 - 1] + r[n // 2]) / 2)")
  printf "  median of the runs' wall-clock ratios: %.3f\n" "$pairs"
done
