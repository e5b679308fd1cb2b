// The evaluation over the game: one point per move of the main line,
// White's winning chances upward (mates clamped to the edges), a zero line,
// the moves' marks, and the move and score under the pointer or finger.
import { formatScore, winningChances } from './uci.js';

const SVG = 'http://www.w3.org/2000/svg';
const HEIGHT = 120;

function element(name, attributes) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  return e;
}

function moveText(node) {
  const [, side, , , , full] = node.parent.fen.split(' ');
  return `${full}${side === 'w' ? '.' : '\u2026'} ${node.move.san}`;
}

export class EvalGraph {
  constructor(svg, info, onJump) {
    this.svg = svg;
    this.info = info;
    this.onJump = onJump;
    this.nodes = [];
    this.width = 600;
    this.cursor = null;
    svg.addEventListener('click', (event) => {
      const ply = this.plyAt(event);
      if (ply) {
        this.onJump(ply);
        this.describe(ply);
      }
    });
    svg.addEventListener('mousemove', (event) => this.describe(this.plyAt(event)));
    svg.addEventListener('mouseleave', () => this.describe(0));
  }

  plyAt(event) {
    if (this.nodes.length === 0) return 0;
    const box = this.svg.getBoundingClientRect();
    const x = ((event.clientX - box.left) / box.width) * this.width;
    return Math.max(1, Math.min(this.nodes.length, Math.round(x / this.step())));
  }

  // The move under the pointer and its score, in the line under the graph.
  describe(ply) {
    const node = this.nodes[ply - 1];
    if (!node) {
      this.info.textContent = '';
      return;
    }
    const score = node.eval ? formatScore(node.eval) : 'not analysed';
    const mark = node.mark ? ` \u00b7 ${node.mark}${node.best ? ` (best ${node.best.san})` : ''}` : '';
    this.info.textContent = `${moveText(node)}: ${score}${mark}`;
  }

  step() {
    return (this.width - 4) / Math.max(1, this.nodes.length);
  }

  moveCursor(current) {
    if (!this.cursor) return;
    const cx = current * this.step();
    this.cursor.setAttribute('x1', cx);
    this.cursor.setAttribute('x2', cx);
    this.cursor.style.display = current > 0 ? '' : 'none';
    for (const p of this.svg.querySelectorAll('.graph-point.current')) p.classList.remove('current');
    const point = this.svg.querySelector(`.graph-point[data-ply="${current}"]`);
    if (point) point.classList.add('current');
  }

  // nodes: the main line's nodes (node.eval is White's score after it);
  // current: the ply on the board (0 if it is not on the main line).
  draw(nodes, current) {
    this.nodes = nodes;
    const svg = this.svg;
    // Drawn at the size it is shown, so that points stay round.
    this.width = Math.max(100, Math.round(svg.clientWidth || 600));
    svg.setAttribute('viewBox', `0 0 ${this.width} ${HEIGHT}`);
    svg.replaceChildren(element('rect', { x: 0, y: 0, width: this.width, height: HEIGHT, class: 'graph-bg' }));
    const step = this.step();
    const y = (score) => HEIGHT / 2 - (winningChances(score) * (HEIGHT - 8)) / 2;
    const known = [];
    nodes.forEach((n, i) => {
      if (n.eval) known.push([(i + 1) * step, y(n.eval), i + 1, n]);
    });
    if (known.length > 0) {
      const line = known.map(([px, py]) => `${px.toFixed(1)},${py.toFixed(1)}`).join(' ');
      const first = known[0][0].toFixed(1);
      const last = known[known.length - 1][0].toFixed(1);
      svg.appendChild(element('polygon', { points: `${first},${HEIGHT} ${line} ${last},${HEIGHT}`, class: 'graph-area' }));
      svg.appendChild(element('polyline', { points: line, class: 'graph-line' }));
    }
    svg.appendChild(element('line', { x1: 0, y1: HEIGHT / 2, x2: this.width, y2: HEIGHT / 2, class: 'graph-mid' }));
    this.cursor = element('line', { x1: 0, y1: 0, x2: 0, y2: HEIGHT, class: 'graph-cursor' });
    svg.appendChild(this.cursor);
    for (const [px, py, ply, n] of known) {
      const point = element('circle', { cx: px, cy: py, r: n.mark ? 4 : 2.5, class: `graph-point${n.mark ? ` mark-${n.mark}` : ''}`, 'data-ply': ply });
      const title = element('title', {});
      title.textContent = `${moveText(n)} ${formatScore(n.eval)}${n.mark ? ` (${n.mark})` : ''}`;
      point.appendChild(title);
      svg.appendChild(point);
    }
    this.moveCursor(current);
  }
}
