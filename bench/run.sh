#!/usr/bin/env bash
# Benchmark figures of a release build: start-up time, perft speed through the
# program, the search benchmark ("bench"), then every micro-benchmark program
# of the build.
# Usage: bench/run.sh <build-dir>
# With TOLMARIN_BENCH_THREADS=1 it also runs "bench 64 T 13" for T = 1, 2, 4, 8
# (several minutes).
set -euo pipefail

build=${1:?usage: bench/run.sh <build-dir>}
engine="$build/tolmarin"
if [[ ! -x "$engine" ]]; then
  echo "no program at $engine: build it first (make release)" >&2
  exit 1
fi

now_ns() { date +%s%N; }

# Start-up: the whole process, from exec to exit, with "quit" on its input.
runs=21
times=()
for ((i = 0; i < runs; i++)); do
  start=$(now_ns)
  echo quit | "$engine" > /dev/null
  end=$(now_ns)
  times+=($(( (end - start) / 1000 )))
done
median_us=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
printf 'Start-up time: %d.%03d ms (median of %d runs of "quit")\n' \
  $((median_us / 1000)) $((median_us % 1000)) "$runs"

# Perft 6 of the start position, run as a command-line command.
start=$(now_ns)
output=$("$engine" go perft 6)
end=$(now_ns)
nodes=$(printf '%s\n' "$output" | sed -n 's/^Nodes searched: \([0-9]*\)$/\1/p')
elapsed_ns=$((end - start))
if [[ -z "$nodes" ]]; then
  echo "perft 6: no node count in the output" >&2
  exit 1
fi
elapsed_ms=$((elapsed_ns / 1000000))
speed=$(( nodes * 1000000000 / (elapsed_ns > 0 ? elapsed_ns : 1) ))
echo "Perft 6: $nodes paths in $elapsed_ms ms, $speed paths/second (whole process)"

# The search benchmark: its report goes to standard error, the search's own
# output to standard output. Prints the report and the signature line.
run_search_bench() {
  local report
  if ! report=$("$engine" bench "$@" 2>&1 > /dev/null); then
    echo "bench $*: failed" >&2
    printf '%s\n' "$report" | tail -n 5 >&2
    exit 1
  fi
  printf '%s\n' "$report" | sed -n '/^===========================$/,$p'
  local nodes speed
  nodes=$(printf '%s\n' "$report" | sed -n 's/^Nodes searched  : \([0-9]*\)$/\1/p')
  speed=$(printf '%s\n' "$report" | sed -n 's/^Nodes\/second    : \([0-9]*\)$/\1/p')
  echo "Bench${*:+ $*}: $nodes nodes, $speed nodes/second"
}

echo
echo "== bench (16 MB, 1 thread, depth 13, the 42 built-in positions)"
run_search_bench

if [[ "${TOLMARIN_BENCH_THREADS:-0}" != 0 ]]; then
  for threads in 1 2 4 8; do
    echo
    echo "== bench 64 $threads 13"
    run_search_bench 64 "$threads" 13
  done
fi

# The micro-benchmarks, each a program that prints its own figures.
if [[ -d "$build/bench" ]]; then
  for program in "$build"/bench/*; do
    if [[ -f "$program" && -x "$program" ]]; then
      echo
      echo "== $(basename "$program")"
      "$program"
    fi
  done
fi
