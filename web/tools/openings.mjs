// Builds the page's table of opening names: node openings.mjs <out.json> <tsv>...
// Each line of a .tsv is "eco<TAB>name<TAB>moves in SAN"; the table maps
// the position after the moves (the first four FEN fields) to [eco, name].
// Where two openings reach one position the first listed keeps it.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(path.join(import.meta.dirname, '..', 'package.json'));
const { Chess } = require('chess.js');

const [out, ...files] = process.argv.slice(2);
const table = {};
let count = 0;
for (const file of files) {
  const lines = fs.readFileSync(file, 'utf8').split('\n').slice(1);
  lines.forEach((line, i) => {
    if (line.trim() === '') return;
    const [eco, name, moves] = line.split('\t');
    const chess = new Chess();
    try {
      for (const san of moves.replace(/\d+\.+/g, ' ').trim().split(/\s+/)) chess.move(san);
    } catch (e) {
      throw new Error(`${file}:${i + 2}: ${e.message}`);
    }
    const key = chess.fen().split(' ', 4).join(' ');
    if (!(key in table)) table[key] = [eco, name];
    count++;
  });
}
fs.writeFileSync(out, JSON.stringify(table));
