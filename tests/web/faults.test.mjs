// The page's rules and its faults of old, in the browser: positions the
// engine refuses, the endings by repetition and by the 75-move rule, the
// links that fail, a missing engine file, the layouts at three sizes and
// the two themes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clickSquares, isolatedServer, mainLine, noRequestLeft, open, plainServer, screenshot, text, value, waitFor } from './harness.mjs';

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const linkOf = (fen) => '#fen=' + fen.replace(/ /g, '_');

describe('the page\'s rules', () => {
  test('a FEN the engine would refuse is refused before it is shown', async () => {
    const cases = [
      ['castling rights without a rook', '4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1', /castling right K needs the king on e1 and a rook on h1/],
      ['an en-passant square no pawn passed', '4k3/8/8/8/8/8/8/4K3 w - d6 0 1', /no pawn can just have moved two squares past d6/],
      ['more promoted pieces than missing pawns', '4k3/8/8/8/8/8/PPPPPPPP/NNNNK3 w - - 0 1', /promoted pieces/],
    ];
    for (const [what, fen, message] of cases) {
      const page = await open(isolatedServer, linkOf(fen), { settle: false });
      await page.waitForSelector('#message:not([hidden])');
      assert.match(await text(page, '#message-text'), message, what);
      assert.equal(await value(page, '#fen'), START, what);
      await page.close();
    }
    // With the rights it can have, king and rook castle, and only there.
    const page = await open(isolatedServer, linkOf('4k3/8/8/8/8/8/8/R3K3 w Q - 0 1'));
    await clickSquares(page, 'e1', 'g1');
    assert.deepEqual(await mainLine(page), []);
    await clickSquares(page, 'e1', 'c1');
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move').length === 1);
    assert.deepEqual(await mainLine(page), ['O-O-O']);
    await page.close();
  });

  test('a position the engine refuses is never shown with the analysis of another', async () => {
    const page = await open(plainServer, linkOf('4k3/8/8/8/8/8/8/R3K3 w Q - 0 1'));
    // The worker is made to hand the engine a position it refuses.
    const worker = page.workers().find((w) => /\/worker\.js$/.test(w.url()));
    await worker.evaluate(() => {
      const pass = self.onmessage;
      self.onmessage = (event) => pass({ data: String(event.data).replace(/^position fen .*?( moves|$)/, 'position fen 8/8/8/8/8/8/8/8 w - - 0 1$1') });
    });
    await page.click('#btn-analyse');
    await waitFor(page, () => /refused this position/.test(document.getElementById('message-text').textContent));
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await page.$$eval('#pv-lines .pv-line', (ls) => ls.length), 0);
    assert.equal(await page.$eval('#btn-analyse', (b) => b.getAttribute('aria-pressed')), 'false');
    assert.equal(await page.$eval('#search-stats', (s) => s.dataset.depth), undefined);
    await page.close();
  });

  test('repetitions and the 75-move rule end the game from its own positions', async () => {
    const knights = 'g1f3,g8f6,f3g1,f6g8';
    const cases = [
      ['#moves=' + [knights, knights].join(','), /threefold repetition/, /^$/],
      ['#moves=' + [knights, knights, knights, knights].join(','), /fivefold repetition/, /threefold/],
      [linkOf('4k3/8/8/8/8/8/8/R3K3 w - - 149 120') + '&moves=a1a2', /seventy-five-move rule/, /fifty-move rule/],
      [linkOf('4k3/8/8/8/8/8/8/R3K3 w - - 99 120') + '&moves=a1a2', /fifty-move rule/, /^$/],
    ];
    for (const [hash, ending, before] of cases) {
      const page = await open(isolatedServer, hash);
      assert.match(await text(page, '#game-result'), ending, hash);
      await page.click('#btn-analyse');
      await waitFor(page, () => /^Game over/.test(document.getElementById('search-stats').textContent));
      assert.equal(await page.$$eval('#pv-lines .pv-line', (ls) => ls.length), 0);
      await page.click('#btn-analyse');
      // One move back: the ending before it.
      await page.keyboard.press('ArrowLeft');
      assert.match(await text(page, '#game-result'), before, hash);
      await page.close();
    }
    // Two repetitions are no draw.
    const page = await open(isolatedServer, '#moves=' + knights);
    assert.equal(await text(page, '#game-result'), '');
    await page.close();
  });

  test('a bad link keeps its address; a bad move is played up to and named', async () => {
    const bad = '#fen=4k3/8/8/8/8/8/8/R3K3_w_KQkq_-_0_1';
    const page = await open(isolatedServer, bad, { settle: false });
    await page.waitForSelector('#message:not([hidden])');
    assert.equal(await page.evaluate(() => location.hash), bad);
    const badMove = '#moves=e2e4,e7e5,g1f3,e8e6,b8c6';
    await page.evaluate((h) => { location.hash = h; }, badMove);
    await waitFor(page, () => document.querySelectorAll('#move-list .move').length === 3);
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'Nf3']);
    assert.match(await text(page, '#message-text'), /Move 4 of the link \(e8e6\) cannot be played there/);
    assert.equal(await page.evaluate(() => location.hash), badMove);
    await page.close();
  });

  test('a missing engine file is named, with how to serve the page', async () => {
    const page = await open(plainServer, '', {
      settle: false,
      answer: (request) => {
        if (!/tolmarin-web-single\.wasm$/.test(request.url())) return false;
        request.respond({ status: 404, contentType: 'text/plain', body: 'not here' });
        return true;
      },
    });
    await page.waitForSelector('body[data-engine="failed"]');
    const status = await text(page, '#engine-status');
    assert.match(status, /tolmarin-web-single\.wasm \(404/);
    assert.match(status, /make serve-web/);
    assert.doesNotMatch(status, /magic/);
    await page.close();
  });

  test('at a desktop, a narrow desktop, a tablet and a phone the board fits, its letters on their files', async () => {
    const sizes = [['desktop', 1400, 900], ['narrow-desktop', 900, 800], ['tablet', 768, 1024], ['phone', 390, 844]];
    for (const [name, width, height] of sizes) {
      const page = await open(isolatedServer, '#moves=e2e4,e7e5,g1f3,b8c6,f1b5', { viewport: { width, height } });
      // With everything shown: the graph, the marks' summary, the lines.
      await page.select('#graph-depth', '8');
      await page.click('#btn-game-analyse');
      await page.waitForFunction(() => /^5 \/ 5/.test(document.getElementById('graph-progress-text').textContent));
      await page.select('#multipv', '3');
      await page.click('#btn-analyse');
      await page.waitForFunction(() => document.querySelectorAll('#pv-lines .pv-line').length === 3);
      await page.click('#btn-analyse');
      const fit = await page.evaluate(() => {
        const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, width: r.width }; };
        const board = box(document.querySelector('#board cg-board'));
        const files = [...document.querySelectorAll('#board coords.files coord')].map(box);
        const lines = box(document.getElementById('pv-lines'));
        return { scroll: document.documentElement.scrollWidth, board, lastFile: files[files.length - 1], firstFile: files[0], lines };
      });
      assert.equal(fit.scroll, width, `${name}: the page scrolls sideways`);
      assert.ok(fit.lastFile.right <= fit.board.right + 0.5 && fit.firstFile.left >= fit.board.left - 0.5, `${name}: file letters past the board: ${JSON.stringify(fit)}`);
      assert.ok(Math.abs(fit.lastFile.right - fit.board.right) < fit.board.width / 8, `${name}: "h" stands in the h-file`);
      if (name !== 'desktop' && name !== 'phone') {
        assert.ok(fit.board.width >= Math.min(width, height) * 0.45, `${name}: the board is ${fit.board.width} px`);
        assert.ok(fit.lines.top < height, `${name}: the lines are out of view`);
      }
      await screenshot(page, `page-${name}-${width}x${height}`);
      await page.select('#multipv', '1');
      await page.close();
    }
  });

  test('the theme follows the system: dark and light', async () => {
    const colours = {};
    for (const scheme of ['dark', 'light']) {
      const page = await open(isolatedServer, '#moves=d2d4', { scheme, viewport: { width: 900, height: 800 } });
      colours[scheme] = await page.evaluate(() => [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color]);
      await screenshot(page, `page-${scheme}-theme`);
      await page.close();
    }
    assert.equal(colours.dark[0], 'rgb(38, 36, 33)');
    assert.notEqual(colours.light[0], colours.dark[0]);
    // Light text on dark, dark text on light.
    const lightness = (rgb) => rgb.match(/\d+/g).slice(0, 3).map(Number).reduce((a, b) => a + b, 0);
    assert.ok(lightness(colours.dark[1]) > lightness(colours.dark[0]));
    assert.ok(lightness(colours.light[1]) < lightness(colours.light[0]));
  });

  test('no request left the local servers', () => noRequestLeft(assert));
});
