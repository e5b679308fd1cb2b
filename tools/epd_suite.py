#!/usr/bin/env python3
"""Runs an EPD test suite through a UCI engine at a fixed time per position
and counts the positions where the engine plays a best move ("bm") and
avoids every move to avoid ("am").

The suite's moves are in standard algebraic notation. They are matched
against the legal moves the engine itself lists with "go perft 1", using the
piece on each origin square, so no move generator is needed here.

    epd_suite.py ENGINE [--epd FILE] [--movetime MS] [--threads N]
                 [--option NAME=VALUE ...]
"""

import argparse
import os
import re
import sys

from uci_engine import UciEngine, legal_moves

DEFAULT_EPD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data",
                           "epd", "bratko-kopec.epd")


# The engine pipe; its reads wait at most until a deadline.
Engine = UciEngine


def board_of(placement):
    """{square name: FEN piece letter} of the placement field."""
    board = {}
    for rank_index, row in enumerate(placement.split("/")):
        file = 0
        for ch in row:
            if ch.isdigit():
                file += int(ch)
            else:
                board["abcdefgh"[file] + str(8 - rank_index)] = ch
                file += 1
    return board


def san_to_uci(san, board, side, moves):
    """The legal move the SAN text names, or None if it names none or several."""
    text = re.sub(r"[+#!?]+$", "", san.strip())
    if text in ("O-O", "0-0", "O-O-O", "0-0-0"):
        rank = "1" if side == "w" else "8"
        target = "g" if text in ("O-O", "0-0") else "c"
        wanted = f"e{rank}{target}{rank}"
        return wanted if wanted in moves else None
    m = re.fullmatch(r"([KQRBN]?)([a-h]?)([1-8]?)x?([a-h][1-8])(?:=?([QRBN]))?", text)
    if not m:
        return None
    piece, from_file, from_rank, to, promotion = m.groups()
    piece = piece or "P"
    found = []
    for move in moves:
        origin, target, promo = move[:2], move[2:4], move[4:]
        moved = board.get(origin, "")
        if target != to or moved.upper() != piece:
            continue
        if (from_file and origin[0] != from_file) or (from_rank and origin[1] != from_rank):
            continue
        if promo != (promotion or "").lower():
            continue
        found.append(move)
    return found[0] if len(found) == 1 else None


def parse_epd(line):
    """(FEN with counters, {operation: [operands]}) of one EPD line."""
    fields = line.split(None, 4)
    if len(fields) < 4:
        return None, {}
    fen = " ".join(fields[:4]) + " 0 1"
    ops = {}
    for op in (fields[4] if len(fields) > 4 else "").split(";"):
        words = op.split()
        if words:
            ops[words[0]] = [w.strip('"') for w in words[1:]]
    return fen, ops


def last_search_info(lines):
    depth = score = ""
    for line in lines:
        if line.startswith("info ") and " score " in line:
            d = re.search(r"\bdepth (\d+)", line)
            s = re.search(r"\bscore (cp -?\d+|mate -?\d+)", line)
            depth, score = (d.group(1) if d else depth), (s.group(1) if s else score)
    return depth, score


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("engine")
    parser.add_argument("--epd", default=DEFAULT_EPD)
    parser.add_argument("--movetime", type=int, default=1000, help="milliseconds per position")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--option", action="append", default=[], help="NAME=VALUE")
    args = parser.parse_args()

    engine = Engine(args.engine)
    try:
        engine.send("uci")
        engine.until(lambda l: l == "uciok", 30)
        engine.send(f"setoption name Threads value {args.threads}")
        for option in args.option:
            name, _, value = option.partition("=")
            engine.send(f"setoption name {name} value {value}")
        engine.ready()

        solved = total = 0
        with open(args.epd) as f:
            lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        for line in lines:
            fen, ops = parse_epd(line)
            if fen is None or ("bm" not in ops and "am" not in ops):
                print(f"skipped: {line}")
                continue
            name = " ".join(ops.get("id", [])) or f"#{total + 1}"
            moves = legal_moves(engine, fen)
            if moves is None:
                print(f"{name}: the engine refuses the position {fen}")
                continue
            board, side = board_of(fen.split()[0]), fen.split()[1]
            best = {san: san_to_uci(san, board, side, moves) for san in ops.get("bm", [])}
            avoid = {san: san_to_uci(san, board, side, moves) for san in ops.get("am", [])}
            unknown = [san for san, uci in {**best, **avoid}.items() if uci is None]
            if unknown:
                print(f"{name}: cannot read {' '.join(unknown)} as moves of {fen}")
                continue

            engine.send("ucinewgame")
            engine.ready()
            engine.send(f"position fen {fen}")
            engine.send(f"go movetime {args.movetime}")
            output = engine.until(lambda l: l.startswith("bestmove"), args.movetime / 1000 + 30)
            played = output[-1].split()[1] if len(output[-1].split()) > 1 else "(none)"
            ok = (not best or played in best.values()) and played not in avoid.values()
            total += 1
            solved += ok
            depth, score = last_search_info(output)
            wanted = " ".join(ops.get("bm", [])) or "not " + " ".join(ops.get("am", []))
            print(f"{name:10} {'solved' if ok else 'missed':7} played {played:6} "
                  f"wanted {wanted:12} depth {depth:3} score {score}", flush=True)
        print(f"Solved: {solved}/{total} at {args.movetime} ms per position, "
              f"{args.threads} thread(s)")
    except RuntimeError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    finally:
        engine.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
