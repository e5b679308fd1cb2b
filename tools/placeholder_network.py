#!/usr/bin/env python3
"""Writes a placeholder network in the engine's network format: small
pseudo-random weights from a fixed seed, the same bytes on every run and
every Python. It stands in for the trained network until one is committed
(eval/default.nnue); it plays no better than chance.

usage: placeholder_network.py [OUTPUT] [--hidden H] [--seed S]
       (default: eval/default.nnue, H = 256, S = 1)

Only the standard library: struct for the little-endian fields, zlib.crc32
for the payload's checksum.
"""

import argparse
import struct
import zlib

INPUTS, QA, QB, SCALE = 768, 255, 1024, 400
MASK = (1 << 64) - 1


def splitmix64(state):
    """An endless stream of 64-bit numbers from a seed (SplitMix64)."""
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        yield z ^ (z >> 31)


def network_bytes(hidden, seed):
    numbers = splitmix64(seed)

    def values(count, low, high):
        return [low + next(numbers) % (high - low + 1) for _ in range(count)]

    payload = b"".join([
        struct.pack(f"<{INPUTS * hidden}h", *values(INPUTS * hidden, -24, 24)),  # W1, feature-major
        struct.pack(f"<{hidden}h", *values(hidden, 0, 96)),                    # b1
        struct.pack(f"<{2 * hidden}h", *values(2 * hidden, -16, 16)),          # W2, side to move first
        struct.pack("<i", 0),                                                  # b2
    ])
    header = struct.pack("<8sIIIIIiiiQI12x", b"TOLMNNUE", 1, INPUTS, hidden, 1, 1, QA, QB, SCALE,
                         len(payload), zlib.crc32(payload))
    assert len(header) == 64
    return header + payload


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default="eval/default.nnue")
    parser.add_argument("--hidden", type=int, default=256)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.hidden % 32 or not 32 <= args.hidden <= 1024:
        parser.error("the hidden size is a multiple of 32 from 32 to 1024")
    with open(args.output, "wb") as f:
        f.write(network_bytes(args.hidden, args.seed))


if __name__ == "__main__":
    main()
