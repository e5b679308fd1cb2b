// The page's readers of untrusted text, in node without a browser: the
// position link, FENs, and the engine's UCI output.
// Skips (exit 77) when the npm packages are not installed (npm ci in web/).
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const SOURCE = path.resolve(process.env.TOLMARIN_SOURCE_DIR || path.join(import.meta.dirname, '..', '..'));
if (!fs.existsSync(path.join(SOURCE, 'web', 'node_modules', 'chess.js'))) {
  console.log('SKIP: the npm packages are not installed (cd web && npm ci)');
  process.exit(77);
}
const src = (f) => import(path.join(SOURCE, 'web', 'src', f));
const { checkFen, parseLink, makeLink, START_FEN } = await src('position.js');
const { parseInfo, parseOption, parseBestMove, whiteScore, formatScore, winningChances } = await src('uci.js');

test('links that carry a position', () => {
  const cases = [
    ['', null],
    ['#', null],
    ['#other=1', null],
    ['#fen=8/8/8/8/8/8/8/K6k_w_-_-_0_1', '8/8/8/8/8/8/8/K6k w - - 0 1', 0],
    ['#fen=8/8/8/8/8/8/8/K6k%20b%20-%20-', '8/8/8/8/8/8/8/K6k b - - 0 1', 0],
    ['#fen=8/8/8/8/8/8/8/K6k+w+-+-+3+40', '8/8/8/8/8/8/8/K6k w - - 3 40', 0],
    ['#moves=e2e4+e7e5,g1f3', START_FEN, 3],
    ['#fen=4k3/1P6/8/8/8/8/8/4K3_w_-_-_0_1&moves=b7b8n', '4k3/1P6/8/8/8/8/8/4K3 w - - 0 1', 1],
  ];
  for (const [hash, fen, moves] of cases) {
    const link = parseLink(hash);
    if (fen === null) {
      assert.equal(link, null, hash);
      continue;
    }
    assert.ok(link.ok, `${hash}: ${link.error}`);
    assert.equal(link.fen, fen, hash);
    assert.equal(link.moves.length, moves, hash);
  }
  const made = makeLink('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', ['e1g1', 'e8c8']);
  const back = parseLink(made);
  assert.equal(back.fen, 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1');
  assert.deepEqual(back.moves.map((m) => m.san), ['O-O', 'O-O-O']);
});

test('links and FENs that cannot be played give a message', () => {
  const bad = [
    '#fen=garbage',
    '#fen=',
    '#fen=8/8/8/8/8/8/8/8_w_-_-_0_1', // no kings
    '#fen=4k3/8/8/8/8/8/8/K3K3_w_-_-_0_1', // two white kings
    '#fen=4k3/8/8/8/8/8/4R3/4K3_w_-_-_0_1', // Black in check, White to move
    '#fen=4k3/8/8/8/8/8/8/4K2p_w_-_-_0_1', // a pawn on the first rank
    '#fen=4k3/8/8/8/8/8/8/4K3_x_-_-_0_1',
    '#fen=4k3/8/8/8/8/8/8/4K3_w_-_e3_0_1', // en passant square on the wrong rank for the side
    '#moves=e2e5',
    '#moves=e2e4,e2e4',
    '#moves=zz',
    '#fen=%E0%A4%A',
    '#fen=' + 'p'.repeat(5000),
    '#moves=' + 'e2e4,'.repeat(3000),
  ];
  for (const hash of bad) {
    const link = parseLink(hash);
    assert.ok(link && !link.ok, `accepted: ${hash.slice(0, 60)}`);
    assert.ok(link.error.length > 10, hash);
  }
  assert.equal(checkFen('').ok, false);
  assert.equal(checkFen(null).ok, false);
  assert.equal(checkFen('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -').fen, START_FEN);
});

test('the engine\'s info lines', () => {
  const info = parseInfo('info depth 22 seldepth 32 multipv 2 score cp -63 lowerbound nodes 6878674 nps 1983470 hashfull 998 tbhits 0 time 3468 pv d2d4 d7d5 junk');
  assert.deepEqual(info, { depth: 22, seldepth: 32, multipv: 2, score: { cp: -63 }, bound: 'lowerbound', nodes: 6878674,
    nps: 1983470, hashfull: 998, tbhits: 0, time: 3468, pv: ['d2d4', 'd7d5'] });
  assert.deepEqual(parseInfo('info depth 3 score mate -2 pv e7e8q'), { depth: 3, score: { mate: -2 }, pv: ['e7e8q'] });
  assert.deepEqual(parseInfo('info string Hash LargePages 16 Mb'), { string: 'Hash LargePages 16 Mb' });
  assert.deepEqual(parseInfo('info depth x score cp'), {});
  assert.equal(parseInfo('bestmove e2e4'), null);
  assert.equal(parseBestMove('bestmove e2e4 ponder e7e5'), 'e2e4');
  assert.deepEqual(parseOption('option name Skill Level type spin default 20 min 0 max 20'),
    { name: 'Skill Level', type: 'spin', vars: [], default: '20', min: 0, max: 20 });
  assert.deepEqual(parseOption('option name Analysis_Opt type combo default Both var Off var White').vars, ['Off', 'White']);
});

test('scores from White\'s side', () => {
  assert.deepEqual(whiteScore({ cp: 35 }, 'b'), { cp: -35 });
  assert.deepEqual(whiteScore({ mate: 3 }, 'b'), { mate: -3 });
  assert.equal(formatScore(whiteScore({ mate: 0 }, 'w')), '0-1');
  assert.equal(formatScore(whiteScore({ mate: 0 }, 'b')), '1-0');
  assert.equal(formatScore({ cp: 35 }), '+0.35');
  assert.equal(formatScore({ mate: -2 }), '#-2');
  assert.equal(winningChances(whiteScore({ mate: 0 }, 'w')), -1);
  assert.ok(winningChances({ cp: 100 }) > 0 && winningChances({ cp: 100 }) < winningChances({ cp: 300 }));
  assert.equal(winningChances({ cp: 100000 }), winningChances({ cp: 1000 }));
});
