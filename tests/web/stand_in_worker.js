// A stand-in for the engine's worker, for developing the page before the
// WebAssembly engine is built: the same interface (UCI lines in by
// postMessage, one output line per message), legal moves from chess.js and
// a made-up score. Never shipped.
import { Chess } from 'chess.js';

let chess = new Chess();
let timer = null;
let multipv = 1;

const post = (line) => postMessage(line);

function stopSearch(best) {
  clearInterval(timer);
  timer = null;
  post(`bestmove ${best || '(none)'}`);
}

function go(args) {
  const moves = chess.moves({ verbose: true });
  if (moves.length === 0) {
    post(`info depth 0 score ${chess.inCheck() ? 'mate 0' : 'cp 0'}`);
    post('bestmove (none)');
    return;
  }
  const depthLimit = /depth (\d+)/.exec(args);
  const movetime = /movetime (\d+)/.exec(args);
  const maxDepth = depthLimit ? Number(depthLimit[1]) : 99;
  const started = Date.now();
  let depth = 0;
  timer = setInterval(() => {
    depth++;
    const n = Math.min(multipv, moves.length);
    for (let k = 0; k < n; k++) {
      const m = moves[(depth + k) % moves.length];
      post(`info depth ${depth} seldepth ${depth + 2} multipv ${k + 1} score cp ${(depth * 7) % 50 - k * 10} nodes ${depth * 1000} nps 1000000 hashfull ${depth * 3} time ${Date.now() - started} pv ${m.lan}`);
    }
    if (depth >= maxDepth || (movetime && Date.now() - started >= Number(movetime[1]))) stopSearch(moves[depth % moves.length].lan);
  }, 5);
}

onmessage = (event) => {
  const line = String(event.data).trim();
  if (line === 'uci') {
    post('id name Stand-in');
    post('option name Threads type spin default 1 min 1 max 1');
    post('option name Hash type spin default 16 min 1 max 2048');
    post('option name MultiPV type spin default 1 min 1 max 500');
    post('option name Skill Level type spin default 20 min 0 max 20');
    post('option name Use Network type check default true');
    post('uciok');
  } else if (line === 'isready') post('readyok');
  else if (line.startsWith('setoption name MultiPV value ')) multipv = Number(line.split(' ').pop());
  else if (line.startsWith('position ')) {
    const m = /^position (?:startpos|fen (.+?))(?: moves (.*))?$/.exec(line);
    chess = new Chess(m && m[1] ? m[1] : undefined);
    for (const u of m && m[2] ? m[2].split(' ') : []) chess.move({ from: u.slice(0, 2), to: u.slice(2, 4), promotion: u[4] });
  } else if (line.startsWith('go')) go(line);
  else if (line === 'stop' && timer) stopSearch(chess.moves({ verbose: true })[0].lan);
};
