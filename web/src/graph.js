// The evaluation over the game: one point per move, White's winning
// chances upward, drawn as an SVG so that it scales with the page.
import { formatScore, winningChances } from './uci.js';

const SVG = 'http://www.w3.org/2000/svg';
const HEIGHT = 120;

function element(name, attributes) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  return e;
}

export class EvalGraph {
  constructor(svg, onJump) {
    this.svg = svg;
    this.onJump = onJump;
    this.plies = 0;
    this.width = 600;
    svg.addEventListener('click', (event) => {
      if (this.plies === 0) return;
      const box = svg.getBoundingClientRect();
      const x = ((event.clientX - box.left) / box.width) * this.width;
      const ply = Math.round(x / this.step());
      this.onJump(Math.max(1, Math.min(this.plies, ply)));
    });
  }

  step() {
    return (this.width - 4) / Math.max(1, this.plies);
  }

  // evals[ply] is White's score after move ply (1..plies), or undefined
  // where it is not known yet; current is the ply on the board.
  draw(plies, evals, current) {
    this.plies = plies;
    const svg = this.svg;
    // Drawn at the size it is shown, so that points stay round.
    this.width = Math.max(100, Math.round(svg.clientWidth || 600));
    const WIDTH = this.width;
    svg.setAttribute('viewBox', `0 0 ${WIDTH} ${HEIGHT}`);
    svg.replaceChildren();
    svg.appendChild(element('rect', { x: 0, y: 0, width: WIDTH, height: HEIGHT, class: 'graph-bg' }));
    svg.appendChild(element('line', { x1: 0, y1: HEIGHT / 2, x2: WIDTH, y2: HEIGHT / 2, class: 'graph-mid' }));
    if (plies === 0) return;
    const step = this.step();
    const y = (score) => HEIGHT / 2 - (winningChances(score) * (HEIGHT - 8)) / 2;
    const known = [];
    for (let ply = 1; ply <= plies; ply++) {
      if (evals[ply]) known.push([ply * step, y(evals[ply]), ply]);
    }
    if (known.length > 0) {
      const line = known.map(([px, py]) => `${px.toFixed(1)},${py.toFixed(1)}`).join(' ');
      const first = known[0][0].toFixed(1);
      const last = known[known.length - 1][0].toFixed(1);
      svg.appendChild(element('polygon', { points: `${first},${HEIGHT} ${line} ${last},${HEIGHT}`, class: 'graph-area' }));
      svg.appendChild(element('polyline', { points: line, class: 'graph-line' }));
    }
    if (current > 0) {
      const cx = current * step;
      svg.appendChild(element('line', { x1: cx, y1: 0, x2: cx, y2: HEIGHT, class: 'graph-cursor' }));
    }
    for (const [px, py, ply] of known) {
      const point = element('circle', { cx: px, cy: py, r: 2.5, class: 'graph-point', 'data-ply': ply });
      if (ply === current) point.classList.add('current');
      const title = element('title', {});
      title.textContent = `${Math.ceil(ply / 2)}${ply % 2 ? '.' : '...'} ${formatScore(evals[ply])}`;
      point.appendChild(title);
      svg.appendChild(point);
    }
  }
}
