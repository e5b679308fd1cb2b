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

const { parseGame, splitGames, writePgn } = await src('pgn.js');
const { outcome } = await src('rules.js');
const { markOf, cpLoss } = await src('marks.js');
const { parseControl } = await src('clock.js');
const { completeFen } = await src('position.js');
const { Chess } = (await import('node:module')).createRequire(path.join(SOURCE, 'web', 'package.json'))('chess.js');

test('FENs the engine refuses, and the fields a short FEN is given', () => {
  const refused = [
    '4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1', // no rook on h1
    '4k3/8/8/8/8/8/8/R4K2 w Q - 0 1', // the king off e1
    'r3k3/8/8/8/8/8/8/4K3 w q - 0 1'.replace('r3k3', 'r4k2'), // the black king off e8
    '4k3/8/8/8/8/8/8/4K3 w - d6 0 1', // no pawn passed d6
    '4k3/8/8/3p4/8/8/8/4K3 b - d3 0 1', // the wrong side's square
    '4k3/3p4/8/3p4/8/8/8/4K3 w - d6 0 1', // d7 not empty
    '4k3/8/8/8/8/8/PPPPPPPP/NNNNK3 w - - 0 1', // promoted pieces beyond the missing pawns
  ];
  for (const fen of refused) assert.equal(checkFen(fen).ok, false, fen);
  assert.equal(checkFen('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1').ok, true);
  // A possible en-passant square that no pawn can take is dropped, as the engine does.
  assert.equal(checkFen('4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1').fen, '4k3/8/8/3p4/8/8/8/4K3 w - - 0 1');
  assert.equal(completeFen('r3k2r/8/8/8/8/8/8/4K2R'), 'r3k2r/8/8/8/8/8/8/4K2R w Kkq - 0 1');
  assert.equal(completeFen('8/8/8/8/8/8/8/4K2k b'), '8/8/8/8/8/8/8/4K2k b - - 0 1');
});

test('the endings counted over the game\'s positions', () => {
  const fens = (uci) => {
    const chess = new Chess();
    const out = [chess.fen()];
    for (const m of uci) { chess.move({ from: m.slice(0, 2), to: m.slice(2, 4) }); out.push(chess.fen()); }
    return out;
  };
  const knights = ['g1f3', 'g8f6', 'f3g1', 'f6g8'];
  assert.equal(outcome(fens(knights)).over, false);
  assert.match(outcome(fens([...knights, ...knights])).text, /threefold/);
  assert.match(outcome(fens([...knights, ...knights, ...knights, ...knights])).text, /fivefold/);
  assert.equal(outcome(['4k3/8/8/8/8/8/8/R3K3 w - - 149 100']).over, true);
  assert.match(outcome(['4k3/8/8/8/8/8/8/R3K3 w - - 150 100']).text, /seventy-five/);
  assert.match(outcome(['4k3/8/8/8/8/8/8/R3K3 w - - 100 100']).text, /fifty/);
  assert.equal(outcome(['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1']).result, '1/2-1/2');
});

test('PGN: what is read is written back, and errors name their line', () => {
  const text = '[Event "A \\"B\\""]\n[FEN "4k3/8/8/8/8/8/8/R3K2R"]\n\n{start} 1. 0-0 $1 {[%eval 0.50] fine} Kd7 (1... Kd8!? (1... Ke7) 2. Ra8+) 2. Ra7+ *';
  const game = parseGame(text);
  assert.ok(game.ok, game.error);
  assert.equal(game.headers.Event, 'A "B"');
  assert.equal(game.startFen, '4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1');
  const first = game.root.children[0];
  assert.equal(first.move.san, 'O-O');
  assert.deepEqual(first.nags, [1]);
  assert.equal(first.comment, 'fine');
  assert.deepEqual(first.eval, { cp: 50 });
  assert.equal(first.children.length, 3, 'Kd7, and Kd8 and Ke7 in its place');
  assert.deepEqual(first.children[1].nags, [5]);
  const written = writePgn(game.headers, game.root, game.startFen);
  assert.match(written.replace(/\s+/g, ' '), /\{start\} 1\. O-O \$1 \{\[%eval 0\.50\] fine\} 1\.\.\. Kd7 \(1\.\.\. Kd8 \$5 2\. Ra8\+\) \(1\.\.\. Ke7\) 2\. Ra7\+ \*/);
  const again = parseGame(written);
  assert.equal(writePgn(again.headers, again.root, again.startFen), written);
  const errors = [
    ['1. e4 e5\n2. Ke3 *', /^Line 2: the move 2\. Ke3 cannot be played\.$/],
    ['1. e4 (1. d4 *', /not closed/],
    ['1. e4 ) e5 *', /^Line 1: a variation ends that never began\.$/],
    ['[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n*', /^The FEN tag: /],
  ];
  for (const [pgn, message] of errors) assert.match(parseGame(pgn).error, message, pgn);
  assert.equal(splitGames('[Event "1"]\n\n1. e4 *\n\n[Event "2"]\n\n1. d4 *\n').length, 2);
});

test('the marks of a move and its loss', () => {
  assert.equal(markOf({ cp: 30 }, { cp: 20 }, 'w'), null);
  assert.equal(markOf({ cp: 0 }, { cp: -60 }, 'w'), 'inaccuracy');
  assert.equal(markOf({ cp: 0 }, { cp: -120 }, 'w'), 'mistake');
  assert.equal(markOf({ cp: 0 }, { cp: -250 }, 'w'), 'blunder');
  assert.equal(markOf({ cp: 0 }, { mate: 1 }, 'b'), 'blunder');
  assert.equal(markOf({ cp: 900 }, { cp: 700 }, 'w'), null, 'a won game stays won');
  assert.equal(cpLoss({ cp: 0 }, { mate: 1 }, 'b'), 1000);
  assert.equal(cpLoss({ cp: 0 }, { cp: 50 }, 'w'), 0);
});

test('the clock\'s time controls', () => {
  assert.deepEqual(parseControl('5+3'), { base: 300000, increment: 3000 });
  assert.deepEqual(parseControl('0.05+1'), { base: 3000, increment: 1000 });
  for (const bad of ['', '5', '0+0', '5+x', '601+0', '-1+2']) assert.equal(parseControl(bad), null, bad);
});
