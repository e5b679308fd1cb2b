// The engine behind its Web Worker: UCI lines go in by postMessage and come
// back one message per line. This file knows nothing of the engine's build;
// any worker with that interface serves.
import { parseBestMove, parseInfo, parseOption } from './uci.js';

export class Engine {
  constructor(url) {
    this.url = url;
    this.options = new Map();
    this.name = '';
    this.lineListeners = [];
    this.waiters = [];
    this.current = null; // the search whose bestmove is still to come
    this.next = null; // the search to start once it has come
    this.queuedOptions = new Map(); // options to set between searches
    this.failed = null;
  }

  // Starts the worker and does the UCI handshake; resolves once "readyok"
  // has come, with the time it took from the page's start.
  async start() {
    this.worker = new Worker(this.url);
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => this.fail(event.message || 'the engine failed');
    const uciok = this.waitFor((line) => line === 'uciok');
    this.send('uci');
    // An engine that never answers is reported, not waited for forever.
    let timer;
    const silent = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('it did not answer "uci" within a minute')), 60000);
    });
    try {
      await Promise.race([uciok, silent]);
      await Promise.race([this.ready(), silent]);
    } finally {
      clearTimeout(timer);
    }
    this.readyAt = performance.now();
    return this.readyAt;
  }

  // A worker that fails has lost its engine: what waits for it is told, the
  // searches end without a move, and onCrash (once) may start another.
  fail(why) {
    for (const l of this.lineListeners) l(`(engine error: ${why})`, 'error');
    if (this.failed) return;
    this.failed = why;
    for (const w of this.waiters.splice(0)) w.reject(new Error(why));
    for (const search of [this.current, this.next]) if (search) search.resolve(null);
    this.current = null;
    this.next = null;
    if (this.readyAt !== undefined && this.onCrash) this.onCrash(why);
  }

  terminate() {
    if (this.worker) this.worker.terminate();
  }

  send(line) {
    if (this.failed) return;
    for (const l of this.lineListeners) l(line, 'in');
    this.worker.postMessage(line);
  }

  ready() {
    const readyok = this.waitFor((line) => line === 'readyok');
    this.send('isready');
    return readyok;
  }

  onLine(listener) {
    this.lineListeners.push(listener);
  }

  waitFor(test) {
    if (this.failed) return Promise.reject(new Error(this.failed));
    return new Promise((resolve, reject) => this.waiters.push({ test, resolve, reject }));
  }

  receive(data) {
    for (const line of String(data).split('\n')) {
      if (line.trim() !== '') this.receiveLine(line.trimEnd());
    }
  }

  receiveLine(line) {
    for (const l of this.lineListeners) l(line, 'out');
    if (line.startsWith('info string engine aborted')) {
      this.fail(line.slice(12));
      return;
    }
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) {
      if (w.test(line)) w.resolve(line);
      else this.waiters.push(w);
    }
    if (line.startsWith('id name ')) {
      this.name = line.slice(8).trim();
    } else if (line.startsWith('option name ')) {
      const option = parseOption(line);
      if (option) this.options.set(option.name, option);
    } else if (line.startsWith('info string Invalid FEN')) {
      this.refused(line.slice(12));
    } else if (line.startsWith('info ')) {
      const search = this.current;
      if (search && !search.cancelled && search.onInfo) {
        const info = parseInfo(line);
        if (info) search.onInfo(info);
      }
    } else if (line.startsWith('bestmove')) {
      this.finishSearch(parseBestMove(line));
    }
  }

  // The engine refused the position of the search just started, and
  // searches the one it had: nothing of that search may be shown.
  refused(why) {
    const search = this.current;
    if (!search || search.cancelled) return;
    search.cancelled = true;
    this.send('stop');
    if (search.onRefused) search.onRefused(why);
  }

  option(name) {
    return this.options.get(name);
  }

  // Options may not change while the engine searches: they are kept until
  // the search in progress has ended.
  setOption(name, value) {
    if (!this.options.has(name)) return false;
    if (this.current) {
      this.queuedOptions.set(name, value);
    } else {
      this.send(`setoption name ${name} value ${value}`);
    }
    return true;
  }

  // Searches a position: { fen, moves: [uci], go: 'go depth 12', onInfo,
  // onRefused(why) }.
  // Resolves with the best move, or null if another search replaced it
  // before it ended. A search in progress is stopped first.
  search(job) {
    return new Promise((resolve) => {
      const search = { ...job, resolve, cancelled: false };
      if (this.current) {
        if (this.next) this.next.resolve(null);
        this.next = search;
        if (!this.current.cancelled) {
          this.current.cancelled = true;
          this.send('stop');
        }
      } else {
        this.run(search);
      }
    });
  }

  // Ends the search in progress; its bestmove still resolves it.
  stop() {
    if (this.next) {
      this.next.resolve(null);
      this.next = null;
    }
    if (this.current && !this.current.stopping) {
      this.current.stopping = true;
      this.send('stop');
    }
  }

  flushOptions() {
    for (const [name, value] of this.queuedOptions) this.send(`setoption name ${name} value ${value}`);
    this.queuedOptions.clear();
  }

  run(search) {
    this.flushOptions();
    this.current = search;
    const moves = search.moves && search.moves.length ? ` moves ${search.moves.join(' ')}` : '';
    this.send(`position fen ${search.fen}${moves}`);
    this.send(search.go);
  }

  finishSearch(bestmove) {
    const search = this.current;
    if (!search) return;
    this.current = null;
    search.resolve(search.cancelled ? null : bestmove);
    const next = this.next;
    this.next = null;
    if (next) this.run(next);
    else this.flushOptions();
  }
}
