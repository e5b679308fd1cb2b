// Reading the engine's UCI output. Every line is untrusted text: anything
// that is not a well-formed field is skipped, never trusted.

// A move in UCI's notation (e2e4, e7e8q), and the same move as chess.js takes it.
export const UCI_MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;
export const uciMove = (uci) => ({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });

const NUMBER_FIELDS = new Set(['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'hashfull', 'tbhits', 'time', 'currmovenumber']);

// "info ..." -> { depth, multipv, score: { cp } | { mate }, bound, nodes,
// nps, hashfull, time, pv: [uci moves], string } (fields present only when
// given).
export function parseInfo(line) {
  const tokens = line.trim().split(/\s+/);
  if (tokens[0] !== 'info') return null;
  const info = {};
  for (let i = 1; i < tokens.length; i++) {
    const key = tokens[i];
    if (NUMBER_FIELDS.has(key)) {
      const value = Number(tokens[i + 1]);
      if (Number.isFinite(value)) info[key] = value;
      i++;
    } else if (key === 'score') {
      const kind = tokens[i + 1];
      const value = Number(tokens[i + 2]);
      if ((kind === 'cp' || kind === 'mate') && Number.isFinite(value)) info.score = { [kind]: value };
      i += 2;
      if (tokens[i + 1] === 'lowerbound' || tokens[i + 1] === 'upperbound') info.bound = tokens[++i];
    } else if (key === 'currmove') {
      info.currmove = tokens[++i];
    } else if (key === 'pv') {
      info.pv = tokens.slice(i + 1).filter((m) => UCI_MOVE.test(m));
      break;
    } else if (key === 'string') {
      info.string = tokens.slice(i + 1).join(' ');
      break;
    }
  }
  return info;
}

// "option name <name> type <type> [default x] [min a] [max b] [var v]..."
export function parseOption(line) {
  const m = /^option name (.+?) type (\S+)(.*)$/.exec(line.trim());
  if (!m) return null;
  const option = { name: m[1], type: m[2], vars: [] };
  const rest = m[3];
  const field = (key) => {
    const f = new RegExp(`\\b${key} (\\S+)`).exec(rest);
    return f ? f[1] : undefined;
  };
  option.default = field('default');
  if (field('min') !== undefined) option.min = Number(field('min'));
  if (field('max') !== undefined) option.max = Number(field('max'));
  for (const v of rest.matchAll(/\bvar (\S+)/g)) option.vars.push(v[1]);
  return option;
}

// "bestmove e2e4 [ponder e7e5]" -> 'e2e4' (or '(none)'); null if not one.
export function parseBestMove(line) {
  const m = /^bestmove (\S+)/.exec(line.trim());
  return m ? m[1] : null;
}

// A score from the side to move's view turned to White's view.
// "mate 0" is the side to move mated: it keeps which side that is, since
// a zero has no sign.
export function whiteScore(score, sideToMove) {
  if (!score) return null;
  const sign = sideToMove === 'w' ? 1 : -1;
  if ('mate' in score) return score.mate === 0 ? { mate: 0, mated: sideToMove } : { mate: sign * score.mate };
  return { cp: sign * score.cp };
}

// The usual text: +0.35, -1.20, #3, #-2.
export function formatScore(score) {
  if (!score) return '';
  if ('mate' in score) {
    if (score.mate === 0) return score.mated === 'w' ? '0-1' : score.mated === 'b' ? '1-0' : '#0';
    return score.mate > 0 ? `#${score.mate}` : `#-${-score.mate}`;
  }
  const pawns = score.cp / 100;
  return (pawns > 0 ? '+' : pawns < 0 ? '\u2212' : '') + Math.abs(pawns).toFixed(2);
}

// White's winning chances from -1 to 1, for the bar and the graph; the
// logistic curve that turns centipawns into expected score.
export function winningChances(score) {
  if (!score) return 0;
  if ('mate' in score) {
    if (score.mate === 0) return score.mated === 'w' ? -1 : score.mated === 'b' ? 1 : 0;
    return score.mate > 0 ? 1 : -1;
  }
  const cp = Math.max(-1000, Math.min(1000, score.cp));
  return 2 / (1 + Math.exp(-0.00368208 * cp)) - 1;
}

export function formatNps(nps) {
  if (nps === undefined) return '';
  if (nps >= 1e6) return (nps / 1e6).toFixed(1) + ' Mn/s';
  if (nps >= 1e3) return Math.round(nps / 1e3) + ' kn/s';
  return nps + ' n/s';
}

export function formatCount(n) {
  if (n >= 1e9) return (n / 1e9).toFixed(1) + ' G';
  if (n >= 1e6) return (n / 1e6).toFixed(1) + ' M';
  if (n >= 1e3) return (n / 1e3).toFixed(0) + ' k';
  return String(n);
}

// The evaluation bar is narrow: one decimal, or none past ten pawns.
export function barText(score) {
  if ('mate' in score) return formatScore(score);
  const pawns = Math.abs(score.cp) / 100;
  return (score.cp < 0 ? '\u2212' : score.cp > 0 ? '+' : '') + (pawns >= 10 ? pawns.toFixed(0) : pawns.toFixed(1));
}

// PGN's evaluation comment: [%eval 0.35], [%eval #-3] (White's view).
export function evalComment(score) {
  if ('mate' in score) {
    if (score.mate === 0) return score.mated === 'w' ? '#-0' : '#0';
    return `#${score.mate}`;
  }
  return (score.cp / 100).toFixed(2);
}

export function parseEvalComment(text) {
  const m = /^(#)?([+-]?\d+(?:\.\d+)?)$/.exec(text.trim());
  if (!m) return null;
  if (m[1]) {
    const mate = parseInt(m[2], 10);
    if (mate === 0) return { mate: 0, mated: m[2].startsWith('-') ? 'w' : 'b' };
    return { mate };
  }
  return { cp: Math.round(Number(m[2]) * 100) };
}
