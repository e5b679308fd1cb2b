// Playing the engine in the browser: a clock game lost on time with the
// engine on its own clock, resigning, a draw offer, a rematch with the
// colours switched, and the sound switch.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clickMove, isolatedServer, mainLine, noRequestLeft, open, text, waitFor } from './harness.mjs';

// A game as White, half a second a move for the engine, no clock (the
// page keeps the last test's): the first move and the engine's reply.
async function playAsWhite(from, to) {
  const page = await open(isolatedServer);
  await page.select('#play-side', 'w');
  await page.select('#play-clock', 'none');
  await page.select('#play-time', '0.5');
  await page.click('#btn-play');
  await clickMove(page, from, to);
  await waitFor(page, () => document.querySelectorAll('#move-list .move').length === 2);
  return page;
}

describe('playing the engine', () => {
  test('on a clock the engine plays on its own time, and the side whose time runs out loses', async () => {
    const page = await open(isolatedServer);
    const controls = await page.$$eval('#play-clock option', (os) => os.map((o) => o.value));
    assert.deepEqual(controls, ['none', '1+0', '3+2', '5+3', '10+5', '15+10', '30+0', 'custom']);
    await page.select('#play-side', 'b');
    await page.select('#play-clock', 'custom');
    await page.$eval('#clock-minutes', (i) => { i.value = '0.05'; });
    await page.$eval('#clock-increment', (i) => { i.value = '1'; });
    await page.click('#btn-play');
    await waitFor(page, () => document.querySelectorAll('#move-list .move').length === 1);
    assert.match(await text(page, '#engine-log'), /go wtime \d+ btime 3000 winc 1000 binc 1000/);
    assert.equal(await page.$eval('#clocks', (c) => c.hidden), false);
    assert.match(await page.$eval('#clock-b', (c) => c.className), /running/);
    // Black does not move: three seconds later Black has lost.
    await waitFor(page, () => /Black lost on time \(1-0\)/.test(document.getElementById('play-status').textContent));
    assert.equal(await text(page, '#clock-b'), '0.0');
    assert.match(await text(page, '#game-result'), /lost on time/);
    assert.equal(await page.$eval('#btn-rematch', (b) => b.disabled), false);
    await page.click('#btn-play');
    await page.close();
  });

  test('resigning ends the game; a rematch switches the colours', async () => {
    const page = await playAsWhite('e2', 'e4');
    await page.click('#btn-resign');
    assert.equal(await text(page, '#play-status'), 'White resigned (0-1)');
    assert.equal(await page.$eval('#btn-resign', (b) => b.disabled), true);
    await page.click('#btn-rematch');
    assert.equal(await page.$eval('#play-side', (s) => s.value), 'b');
    assert.match(await page.$eval('#board', (e) => e.className), /orientation-black/);
    // The engine opens the new game as White.
    await waitFor(page, () => document.querySelectorAll('#move-list .move').length === 1);
    assert.match(await text(page, '#play-status'), /Your move/);
    await page.click('#btn-play');
    await page.close();
  });

  test('the engine declines a draw in the start position and accepts one a queen down', async () => {
    const page = await playAsWhite('d2', 'd4');
    await page.click('#btn-draw');
    assert.match(await text(page, '#message-text'), /declines/);
    await page.click('#btn-play');
    await page.evaluate(() => { location.hash = '#fen=4k3/8/8/8/8/8/8/3QK3_w_-_-_0_1'; });
    await page.waitForFunction(() => document.getElementById('fen').value.startsWith('4k3/8/8/8/8/8/8/3QK3'));
    await page.click('#btn-play');
    await clickMove(page, 'd1', 'd2');
    await waitFor(page, () => document.querySelectorAll('#move-list .move').length === 2);
    await page.click('#btn-draw');
    assert.equal(await text(page, '#play-status'), 'Draw agreed (1/2-1/2)');
    await page.click('#btn-play');
    await page.close();
  });

  test('moves sound unless the sound is off', async () => {
    const page = await open(isolatedServer);
    await clickMove(page, 'e2', 'e4');
    assert.equal(await page.$eval('body', (b) => b.dataset.lastSound), 'move');
    await clickMove(page, 'd7', 'd5');
    await clickMove(page, 'e4', 'd5');
    assert.equal(await page.$eval('body', (b) => b.dataset.lastSound), 'capture');
    await page.click('#sound');
    await clickMove(page, 'd8', 'd5');
    assert.equal(await page.$eval('body', (b) => b.dataset.lastSound), 'capture', 'no sound after the switch');
    assert.deepEqual(await mainLine(page), ['e4', 'd5', 'exd5', 'Qxd5']);
    await page.close();
  });

  test('no request left the local servers', () => noRequestLeft(assert));
});
