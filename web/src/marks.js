// Marks for the moves of an analysed game, from the drop in the mover's
// winning chance. The chance is the logistic curve of the score that the
// bar and the graph show: W(cp) = 1 / (1 + exp(-0.00368208 * cp)), scores
// clamped to +-10 pawns and mates counted as won or lost. A move that
// lowers its side's chance by at least 5 percentage points is an
// inaccuracy, 10 a mistake, 15 a blunder (as other boards mark them:
// 0.1, 0.2 and 0.3 on their scale of -1 to 1).
import { winningChances } from './uci.js';

export const THRESHOLDS = [
  ['blunder', 0.15],
  ['mistake', 0.1],
  ['inaccuracy', 0.05],
];
export const MARK_NAGS = { inaccuracy: 6, mistake: 2, blunder: 4 };
const LOSS_CLAMP_CP = 1000;

// The mover's chance from 0 to 1, given White's score.
export function moverChance(score, mover) {
  const white = (1 + winningChances(score)) / 2;
  return mover === 'w' ? white : 1 - white;
}

export function markOf(before, after, mover) {
  const drop = moverChance(before, mover) - moverChance(after, mover);
  const found = THRESHOLDS.find(([, threshold]) => drop >= threshold);
  return found ? found[0] : null;
}

// Centipawns from the mover's side, mates as ten pawns.
function moverCp(score, mover) {
  const cp = 'mate' in score
    ? (score.mate > 0 || score.mated === 'b' ? LOSS_CLAMP_CP : -LOSS_CLAMP_CP)
    : Math.max(-LOSS_CLAMP_CP, Math.min(LOSS_CLAMP_CP, score.cp));
  return mover === 'w' ? cp : -cp;
}

export function cpLoss(before, after, mover) {
  return Math.max(0, moverCp(before, mover) - moverCp(after, mover));
}

// Per side: { inaccuracy, mistake, blunder, loss (average, centipawns), moves }.
export function summarise(nodes) {
  const sides = {};
  for (const side of ['w', 'b']) sides[side] = { inaccuracy: 0, mistake: 0, blunder: 0, lossSum: 0, moves: 0 };
  for (const n of nodes) {
    if (!n.eval || !n.parent.eval) continue;
    const side = sides[n.parent.fen.split(' ')[1]];
    side.moves++;
    side.lossSum += cpLoss(n.parent.eval, n.eval, n.parent.fen.split(' ')[1]);
    if (n.mark) side[n.mark]++;
  }
  for (const s of Object.values(sides)) s.loss = s.moves ? Math.round(s.lossSum / s.moves) : 0;
  return sides;
}
