"""The training-data files that tools/datagen writes (tools/training_data.h
has the record layout): memory-mapped, never read whole, and decoded batch by
batch into the network's feature indices with numpy alone.

A file is a bare sequence of 32-byte records; a size that is not a multiple
of 32 ends in a record cut short by a stopped writer, which is ignored."""

import os
import stat

import numpy as np

RECORD = np.dtype([("occupied", "<u8"), ("pieces", "u1", 16), ("score", "<i2"),
                   ("result", "u1"), ("side", "u1"), ("game", "<u4")])
assert RECORD.itemsize == 32

INPUTS = 768
WHITE_KING, BLACK_KING = 6, 14
# The records checked when a file is opened, at each end.
CHECKED_AT_OPEN = 4096


class DataError(Exception):
    """A data file that cannot be used; the message names the file."""


class BadRecord(DataError):
    """A record of a batch that holds no training position."""

    def __init__(self, message, index):
        super().__init__(f"record {index} of the batch: {message}")
        self.message, self.index = message, index


def feature_tables():
    """table[p][code, square]: the input of a piece code on a square seen
    from perspective p (0 White, 1 Black); -1 for codes that are no piece.
    feature(p, c, t, s) = (c == p ? 0 : 384) + 64 t + (p == White ? s : s ^ 56)."""
    table = np.full((2, 16, 64), -1, dtype=np.int64)
    squares = np.arange(64)
    for code in list(range(1, 7)) + list(range(9, 15)):
        colour, kind = code >> 3, (code & 7) - 1
        for p in (0, 1):
            table[p, code] = (0 if colour == p else 384) + 64 * kind + (squares if p == 0
                                                                        else squares ^ 56)
    return table


FEATURES = feature_tables()
VALID_CODE = FEATURES[0, :, 0] >= 0


def open_file(path, limit=None):
    """The whole records of one file as a read-only memory map (the first
    limit of them, when given). DataError for a file that is missing, not a
    regular file, holds no whole record or whose records are not training
    records."""
    try:
        info = os.stat(path)
    except OSError as e:
        raise DataError(f"{path}: {e.strerror}") from None
    if not stat.S_ISREG(info.st_mode):
        raise DataError(f"{path}: not a regular file")
    count = info.st_size // RECORD.itemsize
    if count == 0:
        raise DataError(f"{path}: no whole record ({info.st_size} bytes; a record is "
                        f"{RECORD.itemsize})")
    if limit is not None:
        if count < limit:
            raise DataError(f"{path}: {count} records, fewer than the {limit} this run had")
        count = limit
    try:
        records = np.memmap(path, dtype=RECORD, mode="r", shape=(count,))
    except (OSError, ValueError) as e:
        raise DataError(f"{path}: cannot map it: {e}") from None
    check(records[:CHECKED_AT_OPEN], path, 0)
    check(records[-CHECKED_AT_OPEN:], path, max(0, count - CHECKED_AT_OPEN))
    return records


def check(records, path, first):
    """DataError, naming the first bad record, unless every record holds a
    position with one king a side, known piece codes, a result and a side."""
    try:
        decode(records)
    except BadRecord as e:
        raise DataError(f"{path}: record {first + e.index}: {e.message} "
                        "(not a training-data file?)") from None


def bad(message, which):
    raise BadRecord(message, int(np.flatnonzero(which)[0]))


def decode(records):
    """Feature indices of a batch of records, for an EmbeddingBag of 2B bags:
    (indices, offsets, side), where bags 0..B-1 are the side to move's
    perspective and B..2B-1 the other side's, and offsets[b] is where bag b
    starts in indices. BadRecord for a record that holds no position."""
    records = np.ascontiguousarray(records)
    raw = records.view(np.uint8).reshape(len(records), RECORD.itemsize)
    bits = np.unpackbits(raw[:, :8], axis=1, bitorder="little")
    counts = bits.sum(axis=1, dtype=np.int64)
    if (counts > 32).any():
        bad("more than 32 pieces", counts > 32)
    side = records["side"]
    if (side > 1).any():
        bad(f"side to move {side.max()}", side > 1)
    if (records["result"] > 2).any():
        bad("result above 2", records["result"] > 2)
    nibbles = np.empty((len(records), 32), dtype=np.uint8)
    nibbles[:, 0::2] = raw[:, 8:24] & 15
    nibbles[:, 1::2] = raw[:, 8:24] >> 4
    # np.nonzero walks rows in order and squares upwards: the k-th square of
    # a row meets the k-th piece code of that row.
    rows, squares = np.nonzero(bits)
    codes = nibbles[np.arange(32) < counts[:, None]]
    if not VALID_CODE[codes].all():
        bad("unknown piece code", np.bincount(rows[~VALID_CODE[codes]], minlength=len(records)))
    for king in (WHITE_KING, BLACK_KING):
        kings = np.bincount(rows[codes == king], minlength=len(records))
        if (kings != 1).any():
            bad("not one king a side", kings != 1)
    white, black = FEATURES[0, codes, squares], FEATURES[1, codes, squares]
    black_to_move = side[rows] == 1
    stm = np.where(black_to_move, black, white)
    other = np.where(black_to_move, white, black)
    offsets = np.zeros(len(records), dtype=np.int64)
    np.cumsum(counts[:-1], out=offsets[1:])
    return (np.concatenate([stm, other]), np.concatenate([offsets, offsets + len(codes)]),
            side)


def targets(records, wdl, scale):
    """The training target of each record: wdl * result + (1 - wdl) *
    sigmoid(score / scale), the result 0, 0.5 or 1 for the side to move."""
    result = records["result"].astype(np.float32) / 2
    expected = 1 / (1 + np.exp(-records["score"].astype(np.float32) / scale))
    return (wdl * result + (1 - wdl) * expected).astype(np.float32)


def record_fen(record):
    """The record's placement and side as FEN, without castling or en passant
    (which a record does not keep), as tools/training_data.h writes it."""
    board = [0] * 64
    occupied = int(record["occupied"])
    pieces = record["pieces"]
    square_list = [s for s in range(64) if occupied >> s & 1]
    for k, s in enumerate(square_list):
        board[s] = int(pieces[k // 2]) >> (4 * (k % 2)) & 15
    ranks = []
    for rank in range(7, -1, -1):
        text, empty = "", 0
        for file in range(8):
            code = board[8 * rank + file]
            if not code:
                empty += 1
                continue
            text += (str(empty) if empty else "") + " PNBRQK  pnbrqk"[code]
            empty = 0
        ranks.append(text + (str(empty) if empty else ""))
    return "/".join(ranks) + (" b" if record["side"] else " w") + " - - 0 1"


def fen_features(fen):
    """(indices, offsets) of one FEN position, as decode gives them for a
    batch of one; ValueError for a placement that is not a board."""
    fields = fen.split()
    if len(fields) < 2 or fields[1] not in ("w", "b"):
        raise ValueError(f"not a FEN position: {fen!r}")
    codes, squares = [], []
    ranks = fields[0].split("/")
    if len(ranks) != 8:
        raise ValueError(f"not eight ranks: {fields[0]!r}")
    for r, text in enumerate(ranks):
        file = 0
        for ch in text:
            if ch.isdigit():
                file += int(ch)
                continue
            code = "PNBRQK".find(ch.upper()) + 1 + (8 if ch.islower() else 0)
            if "PNBRQK".find(ch.upper()) < 0 or file > 7:
                raise ValueError(f"bad rank {text!r}")
            codes.append(code)
            squares.append(8 * (7 - r) + file)
            file += 1
        if file != 8:
            raise ValueError(f"rank {text!r} is not eight squares")
    if codes.count(WHITE_KING) != 1 or codes.count(BLACK_KING) != 1:
        raise ValueError(f"not one king a side: {fields[0]!r}")
    codes, squares = np.array(codes), np.array(squares)
    p = 1 if fields[1] == "b" else 0
    stm, other = FEATURES[p, codes, squares], FEATURES[1 - p, codes, squares]
    return np.concatenate([stm, other]), np.array([0, len(codes)], dtype=np.int64)


class Dataset:
    """Several data files seen as one sequence of records."""

    def __init__(self, paths, limits=None):
        if not paths:
            raise DataError("no data file given")
        self.paths = list(paths)
        self.files = [open_file(p, None if limits is None else limits[i])
                      for i, p in enumerate(self.paths)]
        self.sizes = [len(f) for f in self.files]
        self.starts = np.cumsum([0] + self.sizes)

    def __len__(self):
        return int(self.starts[-1])

    def split(self, fraction, seed):
        """(training, validation) record numbers: whole games go to the
        validation set with the given chance, drawn from the seed, so no
        game has positions on both sides."""
        train, valid = [], []
        for i, records in enumerate(self.files):
            key = (records["game"].astype(np.uint64) * np.uint64(0x9E3779B97F4A7C15)
                   ^ np.uint64((seed * 0x2545F4914F6CDD1D + i) & (2**64 - 1)))
            chance = mix64(key) >> np.uint64(11)
            held = chance < np.uint64(int(fraction * 2**53))
            start = self.starts[i]
            train.append(np.flatnonzero(~held) + start)
            valid.append(np.flatnonzero(held) + start)
        return np.concatenate(train), np.concatenate(valid)

    def read(self, numbers):
        """The records of the given (sorted) record numbers."""
        if len(self.files) == 1:
            return self.files[0][numbers]
        which = np.searchsorted(self.starts, numbers, side="right") - 1
        out = np.empty(len(numbers), dtype=RECORD)
        for f in np.unique(which):
            chosen = which == f
            out[chosen] = self.files[f][numbers[chosen] - self.starts[f]]
        return out

    def locate(self, number):
        """(path, record number in that file) of a record number."""
        f = int(np.searchsorted(self.starts, number, side="right") - 1)
        return self.paths[f], int(number - self.starts[f])


def mix64(x):
    """splitmix64's finaliser on a uint64 array (wrapping arithmetic)."""
    with np.errstate(over="ignore"):
        x = (x ^ (x >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        x = (x ^ (x >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        return x ^ (x >> np.uint64(31))
