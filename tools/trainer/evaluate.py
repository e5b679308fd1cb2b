#!/usr/bin/python3
"""The score a network file gives positions, by the engine's integer
arithmetic (network_file.evaluate): what the engine's "eval" prints as
"Network evaluation" for them.

  /usr/bin/python3 tools/trainer/evaluate.py NET --fen "FEN" [--fen "FEN" ...]
  /usr/bin/python3 tools/trainer/evaluate.py NET --data FILE [--first N] [--count N]

Prints one line per position: the score (cp, side to move's view), a tab and
the FEN (for records, as tools/training_data.h writes it). Needs numpy only.
Exit status 1 when the network, a FEN or the data cannot be used."""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import network_file  # noqa: E402
import records  # noqa: E402


def scores_of_records(net, chosen):
    indices, offsets, _ = records.decode(chosen)
    return network_file.evaluate(net, indices, offsets)


def score_of_fen(net, fen):
    indices, offsets = records.fen_features(fen)
    return int(network_file.evaluate(net, indices, offsets)[0])


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("network")
    p.add_argument("--fen", action="append", default=[])
    p.add_argument("--data", help="a training-data file")
    p.add_argument("--first", type=int, default=0, help="the first record (default 0)")
    p.add_argument("--count", type=int, default=100, help="records (default 100)")
    args = p.parse_args(argv)
    if not args.fen and not args.data:
        p.error("give --fen or --data")
    try:
        net = network_file.read(args.network)
        for fen in args.fen:
            print(f"{score_of_fen(net, fen)}\t{fen}")
        if args.data:
            data = records.open_file(args.data)
            chosen = np.array(data[max(0, args.first):max(0, args.first + args.count)])
            records.check(chosen, args.data, max(0, args.first))
            for score, record in zip(scores_of_records(net, chosen), chosen):
                print(f"{score}\t{records.record_fen(record)}")
    except (network_file.NetworkError, records.DataError, ValueError) as e:
        print(f"evaluate.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
