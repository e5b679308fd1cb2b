// The analysis page in a real browser: Debian's chromium, headless, driven
// by puppeteer-core, against build/web served on localhost by web/serve.py
// (once with the cross-origin isolation headers, once without). Every
// request that is not to the local server fails the run.
//
// Skips (exit 77) with a message when chromium, puppeteer-core (npm ci in
// web/) or the built page (make web) is missing.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Chess, analyseUntilDepth, clickSquares, figures, foreignRequests, isolatedServer, mainLine, movesListed, open, plainServer, squareCentre, text, value, waitFor } from './harness.mjs';

describe('the analysis page', () => {
  test('loads from the local server and the engine reports ready', async () => {
    const page = await open(isolatedServer);
    assert.match(await text(page, '#engine-status'), /ready/);
    const readyMs = Number(await page.$eval('body', (b) => b.dataset.readyMs));
    figures.push(`figure: page load to readyok ${readyMs} ms (isolated, threaded engine)`);
    const log = await text(page, '#engine-log');
    assert.match(log, /uciok/);
    assert.match(log, /readyok/);
    const licences = await (await fetch(isolatedServer.url + 'licenses.txt')).text();
    for (const name of ['GNU General Public License', 'chess.js', 'chessground']) assert.ok(licences.includes(name), name);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a FEN in the link is analysed to depth 12 and the first move shown is legal there', async () => {
    const fen = 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4';
    const page = await open(isolatedServer, '#fen=' + fen.replace(/ /g, '_'));
    assert.equal(await value(page, '#fen'), fen);
    await analyseUntilDepth(page, 12);
    const first = await text(page, '#pv-lines .pv-line .pv-move');
    const legal = new Chess(fen).moves();
    assert.ok(legal.includes(first), `${first} is not legal in ${fen}`);
    assert.equal(first, 'Qxf7#', 'the mate in one is found');
    assert.match(await text(page, '#pv-lines .pv-moves'), /^4\. Qxf7#/);
    assert.match(await text(page, '#pv-lines .pv-score'), /^#1/);
    const stats = await text(page, '#search-stats');
    assert.match(stats, /depth \d+/);
    assert.match(stats, /n\/s/);
    await page.click('#btn-analyse');
    await page.close();
  });

  test('a FEN with moves in the link opens the position after them', async () => {
    const page = await open(isolatedServer, '#fen=rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR_w_KQkq_-_0_1&moves=e2e4,e7e5,g1f3');
    assert.deepEqual(await movesListed(page), ['e4', 'e5', 'Nf3']);
    await analyseUntilDepth(page, 5);
    assert.match(await text(page, '#pv-lines .pv-moves'), /^2\u2026 [NBRQK]?[a-h]?x?[a-h][1-8]/, 'a line from Black\'s move is numbered 2...');
    await page.click('#btn-analyse');
    assert.equal(await value(page, '#fen'), 'rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2');
    // A game that starts with Black's move keeps it in Black's column.
    await page.evaluate(() => { location.hash = '#fen=rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR_b_KQkq_-_0_1&moves=c7c5,g1f3'; });
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move').length === 2);
    const cells = await page.$$eval('#move-list > *', (es) => es.map((e) => e.className.split(' ')[0] + ':' + e.textContent));
    assert.deepEqual(cells, ['move-number:1\u2026', 'move-gap:', 'move:c5', 'move-number:2.', 'move:Nf3']);
    await page.close();
  });

  test('a move made by clicking two squares is played and listed; a promotion asks for the piece', async () => {
    const page = await open(isolatedServer);
    await clickSquares(page, 'e2', 'e4');
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move').length === 1);
    assert.deepEqual(await movesListed(page), ['e4']);
    assert.equal(await value(page, '#fen'), 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1');
    // An illegal try changes nothing.
    await clickSquares(page, 'e7', 'e3');
    assert.deepEqual(await movesListed(page), ['e4']);
    await clickSquares(page, 'g8', 'f6');
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move').length === 2);
    await page.click('#btn-takeback');
    assert.deepEqual(await movesListed(page), ['e4']);
    // Dragging plays a move too.
    const from = await squareCentre(page, 'c7');
    const to = await squareCentre(page, 'c5');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 5 });
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move').length === 2);
    assert.deepEqual(await movesListed(page), ['e4', 'c5']);
    // Flipped, the same squares are found where the board shows them.
    await page.click('#btn-flip');
    await clickSquares(page, 'g1', 'f3');
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move').length === 3);
    assert.deepEqual(await movesListed(page), ['e4', 'c5', 'Nf3']);
    await page.click('#btn-flip');

    await page.evaluate(() => { location.hash = '#fen=8/4P1k1/8/8/8/8/8/4K3_w_-_-_0_1'; });
    await page.waitForFunction(() => document.getElementById('fen').value.startsWith('8/4P1k1'));
    await clickSquares(page, 'e7', 'e8');
    await page.waitForSelector('#promotion:not([hidden])');
    await page.click('#promotion button[data-piece="n"]');
    assert.deepEqual(await movesListed(page), ['e8=N+']);
    await page.close();
  });

  test('in play mode the engine replies', async () => {
    const page = await open(isolatedServer);
    await page.select('#play-side', 'w');
    await page.select('#play-time', '0.5');
    await page.click('#btn-play');
    await clickSquares(page, 'd2', 'd4');
    await waitFor(page, () => document.querySelectorAll('#move-list .move').length === 2);
    const [mine, reply] = await movesListed(page);
    assert.equal(mine, 'd4');
    assert.ok(new Chess('rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1').moves().includes(reply), reply);
    assert.match(await text(page, '#play-status'), /Your move/);
    await page.click('#btn-play');
    // As Black against the weakest level: the engine opens.
    await page.click('#btn-new');
    await page.select('#play-side', 'b');
    await page.select('#play-mode', 'skill');
    await page.select('#play-skill', '0');
    await page.click('#btn-play');
    await waitFor(page, () => document.querySelectorAll('#move-list .move').length === 1);
    assert.ok(new Chess().moves().includes((await movesListed(page))[0]));
    assert.match(await page.$eval('#board', (e) => e.className), /orientation-black/);
    assert.match(await text(page, '#engine-log'), /setoption name Skill Level value 0/);
    await page.click('#btn-play');
    await page.close();
  });

  // Which build runs shows in the workers: the threaded engine's threads are
  // workers of their own (tolmarin-web.worker.js), the single-threaded
  // engine has none beside worker.js.
  const threadWorkers = (page) => page.workers().filter((w) => /tolmarin-web\.worker\.js$/.test(w.url())).length;

  async function npsAfter(page, ms) {
    await page.click('#btn-analyse');
    await new Promise((resolve) => setTimeout(resolve, ms));
    const stats = await text(page, '#search-stats');
    await page.click('#btn-analyse');
    return stats;
  }

  test('under isolation the threaded engine searches with 4 threads', async () => {
    const page = await open(isolatedServer, '', { processors: 4 });
    assert.equal(await page.evaluate(() => self.crossOriginIsolated), true);
    const threads = await page.$$eval('#threads option', (os) => os.map((o) => Number(o.value)));
    assert.ok(Math.max(...threads) >= 4, `threads offered: ${threads}`);
    await page.select('#threads', '1');
    const one = await npsAfter(page, 2000);
    await page.select('#threads', '4');
    assert.match(await text(page, '#engine-status'), /threaded, 4 threads/);
    await analyseUntilDepth(page, 12);
    assert.ok(threadWorkers(page) >= 4, `${threadWorkers(page)} thread workers`);
    await page.click('#btn-analyse');
    const four = await npsAfter(page, 2000);
    figures.push(`figure: start position after 2 s in the browser, 1 thread: ${one}; 4 threads: ${four}`);
    const log = await text(page, '#engine-log');
    assert.match(log, /setoption name Threads value 4/);
    assert.doesNotMatch(log, /engine error|aborted/);
    await page.close();
  });

  test('without isolation the page says it runs one thread and the engine still searches', async () => {
    const page = await open(plainServer);
    assert.equal(await page.evaluate(() => self.crossOriginIsolated), false);
    assert.equal(await page.$eval('#threads', (s) => s.disabled), true);
    assert.match(await text(page, '#threads-note'), /one thread/);
    assert.match(await text(page, '#engine-status'), /one thread/);
    assert.equal(threadWorkers(page), 0, 'the single-threaded engine starts no thread workers');
    const readyMs = Number(await page.$eval('body', (b) => b.dataset.readyMs));
    figures.push(`figure: page load to readyok ${readyMs} ms (not isolated, single-threaded engine)`);
    await analyseUntilDepth(page, 10);
    await page.click('#btn-analyse');
    await page.close();
  });

  test('an engine that fails is started again, and the analysis goes on', async () => {
    const page = await open(plainServer);
    await analyseUntilDepth(page, 6);
    const worker = page.workers().find((w) => /\/worker\.js$/.test(w.url()));
    await worker.evaluate(() => setTimeout(() => { throw new Error('a test of the restart'); }, 0));
    await page.waitForSelector('body[data-engine="crashed"]');
    await page.waitForSelector('body[data-engine="ready"]');
    assert.match(await text(page, '#message-text'), /started again/);
    await page.waitForFunction(() => Number(document.getElementById('search-stats').dataset.depth || 0) >= 6);
    assert.match(await text(page, '#btn-analyse'), /Stop/);
    await page.click('#btn-analyse');
    await page.close();
  });

  test('after a short PGN is analysed the graph shows a point per move, and a click on it jumps there', async () => {
    const page = await open(isolatedServer);
    const pgn = '[Event "Test"]\n[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *';
    await page.$eval('#pgn', (t, v) => { t.value = v; }, pgn);
    await page.click('#btn-pgn-import');
    assert.equal((await movesListed(page)).length, 10);
    await page.select('#graph-depth', '8');
    await page.click('#btn-game-analyse');
    await waitFor(page, () => /^10 \/ 10/.test(document.getElementById('graph-progress-text').textContent));
    const points = await page.$$eval('#graph .graph-point', (ps) => ps.map((p) => Number(p.dataset.ply)));
    assert.deepEqual(points, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    const box = await (await page.$('#graph')).boundingBox();
    const third = await page.$eval('#graph .graph-point[data-ply="3"]', (p) => Number(p.getAttribute('cx')) / p.ownerSVGElement.viewBox.baseVal.width);
    await page.mouse.click(box.x + third * box.width, box.y + box.height / 2);
    await page.waitForFunction(() => document.querySelector('#move-list .move.current')?.dataset.ply === '3');
    assert.equal(await value(page, '#fen'), 'rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2');
    const exported = await page.evaluate(() => { document.getElementById('btn-pgn-export').click(); return document.getElementById('pgn').value; });
    // The moves, with the analysis's evaluations between them.
    assert.match(exported.replace(/\s*\{\[%eval [^}]*\}(\s*\d+\.\.\.)?/g, '').replace(/\s+/g, ' '), /1\. e4 e5 2\. Nf3 Nc6 3\. Bb5 a6 4\. Ba4 Nf6 5\. O-O Be7/);
    assert.match(exported, /\{\[%eval -?\d+\.\d\d\]\}\s2\. Nf3/);
    // A file of games: the first is loaded, its variation beside the main line.
    await page.$eval('#pgn', (t) => { t.value = '[Event "1"]\n\n1. d4 {a comment} d5 (1... Nf6 2. c4) 2. c4 1-0\n\n[Event "2"]\n\n1. e4 *'; });
    await page.click('#btn-pgn-import');
    assert.deepEqual(await mainLine(page), ['d4', 'd5', 'c4']);
    assert.deepEqual(await movesListed(page), ['d4', 'd5', 'Nf6', 'c4', 'c4']);
    assert.match(await text(page, '#message-text'), /first is loaded/);
    // A PGN that is no game changes nothing.
    await page.$eval('#pgn', (t) => { t.value = '1. e4 e5 2. Ke3 *'; });
    await page.click('#btn-pgn-import');
    assert.match(await text(page, '#message-text'), /cannot be read/);
    assert.deepEqual(await mainLine(page), ['d4', 'd5', 'c4']);
    await page.close();
  });

  test('a bad FEN in the link shows the message and leaves the board as it was', async () => {
    const cases = [
      ['garbage', '#fen=this-is-no-fen'],
      ['two white kings', '#fen=4k3/8/8/8/8/8/8/K3K3_w_-_-_0_1'],
      ['the side not to move in check', '#fen=4k3/8/8/8/8/8/4R3/4K3_w_-_-_0_1'],
      ['a pawn on the last rank', '#fen=P3k3/8/8/8/8/8/8/4K3_w_-_-_0_1'],
      ['a move that cannot be played', '#fen=rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR_w_KQkq_-_0_1&moves=e2e5'],
      ['a bad escape', '#fen=%E0%A4%A'],
    ];
    const start = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
    for (const [what, hash] of cases) {
      const page = await open(isolatedServer, hash, { settle: false });
      await page.waitForSelector('#message:not([hidden])');
      assert.match(await text(page, '#message-text'), /cannot be played|not well formed/, what);
      assert.equal(await value(page, '#fen'), start, what);
      await page.close();
    }
    // On a page in use, a bad link keeps the game that was on the board.
    const page = await open(isolatedServer, '#moves=e2e4,c7c5');
    await page.evaluate(() => { location.hash = '#fen=8/8/8/8/8/8/8/8_w_-_-_0_1'; });
    await page.waitForSelector('#message:not([hidden])');
    assert.match(await text(page, '#message-text'), /king/);
    assert.deepEqual(await movesListed(page), ['e4', 'c5']);
    // The message does not move the board under the pointer.
    await clickSquares(page, 'g1', 'f3');
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move').length === 3);
    assert.deepEqual(await movesListed(page), ['e4', 'c5', 'Nf3']);
    await page.close();
  });

  test('no request left the local servers', () => {
    assert.deepEqual(foreignRequests, []);
  });
});
