#!/usr/bin/env bash
# Sourced by the scripts that run cargo (bash): the repository's own builds
# take the registry crates its build scripts use (cc, jobserver, libc) from
# Debian's crate directory (packages librust-cc-dev, librust-jobserver-dev),
# offline, when that directory holds them. They get a cargo home of their
# own, target/cargo-home, whose config.toml replaces crates.io with the
# directory, so that nothing is written to the user's ~/.cargo and the
# published manifests stay as they are (a user's build resolves from
# crates.io). Without Debian's crates, or with VELMOR_REGISTRY=crates-io,
# cargo is left as it is: crates.io, or the user's own configuration
# (`cargo fetch` once, then the scripts' --offline builds work).
velmor_debian_registry=/usr/share/cargo/registry
if [ "${VELMOR_REGISTRY:-}" != crates-io ] && compgen -G "$velmor_debian_registry/cc-1.*" >/dev/null &&
  compgen -G "$velmor_debian_registry/jobserver-0.1.*" >/dev/null; then
  velmor_cargo_home="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/target/cargo-home"
  mkdir -p "$velmor_cargo_home"
  cat > "$velmor_cargo_home/config.toml.new" <<TOML
# Written by scripts/cargo-env.sh.
[source.crates-io]
replace-with = "debian-packages"
[source.debian-packages]
directory = "$velmor_debian_registry"
[net]
offline = true
TOML
  mv "$velmor_cargo_home/config.toml.new" "$velmor_cargo_home/config.toml"
  # The toolchain stays the one found on PATH (rustup's proxies look up
  # their toolchains under RUSTUP_HOME, which this leaves alone).
  export CARGO_HOME="$velmor_cargo_home"
fi
unset velmor_debian_registry velmor_cargo_home
# Run as a program, it runs its arguments in that environment:
#   scripts/cargo-env.sh python3 bench/expansion.py
if [ "${BASH_SOURCE[0]}" = "$0" ] && [ $# -gt 0 ]; then exec "$@"; fi
