"""The trainer (tools/trainer) for real: a small data file from the data
command, short training runs through the documented command, the exported
file's layout and checksum, the quantised forward pass against the float
model and against the program's own "eval" of the same positions, the same
network from the same seed and from a stopped and resumed run, and bad data.

PyTorch is Debian's python3-torch, built for /usr/bin/python3: under another
interpreter the test runs itself again with one that has torch and numpy
(TOLMARIN_TORCH_PYTHON, else /usr/bin/python3), and skips (status 77) with a
message where none has."""

import os
import subprocess
import sys


def interpreter_with_torch():
    candidates = [os.environ.get("TOLMARIN_TORCH_PYTHON"), "/usr/bin/python3"]
    for python in filter(None, candidates):
        if os.path.realpath(python) == os.path.realpath(sys.executable):
            continue
        probe = subprocess.run([python, "-c", "import torch, numpy"], capture_output=True)
        if probe.returncode == 0:
            return python
    return None


try:
    import numpy as np
    import torch
except ImportError:
    python = interpreter_with_torch()
    if python is None:
        print("SKIP: no Python with torch and numpy (Debian: apt-get install python3-torch "
              "python3-numpy, for /usr/bin/python3)")
        sys.exit(77)
    os.execv(python, [python, *sys.argv])

import re  # noqa: E402
import shutil  # noqa: E402
import signal  # noqa: E402
import struct  # noqa: E402
import tempfile  # noqa: E402
import unittest  # noqa: E402
import zlib  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TRAINER = os.path.normpath(os.path.join(HERE, "..", "..", "tools", "trainer"))
sys.path.insert(0, os.path.join(HERE, "..", "protocol"))
sys.path.insert(0, TRAINER)
import engine  # noqa: E402
import network_file  # noqa: E402
import records  # noqa: E402
import train  # noqa: E402

NETWORK_LINE = re.compile(r"Network evaluation: ([+-]?\d+) cp \(side to move\)")
# Small and quick: a few thousand positions train in well under a second an
# epoch on two threads.
QUICK = ["--hidden", "64", "--threads", "2", "--batch-size", "256", "--seed", "7"]
state = {}


def setUpModule():
    datagen = engine.program("DATAGEN", "the data command (tools/datagen)")
    program = engine.binary()
    state["folder"] = tempfile.mkdtemp(prefix="trainer-test-")
    state["data"] = os.path.join(state["folder"], "games.bin")
    run = subprocess.run([datagen, "-engine", program, "-out", state["data"], "-threads", "2",
                          "-games", "40", "-seed", "5", "-quiet"], capture_output=True,
                         text=True, timeout=300)
    if run.returncode != 0:
        raise AssertionError(f"datagen failed: {run.stderr[-2000:]}")
    state["trained"] = train_run(state["data"], "trained", ["--epochs", "12"])


def tearDownModule():
    if "folder" in state:
        shutil.rmtree(state["folder"], ignore_errors=True)


def trainer(*args, timeout=300):
    """Runs the documented command; (exit status, stdout, stderr)."""
    run = subprocess.run([sys.executable, os.path.join(TRAINER, "train.py"), *args],
                         capture_output=True, text=True, timeout=timeout)
    return run.returncode, run.stdout, run.stderr


def train_run(data, name, extra=(), settings=QUICK):
    """Trains on the data into a new checkpoint folder; the network's path."""
    out = os.path.join(state["folder"], name + ".nnue")
    rc, stdout, stderr = trainer("--data", data, "--out", out, "--checkpoint",
                                 os.path.join(state["folder"], name), *settings, *extra)
    if rc != 0:
        raise AssertionError(f"training failed ({rc}): {stdout[-1000:]} {stderr[-2000:]}")
    return out


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def saved_model(name):
    """The float model of a finished run, from its checkpoint."""
    saved = torch.load(os.path.join(state["folder"], name, "checkpoint.pt"))
    model = train.Model(saved["settings"]["hidden"])
    model.load_state_dict(saved["model"])
    return model


def spread_records(count):
    """count records spread over the whole data file."""
    data = records.open_file(state["data"])
    return np.array(data[np.linspace(0, len(data) - 1, count).astype(np.int64)])


class ExportedFile(unittest.TestCase):
    def test_header_payload_and_checksum(self):
        data = read_bytes(state["trained"])
        hidden = 64
        self.assertEqual(len(data), 64 + 2 * 768 * hidden + 2 * hidden + 4 * hidden + 4)
        fields = struct.unpack_from("<8sIIIIIiiiQI", data)
        self.assertEqual(fields, (b"TOLMNNUE", 1, 768, hidden, 1, 1, 255, 1024, 400,
                                  len(data) - 64, zlib.crc32(data[64:])))
        self.assertEqual(data[52:64], bytes(12))
        # The weights are the model's, rounded at the file's scales.
        w1, b1, w2, b2 = saved_model("trained").floats()
        net = network_file.parse(data)
        np.testing.assert_array_equal(net.w1, np.round(w1.astype(np.float64) * 255))
        np.testing.assert_array_equal(net.b1, np.round(b1.astype(np.float64) * 255))
        np.testing.assert_array_equal(net.w2, np.round(w2.astype(np.float64) * 1024))
        self.assertEqual(net.b2, round(b2 * 255 * 1024))
        # The last epoch's network in the checkpoint folder is the same file.
        self.assertEqual(read_bytes(os.path.join(state["folder"], "trained", "epoch-12.nnue")),
                         data)

    def test_damaged_files_are_refused(self):
        data = read_bytes(state["trained"])
        flipped = bytearray(data)
        flipped[1000] ^= 1
        for name, damaged in [("truncated", data[:-1]), ("checksum", bytes(flipped)),
                              ("magic", b"X" + data[1:]), ("short", data[:40])]:
            with self.subTest(name=name), self.assertRaises(network_file.NetworkError):
                network_file.parse(damaged)


class ForwardPass(unittest.TestCase):
    def test_quantised_pass_is_the_float_model_at_the_quantised_weights(self):
        # In integers the accumulators are QA times the dequantised model's and
        # the output QA * QB times: the scores agree but for the truncation.
        net = network_file.read(state["trained"])
        chosen = spread_records(2000)
        indices, offsets, _ = records.decode(chosen)
        quantised = network_file.evaluate(net, indices, offsets)
        model = train.Model(net.hidden).double()
        with torch.no_grad():
            model.accumulator.weight.copy_(torch.from_numpy(net.w1 / 255.0))
            model.bias.copy_(torch.from_numpy(net.b1 / 255.0))
            model.output.weight.copy_(torch.from_numpy(net.w2 / 1024.0).view(1, -1))
            model.output.bias.fill_(net.b2 / (255.0 * 1024))
            exact = 400 * model(train.Inputs(indices, offsets)).numpy()
        np.testing.assert_array_less(np.abs(np.trunc(exact) - quantised), 1.5)
        self.assertGreater(np.mean(np.trunc(exact) == quantised), 0.99)
        # And the trained float model, within the quantisation's error.
        with torch.no_grad():
            trained = 400 * saved_model("trained")(train.Inputs(indices, offsets)).numpy()
        # The output weights' step of 1/1024 is 0.4 cp at a node's full value.
        self.assertLess(np.mean(np.abs(trained - quantised)), 10)
        self.assertGreater(np.corrcoef(trained, quantised)[0, 1], 0.98)
        self.assertGreater(len(set(quantised.tolist())), 50, "a network that says nothing")

    def test_fen_gives_the_features_of_the_record(self):
        net = network_file.read(state["trained"])
        chosen = spread_records(200)
        indices, offsets, _ = records.decode(chosen)
        from_records = network_file.evaluate(net, indices, offsets)
        for record, score in zip(chosen, from_records):
            fen_indices, fen_offsets = records.fen_features(records.record_fen(record))
            self.assertEqual(network_file.evaluate(net, fen_indices, fen_offsets)[0], score)

    def test_written_gradient_is_autograds(self):
        chosen = spread_records(300)
        indices, offsets, _ = records.decode(chosen)
        model = train.make_model(64, 3, threads=3)
        with torch.no_grad():
            model.bias.uniform_(-0.5, 1.0)  # some nodes clamped on each side
        target = torch.rand(len(chosen))
        train.loss_of(model(train.Inputs(indices, offsets)), target, train.SHAPING).backward()
        # The same network from torch's own layers.
        bag = torch.nn.EmbeddingBag(768, 64, mode="sum")
        bias = torch.nn.Parameter(model.bias.detach().clone())
        output = torch.nn.Linear(128, 1)
        with torch.no_grad():
            bag.weight.copy_(model.accumulator.weight)
            output.weight.copy_(model.output.weight)
            output.bias.copy_(model.output.bias)
        hidden = (bag(torch.from_numpy(indices), torch.from_numpy(offsets)) + bias).clamp(0, 1)
        n = len(chosen)
        reference = output(torch.cat([hidden[:n], hidden[n:]], dim=1)).squeeze(1)
        train.loss_of(reference, target, train.SHAPING).backward()
        for mine, theirs in [(model.accumulator.weight, bag.weight), (model.bias, bias),
                             (model.output.weight, output.weight),
                             (model.output.bias, output.bias)]:
            torch.testing.assert_close(mine.grad, theirs.grad, rtol=1e-4, atol=1e-7)


class Runs(unittest.TestCase):
    def test_same_seed_gives_the_same_network_on_any_threads(self):
        one = train_run(state["data"], "again", ["--epochs", "12", "--threads", "1"])
        self.assertEqual(read_bytes(one), read_bytes(state["trained"]))
        other = train_run(state["data"], "seed8", ["--epochs", "12", "--seed", "8"])
        self.assertNotEqual(read_bytes(other), read_bytes(state["trained"]))

    def test_stopped_run_resumes_to_the_same_network(self):
        out = os.path.join(state["folder"], "stopped.nnue")
        folder = os.path.join(state["folder"], "stopped")
        args = [sys.executable, os.path.join(TRAINER, "train.py"), "--data", state["data"],
                "--out", out, "--checkpoint", folder, *QUICK, "--batch-size", "32",
                "--epochs", "6"]
        whole = train_run(state["data"], "unstopped", ["--batch-size", "32", "--epochs", "6"])
        proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            # Stopped during the second epoch, after the first one's line.
            for line in proc.stdout:
                if line.startswith("epoch 1/6:"):
                    proc.send_signal(signal.SIGINT)
                    break
            rest, err = proc.communicate(timeout=120)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(proc.returncode, 130, err[-2000:])
        self.assertRegex(rest, r"stopped in epoch \d+ after batch \d+")
        self.assertFalse(os.path.exists(out))
        rc, stdout, stderr = trainer("--resume", "--out", out, "--checkpoint", folder,
                                     "--epochs", "6", "--threads", "2")
        self.assertEqual(rc, 0, stderr[-2000:])
        self.assertEqual(read_bytes(out), read_bytes(whole))

    def test_a_folder_with_a_run_is_not_overwritten(self):
        checkpoint = os.path.join(state["folder"], "trained", "checkpoint.pt")
        before = read_bytes(checkpoint)
        rc, _, stderr = trainer("--data", state["data"], "--out", os.path.join(
            state["folder"], "x.nnue"), "--checkpoint", os.path.join(state["folder"], "trained"))
        self.assertEqual(rc, 2)
        self.assertIn("holds a run already", stderr)
        self.assertEqual(read_bytes(checkpoint), before)
        # A damaged checkpoint does not resume.
        damaged = os.path.join(state["folder"], "damaged")
        os.makedirs(damaged)
        with open(os.path.join(damaged, "checkpoint.pt"), "wb") as f:
            f.write(before[:len(before) // 2])
        rc, _, stderr = trainer("--resume", "--out", os.path.join(state["folder"], "x.nnue"),
                                "--checkpoint", damaged)
        self.assertEqual(rc, 1)
        self.assertRegex(stderr, r"^train.py: .*checkpoint.pt: not a checkpoint that can be read")
        self.assertEqual(stderr.count("\n"), 1)


class DataFiles(unittest.TestCase):
    def test_several_files_read_as_one(self):
        cut = os.path.join(state["folder"], "first.bin")
        with open(cut, "wb") as f:
            f.write(read_bytes(state["data"])[:32 * 1000])
        both = records.Dataset([cut, state["data"]])
        whole = records.open_file(state["data"])
        self.assertEqual(len(both), 1000 + len(whole))
        numbers = np.array([0, 999, 1000, 1001, len(both) - 1])
        self.assertEqual(both.read(numbers).tobytes(),
                         np.concatenate([whole[[0, 999, 0, 1]], whole[-1:]]).tobytes())
        self.assertEqual(both.locate(1500), (state["data"], 500))
        # The held-out games of a file are whole games.
        training, held_out = both.split(0.2, 3)
        self.assertEqual(len(training) + len(held_out), len(both))
        held = set(both.read(held_out[held_out >= 1000])["game"].tolist())
        trained = set(both.read(training[training >= 1000])["game"].tolist())
        self.assertTrue(held and trained and held.isdisjoint(trained))

class BadData(unittest.TestCase):
    def test_partial_last_record_is_ignored(self):
        cut = os.path.join(state["folder"], "cut.bin")
        shutil.copyfile(state["data"], cut)
        with open(cut, "ab") as f:
            f.write(b"\x01" * 7)
        self.assertEqual(read_bytes(train_run(cut, "cut", ["--epochs", "12"])),
                         read_bytes(state["trained"]))

    def test_bad_files_get_one_clear_line(self):
        folder = state["folder"]
        good = read_bytes(state["data"])
        # A record with a piece code that is no piece (15) in its first half.
        bad_code = bytearray(good[:3200])
        bad_code[32 * 5 + 8] = (bad_code[32 * 5 + 8] & 0xF0) | 15
        no_king = bytearray(good[:3200])
        no_king[32 * 7:32 * 7 + 24] = struct.pack("<Q", 1 << 12) + bytes([1]) + bytes(15)
        cases = [("empty.bin", b"", "no whole record"), ("short.bin", b"\0" * 31, "no whole record"),
                 ("noise.bin", os.urandom(3200), "not a training-data file"),
                 ("code.bin", bytes(bad_code), "record 5: unknown piece code"),
                 ("king.bin", bytes(no_king), "record 7: not one king a side")]
        for name, content, message in cases:
            with self.subTest(name=name):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(content)
                rc, _, stderr = trainer("--data", state["data"], path, "--out",
                                        os.path.join(folder, "bad.nnue"), "--checkpoint",
                                        os.path.join(folder, "bad-" + name))
                self.assertEqual(rc, 1, stderr[-2000:])
                self.assertEqual(stderr.count("\n"), 1, stderr[-2000:])
                self.assertIn(path, stderr)
                self.assertIn(message, stderr)
        for path, message in [(os.path.join(folder, "missing.bin"), "No such file or directory"),
                              (folder, "not a regular file")]:
            with self.subTest(path=path):
                rc, _, stderr = trainer("--data", path, "--out", os.path.join(folder, "bad.nnue"),
                                        "--checkpoint", os.path.join(folder, "bad-other"))
                self.assertEqual(rc, 1)
                self.assertEqual(stderr, f"train.py: {path}: {message}\n")


class Program(unittest.TestCase):
    def test_program_scores_positions_as_the_trainer(self):
        options = engine.answers(["uci", "quit"])
        if "option name Use Network type check default false" not in options:
            self.skipTest('the program has no "Use Network" option')
        # The first network's size and a smaller one.
        for hidden, net_path in [(64, state["trained"]),
                                 (256, train_run(state["data"], "full", ["--epochs", "4"],
                                                 QUICK[2:] + ["--hidden", "256"]))]:
            with self.subTest(hidden=hidden):
                net = network_file.read(net_path)
                self.assertEqual(net.hidden, hidden)
                chosen = spread_records(150)
                indices, offsets, _ = records.decode(chosen)
                expected = network_file.evaluate(net, indices, offsets).tolist()
                fens = [records.record_fen(r) for r in chosen]
                self.assertEqual(sorted(set(r["side"] for r in chosen)), [0, 1])
                self.assertGreater(len(set(expected)), 30, "a network that says nothing")
                self.assertEqual(self.program_scores(net_path, fens), expected)

    def program_scores(self, path, fens):
        """The "Network evaluation" the program prints for each position."""
        s = engine.Session()
        self.addCleanup(s.close)
        s.send(f"setoption name Network File value {path}", "setoption name Use Network value true")
        loaded = s.ready()
        self.assertTrue(any(l.startswith("info string Network loaded: ") for l in loaded), loaded)
        scores = []
        for fen in fens:
            s.send(f"position fen {fen}", "eval")
            lines = s.ready()
            found = [m for l in lines if (m := NETWORK_LINE.fullmatch(l))]
            self.assertEqual(len(found), 1, f"{fen}: {lines}")
            scores.append(int(found[0].group(1)))
        return scores


if __name__ == "__main__":
    engine.main()
