#!/usr/bin/env bash
# How many compilers run at once during a clean `cargo build -j N` of the
# workspace: every rustc (through RUSTC_WRAPPER) and every C++ compiler the
# build scripts start (through CXX) logs its start and end; the script
# prints the most that overlapped, which cargo's jobserver should keep at or
# below N, and the build's wall time.
#
# usage: bench/build_jobs.sh [N] [CXX] [TREE] [CARGO BUILD ARGS...]
#   default 2, c++, this checkout, --workspace (`-p hello` builds the same
#   crates in checkouts whose workspaces differ)
set -euo pipefail
# shellcheck source=../scripts/cargo-env.sh
source "$(dirname "$0")/../scripts/cargo-env.sh"
jobs=${1:-2}
cxx=${2:-c++}
root=$(cd "${3:-$(dirname "$0")/..}" && pwd)
shift $(( $# < 3 ? $# : 3 ))
what=("$@")
if [ "${#what[@]}" -eq 0 ]; then what=(--workspace); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/log"
cat > "$work/cxx" <<SH
#!/bin/sh
echo "start \$\$ cxx \$(date +%s.%N)" >> "$log"
$cxx "\$@"; status=\$?
echo "end \$\$ cxx \$(date +%s.%N)" >> "$log"
exit \$status
SH
cat > "$work/rustc" <<'SH'
#!/bin/sh
rustc=$1; shift
case " $* " in *" -vV "*|*" --print"*) exec "$rustc" "$@";; esac
echo "start $$ rustc $(date +%s.%N)" >> "$LOG"
"$rustc" "$@"; status=$?
echo "end $$ rustc $(date +%s.%N)" >> "$LOG"
exit $status
SH
chmod +x "$work/cxx" "$work/rustc"
start=$(date +%s.%N)
(cd "$root" && LOG="$log" CXX="$work/cxx" RUSTC_WRAPPER="$work/rustc" CARGO_TARGET_DIR="$work/target" \
  cargo build "${what[@]}" --offline -j "$jobs" --quiet)
end=$(date +%s.%N)
python3 - "$log" "$jobs" "$start" "$end" <<'PY'
import sys
events = []
for line in open(sys.argv[1]):
    what, pid, kind, t = line.split()
    events.append((float(t), 1 if what == "start" else -1, kind))
events.sort(key=lambda e: (e[0], e[1]))  # an end before a start at the same instant
running = {"rustc": 0, "cxx": 0}
most = most_cxx = 0
for t, delta, kind in events:
    running[kind] += delta
    most = max(most, running["rustc"] + running["cxx"])
    most_cxx = max(most_cxx, running["cxx"])
starts = sum(1 for e in events if e[1] == 1)
print("cargo build -j {}: {} compiler runs, at most {} at once ({} of them C++), {:.1f} s".format(
    sys.argv[2], starts, most, most_cxx, float(sys.argv[4]) - float(sys.argv[3])))
PY
