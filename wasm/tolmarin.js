'use strict';
// Tolmarin, the chess engine, compiled to WebAssembly, for node.
//
// As a program, `node tolmarin.js [--single] [command...]` is a UCI engine
// on standard input and output like the native one (a command on the
// command line runs once). As a module it starts engines for a program:
//
//   const { start } = require('tolmarin');
//   const engine = start();
//   engine.on('line', (line) => console.log(line));
//   engine.send('go depth 12');
//
// The threaded engine needs shared memory, which node always has; --single
// (or start({ threads: false })) runs the single-threaded one.
const fs = require('fs');
const path = require('path');
const { EventEmitter } = require('events');

const Flavours = { threads: 'tolmarin-node', single: 'tolmarin-node-single' };

// One engine: send() hands it a line, 'line' events bring each line it
// writes to its output and 'error-line' those of its error stream ("bench"
// reports there); 'exit' (and the promise `exited`) its exit status.
class Engine extends EventEmitter {
  constructor(options = {}) {
    super();
    const name = options.threads === false ? Flavours.single : Flavours.threads;
    const factory = require(path.join(__dirname, name + '.js'));
    this.pending = [];
    this.module = null;
    this.running = true;
    this.exited = new Promise((resolve) => {
      this.finish = (status) => {
        if (!this.running) return;
        this.running = false;
        this.emit('exit', status);
        resolve(status);
      };
    });
    factory({
      arguments: options.arguments || [],
      // Loaded from the file here: node's fetch cannot read a path.
      wasmBinary: fs.readFileSync(path.join(__dirname, name + '.wasm')),
      tolmarinPrint: (stream, text) => this.emit(stream === 2 ? 'error-line' : 'line', text),
      onExit: (status) => this.finish(status),
      // The runtime calls quit also while the engine goes on (its main
      // function waits for input on the host's event loop); only onExit
      // means the end. Throwing is what the runtime expects of it.
      quit: (status, toThrow) => {
        throw toThrow;
      },
      onAbort: (what) => {
        this.emit('error-line', 'Aborted: ' + what);
        this.finish(1);
      },
    }).then((module) => {
      this.module = module;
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
    const m = this.module;
    const text = String(line).replace(/\r?\n$/, '');
    const size = m.lengthBytesUTF8(text) + 1;
    const buffer = m._malloc(size);
    m.stringToUTF8(text, buffer, size);
    m._tolmarin_send_line(buffer);
    m._free(buffer);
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
  const single = argv[0] === '--single';
  const engine = start({ threads: !single, arguments: single ? argv.slice(1) : argv });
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
