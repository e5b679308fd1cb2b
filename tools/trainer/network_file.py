"""The engine's network file: quantisation, writing, reading and the
quantised forward pass in integer arithmetic exactly as the engine does it.

The file (all little-endian): a 64-byte header (magic "TOLMNNUE", version 1,
inputs 768, hidden H, outputs 1, activation 1 = CReLU, QA 255, QB 1024, SCALE
400, the payload's size and its CRC-32, then zeros), then the payload:
W1 int16[768][H] feature-major, b1 int16[H], W2 int16[2H] (the side to
move's half first), b2 int32. The engine's reader (eval/) checks the same
fields before it uses a byte."""

import dataclasses
import os
import stat
import struct
import zlib

import numpy as np

MAGIC = b"TOLMNNUE"
VERSION = 1
INPUTS = 768
OUTPUTS = 1
CRELU = 1
QA, QB, SCALE = 255, 1024, 400
HEADER = struct.Struct("<8sIIIIIiiiQI12x")
assert HEADER.size == 64

# The float ranges the trainer keeps the weights in, so that each quantised
# value fits its integer (an accumulator of 32 pieces stays in int16 too).
W1_LIMIT = 1.98
W2_LIMIT = 4000 / QB  # the engine's NetworkMaxOutputWeight: the output sum fits 32 bits


@dataclasses.dataclass
class Network:
    """A quantised network: w1 int16 (768, H), b1 int16 (H), w2 int16 (2H),
    b2 a Python int."""
    w1: np.ndarray
    b1: np.ndarray
    w2: np.ndarray
    b2: int

    @property
    def hidden(self):
        return self.b1.shape[0]


class NetworkError(Exception):
    """A network file that the engine would refuse; the message says why."""


def payload_size(hidden):
    return 2 * INPUTS * hidden + 2 * hidden + 4 * hidden + 4


def quantise(w1f, b1f, w2f, b2f):
    """The quantised network of float weights (numpy arrays: w1 (768, H),
    b1 (H), w2 (2H), b2 a number); ValueError if one does not fit."""
    def fit(values, scale, dtype):
        q = np.round(np.asarray(values, dtype=np.float64) * scale)
        info = np.iinfo(dtype)
        if q.size and (q.min() < info.min or q.max() > info.max):
            raise ValueError(f"a weight does not fit {np.dtype(dtype).name} after quantisation")
        return q.astype(dtype)
    return Network(fit(w1f, QA, np.int16), fit(b1f, QA, np.int16), fit(w2f, QB, np.int16),
                   int(fit([b2f], QA * QB, np.int32)[0]))


def to_bytes(net):
    """The whole file of a quantised network."""
    hidden = net.hidden
    if net.w1.shape != (INPUTS, hidden) or net.w2.shape != (2 * hidden,):
        raise ValueError("layer shapes do not match")
    payload = b"".join([net.w1.astype("<i2").tobytes(), net.b1.astype("<i2").tobytes(),
                        net.w2.astype("<i2").tobytes(), struct.pack("<i", net.b2)])
    assert len(payload) == payload_size(hidden)
    header = HEADER.pack(MAGIC, VERSION, INPUTS, hidden, OUTPUTS, CRELU, QA, QB, SCALE,
                         len(payload), zlib.crc32(payload))
    return header + payload


def write(path, net):
    """Writes the file through a temporary one beside it, so that a failed
    write leaves what was there before."""
    data = to_bytes(net)
    temporary = f"{path}.tmp{os.getpid()}"
    try:
        with open(temporary, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


def read(path):
    """The network of a file, with every check the engine makes;
    NetworkError saying which failed."""
    try:
        # Looked at before the open, which would wait on a FIFO.
        if not stat.S_ISREG(os.stat(path).st_mode):
            raise NetworkError(f"{path}: not a regular file")
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise NetworkError(f"{path}: {e.strerror}") from None
    return parse(data, path)


def parse(data, name="network"):
    if len(data) < HEADER.size:
        raise NetworkError(f"{name}: {len(data)} bytes, shorter than the header")
    (magic, version, inputs, hidden, outputs, activation, qa, qb, scale, size,
     crc) = HEADER.unpack_from(data)
    checks = [(magic == MAGIC, "not a network file (magic)"),
              (version == VERSION, f"version {version}, not {VERSION}"),
              (inputs == INPUTS and outputs == OUTPUTS, f"layers {inputs} -> {outputs}"),
              (activation == CRELU, f"activation {activation}"),
              (hidden % 32 == 0 and 32 <= hidden <= 1024, f"hidden size {hidden}"),
              ((qa, qb, scale) == (QA, QB, SCALE), f"quantisation {qa}/{qb}/{scale}"),
              (size == payload_size(hidden) == len(data) - HEADER.size,
               f"payload {size} bytes, file {len(data)}"),
              (zlib.crc32(data[HEADER.size:]) == crc, "checksum mismatch")]
    for ok, why in checks:
        if not ok:
            raise NetworkError(f"{name}: {why}")
    at = HEADER.size
    w1 = np.frombuffer(data, "<i2", INPUTS * hidden, at).reshape(INPUTS, hidden)
    at += w1.nbytes
    b1 = np.frombuffer(data, "<i2", hidden, at)
    w2 = np.frombuffer(data, "<i2", 2 * hidden, at + b1.nbytes)
    (b2,) = struct.unpack_from("<i", data, at + b1.nbytes + w2.nbytes)
    return Network(w1.astype(np.int16), b1.astype(np.int16), w2.astype(np.int16), b2)


def truncating_divide(a, b):
    """a / b rounded toward zero, as C++ divides integers (b > 0)."""
    return np.sign(a) * (np.abs(a) // b)


def evaluate(net, indices, offsets):
    """The engine's score (cp, side to move's view) of each position, from
    feature indices and bag offsets as records.decode gives them for 2B
    bags: B int64 values. Integer arithmetic only: the accumulators in int32
    (they fit int16 for the weights the trainer writes), the output's sum in
    int64, and the final division truncating."""
    w1 = net.w1.astype(np.int32)
    accumulators = np.add.reduceat(w1[indices], offsets, axis=0) + net.b1.astype(np.int32)
    active = np.clip(accumulators, 0, QA).astype(np.int64)
    batch = len(offsets) // 2
    hidden = net.hidden
    w2 = net.w2.astype(np.int64)
    out = net.b2 + active[:batch] @ w2[:hidden] + active[batch:] @ w2[hidden:]
    return truncating_divide(out * SCALE, QA * QB)
