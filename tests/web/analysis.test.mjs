// Analysis in the browser: a game's mistakes marked from the drop in the
// mover's winning chance, the summary, the engine's better move as a
// variation, the graph under the pointer; opening names by position; the
// engine's numbers while it searches; the network switch.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { SOURCE, importPgn, isolatedServer, mainLine, noRequestLeft, open, plainServer, sleep, squareCentre, text, waitFor } from './harness.mjs';

describe('analysis', () => {
  test('a game with a known blunder: marks, summary, the better move, the graph', async () => {
    const page = await open(isolatedServer);
    // 3...Nf6?? allows mate in one.
    await importPgn(page, '1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0');
    await page.select('#graph-depth', '8');
    await page.click('#btn-game-analyse');
    await waitFor(page, () => /^7 \/ 7/.test(document.getElementById('graph-progress-text').textContent));
    const marks = await page.$$eval('#move-list .move.main', (ms) => ms.map((m) => [m.textContent, (/mark-(\w+)/.exec(m.className) || [])[1] || '']));
    assert.deepEqual(marks.find(([san]) => san === 'Nf6'), ['Nf6', 'blunder']);
    assert.equal(marks.find(([san]) => san === 'Qxf7#')[1], '', 'the mate is no mistake');
    assert.equal(await page.$$eval('#graph .graph-point.mark-blunder', (ps) => ps.length) >= 1, true);
    // The summary: Black's blunder, with its loss.
    const rows = await page.$$eval('#analysis-summary tbody tr', (rs) => rs.map((r) => [...r.children].map((c) => c.textContent)));
    assert.equal(rows[1][0], 'Black');
    assert.ok(Number(rows[1][3]) >= 1, `Black's blunders: ${rows[1]}`);
    assert.ok(Number(rows[1][4]) > 100, `Black's average loss: ${rows[1]}`);
    // At the blunder the engine's move is offered, and played out as a variation.
    await page.click('#move-list .move.main[data-ply="6"]');
    await page.waitForSelector('#best-move:not([hidden])');
    assert.match(await text(page, '#best-move-text'), /^Blunder: the engine preferred \S+\.$/);
    await page.click('#btn-best-line');
    assert.deepEqual(await mainLine(page), ['e4', 'e5', 'Qh5', 'Nc6', 'Bc4', 'Nf6', 'Qxf7#']);
    assert.ok((await page.$$eval('#move-list .interrupt .move', (ms) => ms.length)) >= 1);
    // The graph: a zero line, and the move under the pointer.
    assert.equal(await page.$$eval('#graph .graph-mid', (ls) => ls.length), 1);
    const box = await (await page.$('#graph')).boundingBox();
    const x = await page.$eval('#graph .graph-point[data-ply="6"]', (p) => Number(p.getAttribute('cx')) / p.ownerSVGElement.viewBox.baseVal.width);
    await page.mouse.move(box.x + x * box.width, box.y + box.height / 2);
    assert.match(await text(page, '#graph-info'), /^3\u2026 Nf6: #\d+ \u00b7 blunder/);
    // Mates are drawn at the edge, not past it.
    const ys = await page.$$eval('#graph .graph-point', (ps) => ps.map((p) => Number(p.getAttribute('cy'))));
    assert.ok(ys.every((y) => y >= 0 && y <= 120), String(ys));
    await page.close();
  });

  test('the opening is named by position, so a transposition finds it', async () => {
    const page = await open(isolatedServer, '#moves=e2e4,e7e5,g1f3,b8c6,f1b5');
    assert.equal(await text(page, '#opening'), 'C60 Ruy Lopez');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await text(page, '#opening'), 'C44 King\'s Knight Opening: Normal Variation');
    // The Queen's Gambit Declined, reached from 1. c4 instead of 1. d4.
    await page.evaluate(() => { location.hash = '#moves=c2c4,e7e6,d2d4,d7d5'; });
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move').length === 4);
    const transposed = await text(page, '#opening');
    await page.evaluate(() => { location.hash = '#moves=d2d4,d7d5,c2c4,e7e6'; });
    await page.waitForFunction(() => document.getElementById('fen').value.startsWith('rnbqkbnr/ppp2ppp/4p3/3p4/2PP4') && document.querySelector('#move-list .move.main').textContent === 'd4');
    const direct = await text(page, '#opening');
    assert.equal(direct, 'D30 Queen\'s Gambit Declined');
    assert.equal(transposed, direct, 'the list has no line 1. c4 e6 2. d4 d5');
    await page.close();
  });

  test('the best line\'s arrow is bold and blue, the next thinner in its colour; right-drag draws the player\'s own', async () => {
    const page = await open(isolatedServer);
    await page.select('#multipv', '2');
    await page.click('#btn-analyse');
    await waitFor(page, () => document.querySelectorAll('#pv-lines .pv-line').length === 2 && document.querySelectorAll('#board svg.cg-shapes line').length === 2);
    await page.click('#btn-analyse');
    const arrows = () => page.$$eval('#board svg.cg-shapes line', (ls) => ls.map((l) => [l.getAttribute('stroke'), Number(l.getAttribute('stroke-width'))]));
    // (the board keeps an arrow's element while it stays, so their order
    // is not the lines')
    const shown = await arrows();
    const best = shown.find(([colour]) => colour.toLowerCase() === '#003088');
    const second = shown.find((a) => a !== best);
    assert.ok(best, `no blue arrow among ${JSON.stringify(shown)}`);
    assert.notEqual(second[0].toLowerCase(), '#003088');
    assert.ok(best[1] > 1.5 * second[1], `widths ${best[1]} and ${second[1]}`);
    const from = await squareCentre(page, 'b1');
    const to = await squareCentre(page, 'c3');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up({ button: 'right' });
    await waitFor(page, () => document.querySelectorAll('#board svg.cg-shapes line').length === 3);
    await page.select('#multipv', '1');
    await page.close();
  });

  test('while the engine searches its numbers change at least twice a second', async () => {
    const page = await open(plainServer);
    await page.click('#btn-analyse');
    await waitFor(page, () => document.getElementById('search-stats').dataset.depth !== undefined);
    const seen = [];
    for (let i = 0; i < 8; i++) {
      seen.push(await text(page, '#search-stats'));
      await sleep(250);
    }
    await page.click('#btn-analyse');
    assert.ok(new Set(seen).size >= 6, `the numbers shown: ${seen.join(' | ')}`);
    await page.close();
  });

  test('the network switch appears when the engine has "Use Network", and sets it', async () => {
    const worker = path.join(SOURCE, 'build', 'web-output', 'stand-in-worker.js');
    fs.mkdirSync(path.dirname(worker), { recursive: true });
    execFileSync(path.join(SOURCE, 'web', 'node_modules', '.bin', 'esbuild'),
      [path.join(SOURCE, 'tests', 'web', 'stand_in_worker.js'), '--bundle', '--format=iife', `--outfile=${worker}`, '--log-level=warning'],
      { env: { ...process.env, NODE_PATH: path.join(SOURCE, 'web', 'node_modules') } });
    const body = fs.readFileSync(worker, 'utf8');
    const page = await open(plainServer, '', {
      answer: (request) => {
        if (!/\/worker\.js$/.test(request.url())) return false;
        request.respond({ status: 200, contentType: 'text/javascript', body });
        return true;
      },
    });
    assert.equal(await page.$eval('#network-label', (l) => l.hidden), false);
    assert.equal(await page.$eval('#network', (c) => c.checked), true);
    assert.match(await text(page, '#engine-log'), /setoption name Use Network value true/);
    await page.click('#network');
    await waitFor(page, () => /setoption name Use Network value false/.test(document.getElementById('engine-log').textContent));
    await page.close();
    // The engine without the option shows no switch.
    const plain = await open(plainServer);
    const listed = /option name Use Network/.test(await text(plain, '#engine-log'));
    assert.equal(await plain.$eval('#network-label', (l) => l.hidden), !listed);
    await plain.close();
  });

  test('no request left the local servers', () => noRequestLeft(assert));
});
