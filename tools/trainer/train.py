#!/usr/bin/python3
"""Trains Tolmarin's network on training-data files made by tools/datagen and
exports it in the engine's format (network_file.py).

  /usr/bin/python3 tools/trainer/train.py --data data/*.bin --out eval/default.nnue \\
      --checkpoint data/run1 --epochs 20 --hidden 256 --threads 6 --seed 1 \\
      --lambda 0.3 --scale 400

The network: the 768 inputs of each side's pieces feed one shared layer of H
nodes (the accumulator, with its bias), clamped to [0, 1]; the side to move's
H values then the other side's feed one output, and the score in centipawns
is 400 times that output. The target blends the game's result for the side
to move (0, 0.5, 1) with sigmoid(score / scale) by --lambda; the loss
compares sigmoid(prediction / scale) with it (|difference| ** --power, 2 the
mean squared error). Adam, with a cosine learning-rate schedule from --lr to
--final-lr over all epochs; the weights are clipped after every step so that
they fit the engine's integers.

Whole games, drawn by the seed, are held out for a validation loss each epoch.
After each epoch the checkpoint folder gets the state of the run
(checkpoint.pt) and that epoch's network (epoch-N.nnue). Ctrl-C (or SIGTERM)
saves the state after the current batch and stops (status 130); the same
command with --resume goes on from there, and ends with the network it would
have made without the stop. The same seed, data and settings give the same
network, byte for byte, whatever --threads is.

Exit status: 0 when trained (and exported), 1 on an error, 130 when stopped."""

import argparse
import concurrent.futures
import math
import os
import signal
import sys
import time
import warnings

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import network_file  # noqa: E402
import records  # noqa: E402

# The settings that shape the network: a resumed run keeps those it had.
SHAPING = {"hidden": 256, "wdl": 0.3, "scale": 400.0, "lr": 3e-3, "final_lr": 1e-5,
           "batch_size": 16384, "power": 2.0, "validation": 0.02, "seed": 1}
STOPPED = 130

# PyTorch warns once, at the first compressed-row tensor, that they are new.
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    torch.sparse_csr_tensor(torch.tensor([0, 0]), torch.tensor([], dtype=torch.int64),
                            torch.tensor([]), size=(1, 1))


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--data", nargs="+", help="training-data files (tools/datagen)")
    p.add_argument("--out", required=True, help="the network file to write at the end")
    p.add_argument("--checkpoint", required=True, metavar="DIR",
                   help="folder for the run's state and each epoch's network")
    p.add_argument("--resume", action="store_true",
                   help="go on with the run saved in the checkpoint folder")
    p.add_argument("--epochs", type=int, default=10,
                   help="passes over the data (default 10); a resumed run may be given more")
    p.add_argument("--threads", type=int, default=min(6, os.cpu_count() or 1),
                   help="PyTorch's threads (default 6, or fewer processors)")
    p.add_argument("--hidden", type=int, help=f"hidden nodes per side (default {SHAPING['hidden']})")
    p.add_argument("--lambda", dest="wdl", type=float,
                   help=f"weight of the game's result in the target (default {SHAPING['wdl']})")
    p.add_argument("--scale", type=float,
                   help=f"centipawns of the sigmoid's unit (default {SHAPING['scale']:g})")
    p.add_argument("--lr", type=float, help=f"first learning rate (default {SHAPING['lr']:g})")
    p.add_argument("--final-lr", type=float,
                   help=f"last learning rate (default {SHAPING['final_lr']:g})")
    p.add_argument("--batch-size", type=int, help=f"default {SHAPING['batch_size']}")
    p.add_argument("--power", type=float,
                   help=f"exponent of the loss, 2 or 2.5 (default {SHAPING['power']:g})")
    p.add_argument("--validation", type=float,
                   help=f"share of the games held out (default {SHAPING['validation']:g})")
    p.add_argument("--seed", type=int, help=f"default {SHAPING['seed']}")
    args = p.parse_args(argv)
    if args.epochs < 1 or args.threads < 1:
        p.error("--epochs and --threads must be at least 1")
    if not args.resume and not args.data:
        p.error("--data is needed to start a run")
    return args, p


def settings_of(args, saved, parser):
    """The shaping settings: the saved ones of a resumed run (a different
    value given for one is an error), else those given or the defaults."""
    given = {k: getattr(args, k) for k in SHAPING if getattr(args, k) is not None}
    if saved is None:
        settings = {**SHAPING, **given}
    else:
        for k, v in given.items():
            if v != saved[k]:
                parser.error(f"the run in {args.checkpoint} has {k} {saved[k]}, not {v}: "
                             "a resumed run keeps its settings")
        settings = dict(saved)
    s = settings
    if s["hidden"] % 32 or not 32 <= s["hidden"] <= 1024:
        parser.error("--hidden must be a multiple of 32 from 32 to 1024")
    if not (0 <= s["wdl"] <= 1 and s["scale"] > 0 and s["lr"] > 0 and s["final_lr"] > 0
            and s["batch_size"] >= 1 and s["power"] >= 1 and 0 <= s["validation"] < 1):
        parser.error("a setting is out of its range")
    return settings


class Inputs:
    """One batch of positions as the model takes it: the feature indices of
    2B bags (the side to move's of every position, then the other side's)
    with each bag's offset, and the same incidence transposed (the bags of
    each feature, rising, as compressed rows) for the backward pass."""

    def __init__(self, indices, offsets):
        bags = np.repeat(np.arange(len(offsets)), np.diff(np.append(offsets, len(indices))))
        # A stable sort of 16-bit keys is a radix sort in numpy.
        order = np.argsort(indices.astype(np.int16), kind="stable")
        rows = np.zeros(records.INPUTS + 1, dtype=np.int64)
        np.cumsum(np.bincount(indices, minlength=records.INPUTS), out=rows[1:])
        self.indices, self.offsets = torch.from_numpy(indices), torch.from_numpy(offsets)
        self.rows, self.columns = rows, torch.from_numpy(bags[order])
        self.bags = len(offsets)


class Forward(torch.autograd.Function):
    """The network's output for a batch, with its gradients written out: the
    accumulators (EmbeddingBag's sum of the features' weights, plus the
    bias), CReLU, and the output from the side to move's half and the
    other's. Autograd's own backward of these steps is about three times
    slower here: EmbeddingBag's backward runs on one thread, and each step
    allocates and walks batch-sized tensors of its own.

    The weights' gradient is the transposed incidence of the batch (the bags
    of each feature) times the accumulators' gradient, a compressed-row
    product in blocks of features on several threads. Each row sums its
    bags in order whatever the blocks, so the threads do not change it."""

    @staticmethod
    def forward(ctx, w1, b1, w2, b2, inputs, pool):
        accumulators = torch.nn.functional.embedding_bag(inputs.indices, w1, inputs.offsets,
                                                         mode="sum")
        accumulators += b1
        active = (accumulators > 0) & (accumulators < 1)
        hidden = accumulators.clamp_(0, 1)
        batch, size = inputs.bags // 2, w1.shape[1]
        out = torch.mv(hidden[:batch], w2[:size]) + torch.mv(hidden[batch:], w2[size:]) + b2
        ctx.save_for_backward(hidden, active, w2)
        ctx.inputs, ctx.pool = inputs, pool
        return out

    @staticmethod
    def backward(ctx, grad):
        hidden, active, w2 = ctx.saved_tensors
        inputs, pool = ctx.inputs, ctx.pool
        batch, size = inputs.bags // 2, hidden.shape[1]
        grad_w2 = torch.cat([torch.mv(hidden[:batch].t(), grad), torch.mv(hidden[batch:].t(), grad)])
        grad_acc = torch.mul(active.view(2, batch, size), w2.view(2, 1, size))
        grad_acc.mul_(grad.view(1, batch, 1))
        grad_acc = grad_acc.view(2 * batch, size)
        rows = inputs.rows
        # Blocks of about equal numbers of entries.
        ends = np.searchsorted(rows, np.linspace(0, rows[-1], pool._max_workers + 1)[1:-1])
        bounds = [0, *sorted(set(int(e) for e in ends) - {0, records.INPUTS}), records.INPUTS]

        def block(k):
            lo, hi = bounds[k], bounds[k + 1]
            matrix = torch.sparse_csr_tensor(
                torch.from_numpy(rows[lo:hi + 1] - rows[lo]),
                inputs.columns[rows[lo]:rows[hi]], torch.ones(int(rows[hi] - rows[lo])),
                size=(hi - lo, inputs.bags))
            return torch.sparse.mm(matrix, grad_acc)
        grad_w1 = torch.cat(list(pool.map(block, range(len(bounds) - 1))))
        return grad_w1, grad_acc.sum(0), grad_w2, grad.sum().view(1), None, None


class Model(torch.nn.Module):
    """The float network: both perspectives share the accumulator's weights."""

    def __init__(self, hidden, threads=1):
        super().__init__()
        self.accumulator = torch.nn.EmbeddingBag(records.INPUTS, hidden, mode="sum")
        self.bias = torch.nn.Parameter(torch.zeros(hidden))
        self.output = torch.nn.Linear(2 * hidden, 1)
        self.pool = concurrent.futures.ThreadPoolExecutor(threads)

    def forward(self, inputs):
        """The output (centipawns / 400) of each position."""
        return Forward.apply(self.accumulator.weight, self.bias, self.output.weight.view(-1),
                             self.output.bias, inputs, self.pool)

    def clip(self):
        with torch.no_grad():
            self.accumulator.weight.clamp_(-network_file.W1_LIMIT, network_file.W1_LIMIT)
            self.bias.clamp_(-network_file.W1_LIMIT, network_file.W1_LIMIT)
            self.output.weight.clamp_(-network_file.W2_LIMIT, network_file.W2_LIMIT)

    def floats(self):
        """(w1, b1, w2, b2) as numpy float arrays, in the file's layout."""
        return (self.accumulator.weight.detach().numpy(), self.bias.detach().numpy(),
                self.output.weight.detach().numpy()[0], float(self.output.bias.detach()[0]))


def make_model(hidden, seed, threads):
    """A new model, its weights drawn from the seed: small enough that the
    30-odd inputs of a position leave the accumulator inside [0, 1] mostly."""
    torch.manual_seed(seed)
    model = Model(hidden, threads)
    with torch.no_grad():
        model.accumulator.weight.uniform_(-0.1, 0.1)
    return model


def load_data(paths, sizes=None):
    """The data set, with the number of records of each file (a resumed run
    reads only the records its files had when it started)."""
    return records.Dataset(paths, sizes)


def batch_of(dataset, numbers, settings):
    """The model's input and the target of some records, as tensors."""
    numbers = np.sort(numbers)
    chosen = dataset.read(numbers)
    try:
        indices, offsets, _ = records.decode(chosen)
    except records.BadRecord as e:
        path, at = dataset.locate(numbers[e.index])
        raise records.DataError(f"{path}: record {at}: {e.message}") from None
    target = records.targets(chosen, settings["wdl"], settings["scale"])
    return Inputs(indices, offsets), torch.from_numpy(target)


def batches(dataset, numbers, settings, first=0):
    """The batches of the record numbers in order from batch first, each
    decoded by a second thread while the model trains on the one before."""
    size = settings["batch_size"]
    starts = range(first * size, len(numbers), size)
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        ahead = [pool.submit(batch_of, dataset, numbers[s:s + size], settings)
                 for s in starts[:2]]
        for i in range(len(starts)):
            batch = ahead.pop(0).result()
            if i + 2 < len(starts):
                s = starts[i + 2]
                ahead.append(pool.submit(batch_of, dataset, numbers[s:s + size], settings))
            yield batch


def loss_of(prediction, target, settings):
    """Mean |sigmoid(cp / scale) - target| ** power over the batch."""
    expected = torch.sigmoid(prediction * (network_file.SCALE / settings["scale"]))
    return (expected - target).abs().pow(settings["power"]).mean()


def learning_rate(settings, progress):
    """Cosine from lr to final_lr as progress (epochs done, fractional) goes
    from 0 to the number of epochs."""
    lr, final, epochs = settings["lr"], settings["final_lr"], settings["epochs"]
    return final + (lr - final) * 0.5 * (1 + math.cos(math.pi * min(progress / epochs, 1)))


def run_epoch(model, optimiser, dataset, numbers, settings, state, stop):
    """Trains one epoch from the state's batch on; the state (batch, loss sum,
    positions, time) is updated as it goes. False when stopped before the
    end."""
    size = settings["batch_size"]
    count = math.ceil(len(numbers) / size)
    bar = Progress(state["epoch"], settings["epochs"], len(numbers))
    started = time.monotonic() - state["seconds"]
    for inputs, target in batches(dataset, numbers, settings, state["batch"]):
        for group in optimiser.param_groups:
            group["lr"] = learning_rate(settings, state["epoch"] + state["batch"] / count)
        optimiser.zero_grad(set_to_none=True)
        loss = loss_of(model(inputs), target, settings)
        loss.backward()
        optimiser.step()
        model.clip()
        state["batch"] += 1
        state["loss_sum"] += loss.item() * len(target)
        state["positions"] += len(target)
        state["seconds"] = time.monotonic() - started
        bar.show(state["positions"], state["seconds"], state["loss_sum"] / state["positions"])
        if stop["requested"]:
            bar.end()
            return False
    bar.end()
    return True


def validate(model, dataset, numbers, settings):
    """The loss over the held-out records (None without any)."""
    if len(numbers) == 0:
        return None
    total = 0.0
    with torch.no_grad():
        for inputs, target in batches(dataset, numbers, settings):
            total += loss_of(model(inputs), target, settings).item() * len(target)
    return total / len(numbers)


def clock(seconds):
    seconds = int(seconds)
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


class Progress:
    """A text bar on stderr: redrawn in place on a terminal, a line every 30
    seconds otherwise."""

    def __init__(self, epoch, epochs, total):
        self.epoch, self.epochs, self.total = epoch, epochs, total
        self.terminal = sys.stderr.isatty()
        self.shown = 0.0
        self.drawn = False

    def show(self, done, seconds, loss):
        if seconds - self.shown < (0.25 if self.terminal else 30) and done < self.total:
            return
        self.shown = seconds
        rate = done / seconds if seconds > 0 else 0
        left = (self.total - done) / rate if rate else 0
        after = (self.epochs - self.epoch - 1) * self.total / rate if rate else 0
        filled = int(30 * done / self.total)
        line = (f"epoch {self.epoch + 1}/{self.epochs} [{'#' * filled}{'.' * (30 - filled)}] "
                f"{100 * done // self.total:3d}% {done:,}/{self.total:,} {rate:,.0f} pos/s "
                f"loss {loss:.6f} {clock(left)} left ({clock(left + after)} for the run)")
        sys.stderr.write(("\r" + line + "\033[K") if self.terminal else line + "\n")
        sys.stderr.flush()
        self.drawn = True

    def end(self):
        if self.terminal and self.drawn:
            sys.stderr.write("\n")


def save_checkpoint(folder, model, optimiser, settings, dataset, state, history):
    """The run's state, written through a temporary file so that a stop while
    writing keeps the previous one."""
    path = os.path.join(folder, "checkpoint.pt")
    temporary = path + ".tmp"
    torch.save({"model": model.state_dict(), "optimiser": optimiser.state_dict(),
                "settings": settings, "data": list(zip(dataset.paths, dataset.sizes)),
                "state": state, "history": history, "torch_rng": torch.get_rng_state(),
                "numpy_rng": np.random.get_state()}, temporary)
    os.replace(temporary, path)


def export(model, path):
    """Writes the model, quantised, in the engine's format."""
    network_file.write(path, network_file.quantise(*model.floats()))


def start_or_resume(args, parser):
    """(model, optimiser, settings, dataset, state, history) of a new run or
    of the one saved in the checkpoint folder."""
    path = os.path.join(args.checkpoint, "checkpoint.pt")
    if args.resume:
        if not os.path.isfile(path):
            raise records.DataError(f"{path}: no checkpoint to resume")
        try:
            saved = torch.load(path)
        except Exception as e:  # a damaged file fails inside the unpickler, in many ways
            raise records.DataError(f"{path}: not a checkpoint that can be read ({e})") from None
        paths = [p for p, _ in saved["data"]]
        if args.data and [os.path.abspath(p) for p in args.data] != \
                [os.path.abspath(p) for p in paths]:
            parser.error(f"the run in {args.checkpoint} trains on {' '.join(paths)}")
        settings = settings_of(args, saved["settings"], parser)
        settings["epochs"] = args.epochs
        dataset = load_data(paths, [n for _, n in saved["data"]])
        model = Model(settings["hidden"], args.threads)
        model.load_state_dict(saved["model"])
        optimiser = torch.optim.Adam(model.parameters(), lr=settings["lr"])
        optimiser.load_state_dict(saved["optimiser"])
        torch.set_rng_state(saved["torch_rng"])
        np.random.set_state(saved["numpy_rng"])
        return model, optimiser, settings, dataset, saved["state"], saved["history"]
    if os.path.exists(path):
        parser.error(f"{args.checkpoint} holds a run already: --resume goes on with it, "
                     "or give another folder")
    settings = settings_of(args, None, parser)
    settings["epochs"] = args.epochs
    dataset = load_data(args.data)
    model = make_model(settings["hidden"], settings["seed"], args.threads)
    optimiser = torch.optim.Adam(model.parameters(), lr=settings["lr"])
    state = {"epoch": 0, "batch": 0, "loss_sum": 0.0, "positions": 0, "seconds": 0.0}
    return model, optimiser, settings, dataset, state, []


def train(args, parser):
    torch.set_num_threads(args.threads)
    torch.use_deterministic_algorithms(True)
    model, optimiser, settings, dataset, state, history = start_or_resume(args, parser)
    os.makedirs(args.checkpoint, exist_ok=True)
    training, held_out = dataset.split(settings["validation"], settings["seed"])
    if len(training) == 0:
        raise records.DataError("every game was held out for validation: lower --validation")
    print(f"{len(dataset):,} positions in {len(dataset.paths)} file(s): {len(training):,} "
          f"to train on, {len(held_out):,} held out; {sum(p.numel() for p in model.parameters()):,}"
          f" weights; {args.threads} threads", flush=True)
    stop = {"requested": False}

    def request_stop(signum, frame):
        stop["requested"] = True
    signal.signal(signal.SIGINT, request_stop)
    signal.signal(signal.SIGTERM, request_stop)

    while state["epoch"] < settings["epochs"]:
        epoch = state["epoch"]
        order = np.random.default_rng([settings["seed"], epoch]).permutation(training)
        finished = run_epoch(model, optimiser, dataset, order, settings, state, stop)
        if finished:
            loss = validate(model, dataset, held_out, settings) if not stop["requested"] else None
            history.append({"epoch": epoch + 1, "loss": state["loss_sum"] / state["positions"],
                            "validation": loss, "seconds": state["seconds"],
                            "speed": state["positions"] / max(state["seconds"], 1e-9)})
            report(history[-1], settings, optimiser)
            export(model, os.path.join(args.checkpoint, f"epoch-{epoch + 1}.nnue"))
            state = {"epoch": epoch + 1, "batch": 0, "loss_sum": 0.0, "positions": 0,
                     "seconds": 0.0}
        save_checkpoint(args.checkpoint, model, optimiser, settings, dataset, state, history)
        if stop["requested"]:
            print(f"stopped in epoch {state['epoch'] + 1} after batch {state['batch']}: the "
                  f"run is saved in {args.checkpoint}; the same command with --resume goes on",
                  flush=True)
            return STOPPED
    export(model, args.out)
    print(f"wrote {args.out}", flush=True)
    return 0


def report(entry, settings, optimiser):
    validation = "-" if entry["validation"] is None else f"{entry['validation']:.6f}"
    print(f"epoch {entry['epoch']}/{settings['epochs']}: loss {entry['loss']:.6f}, validation "
          f"{validation}, lr {optimiser.param_groups[0]['lr']:.2e}, {entry['speed']:,.0f} "
          f"positions/s, {entry['seconds']:.1f} s", flush=True)


def main(argv=None):
    args, parser = parse_args(argv)
    try:
        return train(args, parser)
    except (records.DataError, network_file.NetworkError, ValueError, OSError) as e:
        print(f"train.py: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
