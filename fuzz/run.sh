#!/usr/bin/env bash
# Runs every fuzz target of a build for the same number of seconds, each on
# its own corpus (kept between runs in <build>/corpus/<target>, seeded from
# fuzz/seeds/<target> and the test data), with its dictionary where it has
# one (fuzz/<kind>.dict), and prints each target's executions and coverage.
# Usage: fuzz/run.sh BUILD_DIR SECONDS   (make fuzz-run SECONDS=N)
# Ends with status 1 when a target stopped on a finding; its input is kept
# as <build>/findings/<target>/crash-*, leak-* or timeout-*, and its log as
# <build>/logs/<target>.log.
set -euo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 1
fi

# What each target reads beyond its own seeds, and its longest input. The
# hash file target grows some inputs into files itself.
seeds_of() {
  case $1 in
    fuzz_book) echo "$source_dir/tests/data/books" ;;
  esac
}
max_len_of() {
  case $1 in
    fuzz_hash_file) echo 65536 ;;
    *) echo 4096 ;;
  esac
}
dict_of() {
  local dict="$source_dir/fuzz/${1#fuzz_}.dict"
  [[ -f "$dict" ]] && echo "-dict=$dict"
  return 0
}

status=0
found=0
for target in "$build"/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  found=1
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  log="$build/logs/$name.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  read -r -a seeds <<< "$(seeds_of "$name")"
  [[ -d "$source_dir/fuzz/seeds/$name" ]] && seeds+=("$source_dir/fuzz/seeds/$name")
  read -r -a dict <<< "$(dict_of "$name")"
  # New inputs go to the first folder only; the seeds stay as they are.
  rc=0
  "$target" -max_total_time="$seconds" -max_len="$(max_len_of "$name")" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "${seeds[@]}" \
    > "$log" 2>&1 || rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(grep -o 'cov: [0-9]*' <<< "$last" | grep -o '[0-9]*$' || true)
  features=$(grep -o 'ft: [0-9]*' <<< "$last" | grep -o '[0-9]*$' || true)
  inputs=$(grep -o 'corp: [0-9]*' <<< "$last" | grep -o '[0-9]*$' || true)
  line="$name: ${runs:-?} executions, coverage ${cov:-?} edges, ${features:-?} features, corpus ${inputs:-?} inputs"
  if [[ $rc -ne 0 ]]; then
    line+=" -- stopped with status $rc: see $log"
    status=1
  fi
  echo "$line"
done
if [[ $found -eq 0 ]]; then
  echo "no fuzz targets in $build/fuzz: run make fuzz first" >&2
  exit 1
fi
exit $status
