#!/usr/bin/env bash
# Runs a program with "Use Network" on, then the command of the other words:
# bench/network_on.sh PROGRAM bench [ARGS]. For bench/compare.sh, which puts
# "bench" after a program's words, as program B:
#   CORE=N bash bench/compare.sh build/release/tolmarin \
#     "bench/network_on.sh build/release/tolmarin" 7
set -euo pipefail
program=${1:?usage: bench/network_on.sh PROGRAM COMMAND...}
shift
printf 'setoption name Use Network value true\n%s\nquit\n' "$*" | exec "$program"
