// The README's code examples in JavaScript, run as written: the node
// program against build/wasm (as the package "tolmarin"), the web page's
// worker in the browser against build/web. Each names its block by the
// line it starts on.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Chess, SOURCE, noRequestLeft, open, plainServer } from './harness.mjs';

const WASM = path.resolve(process.env.TOLMARIN_WASM_DIR || path.join(SOURCE, 'build', 'wasm'));

// Every ```js block: { line, code }.
function examples() {
  const lines = fs.readFileSync(path.join(SOURCE, 'README.md'), 'utf8').split('\n');
  const blocks = [];
  let open = null;
  lines.forEach((text, i) => {
    if (open === null && text.trim() === '```js') open = { line: i + 2, code: [] };
    else if (open !== null && text.trim() === '```') {
      blocks.push({ line: open.line, code: open.code.join('\n') });
      open = null;
    } else if (open !== null) open.code.push(text);
  });
  return blocks;
}

const blocks = examples();
const forNode = blocks.filter((b) => /require\('tolmarin'\)/.test(b.code));
const forPage = blocks.filter((b) => /new Worker\('worker\.js'\)/.test(b.code));

describe('the README\'s examples', () => {
  test('every JavaScript example is one that this test runs', () => {
    assert.ok(blocks.length >= 2);
    assert.equal(forNode.length + forPage.length, blocks.length, 'a block that is neither for node nor for a page');
  });

  for (const block of forNode) {
    test(`the node example (README line ${block.line}) searches, prints its bestmove and exits`, { skip: !fs.existsSync(path.join(WASM, 'tolmarin.js')) && 'build/wasm is not built (make wasm)' }, () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmarin-readme-'));
      try {
        fs.mkdirSync(path.join(dir, 'node_modules'));
        fs.symlinkSync(WASM, path.join(dir, 'node_modules', 'tolmarin'), 'dir');
        fs.writeFileSync(path.join(dir, 'example.js'), block.code);
        const out = execFileSync(process.execPath, ['example.js'], { cwd: dir, encoding: 'utf8', timeout: 120_000 });
        assert.match(out, /^info depth 15 /m);
        assert.match(out, /^bestmove [a-h][1-8][a-h][1-8]/m);
        assert.match(out, /^exit 0$/m);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }

  for (const block of forPage) {
    test(`the web worker example (README line ${block.line}) shows its search and plays a legal move`, async () => {
      const page = await open(plainServer, '', { settle: false });
      // The example's own show() and play() are the page's to write.
      const played = await page.evaluate((code) => new Promise((resolve) => {
        const shown = [];
        const show = (line) => shown.push(line);
        const play = (move) => resolve({ move, shown });
        new Function('show', 'play', code)(show, play);
      }), block.code);
      assert.ok(played.shown.some((l) => /^info depth 20 /.test(l)), played.shown.slice(-3).join('\n'));
      const legal = new Chess('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1').moves({ verbose: true }).map((m) => m.lan);
      assert.ok(legal.includes(played.move), played.move);
      await page.close();
    });
  }

  test('no request left the local servers', () => noRequestLeft(assert));
});
