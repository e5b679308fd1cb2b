#!/usr/bin/env bash
# Speed of program B against program A: runs the default "bench" of each in
# turn on one pinned core, PAIRS pairs, and prints the node counts, every
# pair's Nodes/second and the median ratio B/A. Running them alternately
# spreads the machine's drifts evenly over both programs, and every other
# pair runs B first, so neither gains from always running second.
# Usage: bench/compare.sh PROGRAM_A PROGRAM_B [PAIRS]
# A program may be a command with its own words, such as
# "node build/wasm/tolmarin.js" (the WebAssembly engine under node).
# CORE=N picks the core (default 13); BENCH_ARGS="64 1 13" passes arguments
# to "bench".
set -euo pipefail

a=${1:?usage: bench/compare.sh PROGRAM_A PROGRAM_B [PAIRS]}
b=${2:?usage: bench/compare.sh PROGRAM_A PROGRAM_B [PAIRS]}
pairs=${3:-5}
core=${CORE:-13}
read -r -a bench_args <<< "${BENCH_ARGS:-}"

# The first word of a command is the program; a path must be executable,
# a bare name found on the PATH.
for command in "$a" "$b"; do
  read -r -a words <<< "$command"
  program=${words[0]:-}
  if [[ -z "$program" ]] || { [[ "$program" == */* ]] && [[ ! -x "$program" ]]; } ||
     ! command -v "$program" > /dev/null; then
    echo "no program at $program" >&2
    exit 1
  fi
done
if ! [[ "$pairs" =~ ^[1-9][0-9]*$ ]]; then
  echo "PAIRS must be a positive whole number, not '$pairs'" >&2
  exit 1
fi

# One run: prints "nodes speed" from the report on standard error.
run_once() {
  local report nodes speed command
  read -r -a command <<< "$1"
  if ! report=$(taskset -c "$core" "${command[@]}" bench "${bench_args[@]}" 2>&1 > /dev/null); then
    echo "bench of $1 failed" >&2
    printf '%s\n' "$report" | tail -n 5 >&2
    exit 1
  fi
  nodes=$(printf '%s\n' "$report" | sed -n 's/^Nodes searched  : \([0-9]*\)$/\1/p')
  speed=$(printf '%s\n' "$report" | sed -n 's/^Nodes\/second    : \([0-9]*\)$/\1/p')
  if [[ -z "$nodes" || -z "$speed" || "$speed" == 0 ]]; then
    echo "no node count or speed in the report of $1" >&2
    exit 1
  fi
  echo "$nodes $speed"
}

echo "A: $a"
echo "B: $b"
echo "core $core, $pairs pairs, bench ${bench_args[*]:-(default)}"
ratios=()
nodes_a="" nodes_b="" differ=0
for ((i = 1; i <= pairs; i++)); do
  if ((i % 2)); then
    read -r na sa < <(run_once "$a")
    read -r nb sb < <(run_once "$b")
  else
    read -r nb sb < <(run_once "$b")
    read -r na sa < <(run_once "$a")
  fi
  [[ -n "$nodes_a" && "$na" != "$nodes_a" ]] && differ=1
  [[ -n "$nodes_b" && "$nb" != "$nodes_b" ]] && differ=1
  nodes_a=$na nodes_b=$nb
  ratio=$(awk -v x="$sb" -v y="$sa" 'BEGIN { printf "%.4f", x / y }')
  ratios+=("$ratio")
  printf 'pair %d: A %d n/s, B %d n/s, ratio %s\n' "$i" "$sa" "$sb" "$ratio"
done

echo "Nodes A: $nodes_a"
echo "Nodes B: $nodes_b"
if [[ "$nodes_a" != "$nodes_b" || "$differ" != 0 ]]; then
  echo "!!! THE NODE COUNTS DIFFER: the programs do not search the same tree !!!"
fi
median=$(printf '%s\n' "${ratios[@]}" | sort -g |
  awk '{ r[NR] = $1 } END { if (NR % 2) print r[(NR + 1) / 2]; else printf "%.4f\n", (r[NR / 2] + r[NR / 2 + 1]) / 2 }')
echo "Median ratio B/A: $median"
