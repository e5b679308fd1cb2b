// The evaluation bar beside the board: White's winning chances as the
// white part's height, the score as text.
import { $ } from './dom.js';
import { barText, winningChances } from './uci.js';

export function showEval(score) {
  const chances = score ? winningChances(score) : 0;
  $('eval-bar-white').style.height = `${50 + 50 * chances}%`;
  $('eval-bar-text').textContent = score ? barText(score) : '';
  $('eval-bar').classList.toggle('white-ahead', chances >= 0);
  $('eval-bar').setAttribute('aria-label', score ? `Evaluation ${barText(score)}` : 'Evaluation');
}

// A position where the game has ended needs no search.
export function terminalScore(outcome) {
  if (outcome.chess.isCheckmate()) return { mate: 0, mated: outcome.chess.turn() };
  return { cp: 0 };
}
