#!/usr/bin/env bash
# Builds and runs the example application (examples/hello), after
# installing what it needs when it can (scripts/setup.sh example).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh example
source scripts/cargo-env.sh
exec cargo run -p hello --offline --quiet
