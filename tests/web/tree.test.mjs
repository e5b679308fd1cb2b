// The game as a tree in the browser: variations, promoting and deleting
// them, the keys, annotations, and PGN in and out (tags, comments, NAGs,
// variations, evaluations), forgiving where players' files are.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Chess, clickMove, figures, importPgn, isolatedServer, mainLine, movesListed, noRequestLeft, open, text, value } from './harness.mjs';

const current = (page) => page.$eval('#move-list .move.current', (m) => m.textContent);
const variations = (page) => page.$$eval('#move-list .interrupt .move', (ms) => ms.map((m) => m.textContent));
const exported = (page) => page.evaluate(() => { document.getElementById('btn-pgn-export').click(); return document.getElementById('pgn').value; });

// A game of many plies, the same every run: random legal moves from a
// fixed seed, none that ends it.
function longGame(plies) {
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const chess = new Chess();
  for (let played = 0; played < plies;) {
    const moves = chess.moves();
    chess.move(moves[Math.floor(random() * moves.length)]);
    if (chess.isCheckmate() || chess.isStalemate()) chess.undo();
    else played++;
  }
  return chess.pgn();
}

describe('the game tree', () => {
  test('a move in the middle starts a variation, which can be stepped to, promoted and deleted', async () => {
    const page = await open(isolatedServer, '#moves=e2e4,e7e5,g1f3');
    await page.keyboard.press('ArrowLeft');
    await clickMove(page, 'b1', 'c3');
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'Nf3']);
    assert.deepEqual(await variations(page), ['Nc3']);
    assert.match(await text(page, '#move-list .interrupt'), /^2\.\s*Nc3/);
    assert.equal(await current(page), 'Nc3');
    // Up and down between the lines, left and right along them.
    await page.keyboard.press('ArrowUp');
    assert.equal(await current(page), 'Nf3');
    await page.keyboard.press('ArrowDown');
    assert.equal(await current(page), 'Nc3');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await current(page), 'e5');
    await page.keyboard.press('ArrowRight');
    assert.equal(await current(page), 'Nf3');
    // The same move again follows the line.
    await page.keyboard.press('ArrowLeft');
    await clickMove(page, 'g1', 'f3');
    assert.equal((await movesListed(page)).length, 4);
    // A variation of the variation, then promotion, then deletion.
    await page.keyboard.press('ArrowDown');
    await clickMove(page, 'b8', 'c6');
    await page.keyboard.press('ArrowLeft');
    await clickMove(page, 'g8', 'f6');
    assert.match(await text(page, '#move-list'), /2\.\s*Nc3\s*Nc6\s*\(\s*2\u2026\s*Nf6\s*\)/);
    await page.click('#btn-promote');
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'Nf3']);
    assert.match(await text(page, '#move-list'), /2\.\s*Nc3\s*Nf6\s*\(\s*2\u2026\s*Nc6\s*\)/);
    await page.click('#btn-promote');
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'Nc3', 'Nf6']);
    assert.deepEqual(await variations(page), ['Nf3', 'Nc6']);
    await page.click('#btn-delete');
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'Nc3', 'Nc6']);
    assert.equal(await current(page), 'Nc3');
    await page.waitForFunction(() => /moves=e2e4,e7e5,b1c3,b8c6&ply=3$/.test(location.hash));
    await page.close();
  });

  test('a PGN with tags, comments, NAGs, nested variations and evaluations goes round unchanged', async () => {
    const pgn = [
      '[Event "Club \\"Open\\" 2024"]', '[Site "?"]', '[Date "2024.03.01"]', '[Round "3"]', '[White "Anna"]', '[Black "Ben"]', '[Result "1-0"]', '[ECO "C50"]', '',
      '{A start.} 1. e4 {[%eval 0.30]} e5 2. Nf3 $1 Nc6 (2... d6 {Philidor} 3. d4 (3. Bc4 Be7 $6) 3... exd4) 3. Bc4!? Bc5 $14',
      '4. c3 {[%eval 0.41] the main move} Nf6?! (4... d6 5. d4 exd4 6. cxd4 (6. O-O) 6... Bb6) 5. d4 1-0',
    ].join('\n');
    const page = await open(isolatedServer);
    await importPgn(page, pgn);
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'Nf3!', 'Nc6', 'Bc4!?', 'Bc5 \u2a72', 'c3', 'Nf6?!', 'd4']);
    assert.match(await text(page, '#game-tags'), /Anna \u2013 Ben/);
    assert.match(await text(page, '#game-tags'), /Club "Open" 2024/);
    assert.match(await text(page, '#move-list'), /A start\./);
    assert.match(await text(page, '#move-list'), /Philidor/);
    assert.match(await text(page, '#move-list'), /\(\s*3\.\s*Bc4\s*Be7\?!\s*\)/);
    const once = await exported(page);
    for (const part of ['[Event "Club \\"Open\\" 2024"]', '{A start.}', '{[%eval 0.30]}', '$1', '$5', '$14', '$6', '{Philidor}', '{[%eval 0.41] the main move}', '(6. O-O)', '1-0']) {
      assert.ok(once.includes(part), `${part} is missing from\n${once}`);
    }
    await importPgn(page, once);
    assert.equal(await exported(page), once);
    await page.close();
  });

  test('the analysis\'s evaluations are written as [%eval] and read back', async () => {
    const page = await open(isolatedServer);
    await importPgn(page, '1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0');
    await page.select('#graph-depth', '8');
    await page.click('#btn-game-analyse');
    await page.waitForFunction(() => /^7 \/ 7/.test(document.getElementById('graph-progress-text').textContent));
    const once = await exported(page);
    assert.match(once, /Qxf7# \{\[%eval #0\]\}/);
    assert.equal((once.match(/\[%eval /g) || []).length, 8);
    await importPgn(page, once);
    assert.equal(await page.$$eval('#graph .graph-point', (ps) => ps.length), 7, 'the evaluations come back to the graph');
    assert.equal(await exported(page), once);
    await page.close();
  });

  test('import forgives 0-0, escaped quotes, a bare FEN placement, and offers the games of a file', async () => {
    const page = await open(isolatedServer);
    const games = [
      '[Event "One"]\n[White "A \\"the\\" B"]\n[Black "C"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 0-0 *',
      '[Event "Two"]\n[FEN "4k3/8/8/8/8/8/8/R3K2R"]\n[SetUp "1"]\n\n1. 0-0-0 Kf7 *',
      '[Event "Three"]\n\n1. d4 d5 *',
    ];
    await importPgn(page, games.join('\n\n'));
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'Nf3', 'Nc6', 'Bc4', 'Bc5', 'O-O', 'Nf6', 'd3', 'O-O']);
    assert.match(await text(page, '#game-tags'), /A "the" B \u2013 C/);
    const listed = await page.$$eval('#pgn-games option', (os) => os.map((o) => o.textContent));
    assert.equal(listed.length, 3);
    assert.match(listed[0], /A "the" B \u2013 C \(One\)/);
    await page.select('#pgn-games', '1');
    assert.deepEqual(await mainLine(page), ['O-O-O', 'Kf7']);
    await page.keyboard.press('Home');
    assert.equal(await value(page, '#fen'), '4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1');
    await page.select('#pgn-games', '2');
    assert.deepEqual(await mainLine(page), ['d4', 'd5']);
    // An error names the line and the move, and keeps the game.
    await importPgn(page, '[Event "x"]\n\n1. e4 e5\n2. Nf3 Nc6\n3. Ke3 *');
    assert.equal(await text(page, '#message-text'), 'This PGN cannot be read: Line 5: the move 3. Ke3 cannot be played.');
    assert.deepEqual(await mainLine(page), ['d4', 'd5']);
    await page.close();
  });

  test('a move can be given a comment and a NAG from the menu, and they are exported', async () => {
    const page = await open(isolatedServer, '#moves=e2e4,e7e5,f2f4');
    await page.$eval('#comment', (c) => { c.value = 'The King\'s Gambit'; c.dispatchEvent(new Event('change')); });
    await page.select('#nag', '5');
    await page.select('#nag-position', '13');
    assert.equal(await current(page), 'f4!? \u221e');
    assert.match(await text(page, '#move-list'), /King's Gambit/);
    // Moves can be typed, as SAN or UCI, from the keyboard alone.
    await page.focus('#move-input');
    await page.keyboard.type('exf4');
    await page.keyboard.press('Enter');
    await page.keyboard.type('g1f3');
    await page.keyboard.press('Enter');
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'f4!? \u221e', 'exf4', 'Nf3']);
    await page.keyboard.type('Ke3');
    await page.keyboard.press('Enter');
    assert.match(await text(page, '#message-text'), /Ke3 cannot be played here/);
    await page.keyboard.press('Escape');
    await page.click('#move-list .move.main[data-ply="3"]');
    assert.match(await exported(page), /2\. f4 \$5 \$13 \{The King's Gambit\}/);
    await page.select('#nag', '');
    assert.equal(await current(page), 'f4 \u221e');
    await page.close();
  });

  test('stepping through a game of 600 plies', async () => {
    const page = await open(isolatedServer);
    await importPgn(page, longGame(600));
    assert.equal((await mainLine(page)).length, 600);
    const ms = await page.evaluate(async () => {
      const key = (k) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      key('Home');
      await frame();
      // A step's work, and the page's layout after it (read back at once).
      const start = performance.now();
      for (let i = 0; i < 600; i++) {
        key('ArrowRight');
        void document.body.offsetHeight;
      }
      const step = (performance.now() - start) / 600;
      await frame();
      return step;
    });
    figures.push(`figure: stepping through a game of 600 plies: ${ms.toFixed(2)} ms a step, with its layout (in the browser test)`);
    assert.equal(await page.$eval('#move-list .move.current', (m) => m.dataset.ply), '600');
    await page.close();
  });

  test('no request left the local servers', () => noRequestLeft(assert));
});
