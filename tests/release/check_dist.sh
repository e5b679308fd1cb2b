#!/usr/bin/env bash
# The release binaries from a fresh clone, checked as a user would: `make
# dist`, then the checksums, the same bench node count for every binary
# (the aarch64 ones under qemu-aarch64, the Windows ones under Wine), every
# Linux binary fully static, and (with qemu-user) the baseline running "go
# perft 4" on the oldest x86-64 while the v3 build refuses on Nehalem with
# its one line and status 1. Takes several minutes; not part of `make test`.
# Usage: tests/release/check_dist.sh [SOURCE-REPOSITORY]   (default: this checkout)
set -euo pipefail

source_repo=${1:-$(git -C "$(dirname "$0")" rev-parse --show-toplevel)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$source_repo" "$work/tolmarin"
cd "$work/tolmarin"
version=$(cat VERSION)
make -j "${JOBS:-$(nproc)}" dist > "$work/dist.log" 2>&1 || { tail -40 "$work/dist.log"; exit 1; }
if grep -q 'warning:' "$work/dist.log"; then
  grep 'warning:' "$work/dist.log"
  echo "FAIL: compiler warnings"
  exit 1
fi

failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

(cd dist && sha256sum -c --quiet SHA256SUMS) && echo "ok: sha256sum -c SHA256SUMS" ||
  { echo "FAIL: checksums"; failures=$((failures + 1)); }
ls dist

nodes() { "$@" bench 16 1 10 2>&1 < /dev/null | sed -n 's/^Nodes searched *: //p'; }
reference=$(nodes "dist/tolmarin-$version-linux-x86-64")
echo "bench 16 1 10 of the baseline: $reference nodes"
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEPREFIX="$work/wineprefix"
for program in dist/tolmarin*-$version-*; do
  case "$program" in
    *-linux-aarch64) run=(qemu-aarch64) ;;
    *.exe) run=("$wine") ;;
    *) run=() ;;
  esac
  if ((${#run[@]})) && ! command -v "${run[0]}" > /dev/null; then
    echo "${run[0]} not found: $program is not run"
  else
    check "$program searches $reference nodes" test "$(nodes "${run[@]}" "$program")" = "$reference"
  fi
  case "$program" in
    *.exe) ;;
    *) check "$program is fully static" bash -c "ldd '$program' 2>&1 | grep -q 'not a dynamic executable'" ;;
  esac
done

if command -v qemu-x86_64 > /dev/null; then
  base=dist/tolmarin-$version-linux-x86-64
  v3=dist/tolmarin-$version-linux-x86-64-v3
  check "baseline runs go perft 4 under -cpu qemu64" \
    bash -c "qemu-x86_64 -cpu qemu64 '$base' go perft 4 < /dev/null 2> /dev/null | grep -q 'Nodes searched: 197281'"
  set +e
  message=$(qemu-x86_64 -cpu Nehalem "$v3" go perft 4 < /dev/null 2>&1 > /dev/null | grep -v '^qemu-x86_64: warning')
  status=$?
  qemu-x86_64 -cpu Nehalem "$v3" go perft 1 < /dev/null > /dev/null 2>&1
  status=$?
  set -e
  echo "v3 under Nehalem: status $status, \"$message\""
  check "v3 refuses under -cpu Nehalem with status 1" test "$status" = 1
  check "v3's message names the feature and the level to use" \
    bash -c "[[ '$message' =~ ^Tolmarin:\ this\ build\ needs\ .+\ \(x86-64-v3\)\;\ .+\ use\ the\ x86-64-v2\ build$ ]]"
else
  echo "qemu-x86_64 not found: the emulated processors are not checked"
fi

echo "$failures failed"
[[ $failures -eq 0 ]]
