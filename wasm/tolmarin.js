'use strict';
// Tolmarin, the chess engine, compiled to WebAssembly, for node.
//
// As a program, `node tolmarin.js [--single|--lean] [command...]` is a UCI engine
// on standard input and output like the native one (a command on the
// command line runs once). As a module it starts engines for a program:
//
//   const { start } = require('tolmarin');
//   const engine = start();
//   engine.on('line', (line) => console.log(line));
//   engine.send('go depth 12');
//
// The threaded engine needs shared memory, which node always has; --single
// (or start({ threads: false })) runs the single-threaded one, --lean
// (start({ lean: true })) tolmarin-lean.
const fs = require('fs');
const path = require('path');
const { EventEmitter } = require('events');
const { sendLine, runPausingMain } = require('./engine_io.js');

// The engines: tolmarin threaded or single-threaded, and tolmarin-lean
// (threaded only).
function engineName(options) {
  if (options.lean) return 'tolmarin-lean-node';
  return options.threads === false ? 'tolmarin-node-single' : 'tolmarin-node';
}

// One engine: send() hands it a line, 'line' events bring each line it
// writes to its output and 'error-line' those of its error stream ("bench"
// reports there); 'exit' (and the promise `exited`) its exit status.
class Engine extends EventEmitter {
  constructor(options = {}) {
    super();
    const name = engineName(options);
    const factory = require(path.join(__dirname, name + '.js'));
    this.pending = [];
    this.module = null;
    this.running = true;
    // A running engine keeps the program alive, as a child process would:
    // the runtime's workers do not.
    const keepAlive = setInterval(() => {}, 1 << 30);
    this.exited = new Promise((resolve) => {
      this.finish = (status) => {
        if (!this.running) return;
        this.running = false;
        clearInterval(keepAlive);
        this.emit('exit', status);
        resolve(status);
      };
    });
    const single = name.endsWith('-single');
    const args = options.arguments || [];
    factory({
      arguments: args,
      // The single-threaded engine's main function pauses (while it waits
      // for input, among others), and the runtime does not see its end: it
      // is called here, where its end is seen.
      noInitialRun: single,
      // Loaded from the file here: node's fetch cannot read a path.
      wasmBinary: fs.readFileSync(path.join(__dirname, name + '.wasm')),
      tolmarinPrint: (stream, text) => this.emit(stream === 2 ? 'error-line' : 'line', text),
      onExit: (status) => this.finish(status),
      // The runtime calls quit after onExit at the end, and also while the
      // engine goes on (its main function waiting for input on the host's
      // event loop), where it expects it to throw.
      quit: (status, toThrow) => {
        if (this.running) throw toThrow;
      },
      onAbort: (what) => {
        this.emit('error-line', 'Aborted: ' + what);
        this.finish(1);
      },
    }).then((module) => {
      this.module = module;
      if (single) runPausingMain(module, args).then((status) => this.finish(status));
      for (const line of this.pending.splice(0)) this.send(line);
    });
  }

  // One command line; the line break, if any, is dropped.
  send(line) {
    if (!this.running) return;
    if (line === null) return this.end();
    if (!this.module) {
      this.pending.push(line);
      return;
    }
    sendLine(this.module, String(line).replace(/\r?\n$/, ''));
  }

  // The end of input, which ends the engine as "quit" does.
  end() {
    if (!this.module) {
      this.pending.push(null);
      return;
    }
    if (this.running) this.module._tolmarin_end_input();
  }

  quit() {
    this.send('quit');
    return this.exited;
  }
}

function start(options) {
  return new Engine(options);
}

function main(argv) {
  const options = { threads: true, lean: false };
  for (; argv.length && argv[0].startsWith('--'); argv = argv.slice(1)) {
    if (argv[0] === '--single') options.threads = false;
    else if (argv[0] === '--lean') options.lean = true;
    else {
      process.stderr.write('tolmarin: unknown flag ' + argv[0] + ' (--single, --lean)\n');
      process.exit(2);
    }
  }
  options.arguments = argv;
  const engine = start(options);
  engine.on('line', (line) => process.stdout.write(line + '\n'));
  engine.on('error-line', (line) => process.stderr.write(line + '\n'));
  engine.exited.then((status) => process.exit(status));
  let rest = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', (chunk) => {
    const lines = (rest + chunk).split('\n');
    rest = lines.pop();
    for (const line of lines) engine.send(line);
  });
  process.stdin.on('end', () => {
    if (rest) engine.send(rest);
    engine.end();
  });
}

module.exports = { start, Engine, main };

if (require.main === module) main(process.argv.slice(2));
