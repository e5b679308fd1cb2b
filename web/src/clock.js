// The game clock: each side's time left, the increment after each move,
// the running side's time ticking, and a flag when one runs out.
import { $ } from './dom.js';

// minutes + seconds of increment a move
export const TIME_CONTROLS = ['1+0', '3+2', '5+3', '10+5', '15+10', '30+0'];
const TICK_MS = 100;

const clock = {
  on: false,
  left: { w: 0, b: 0 },
  increment: 0,
  running: null, // the side whose time runs, or null
  since: 0, // when the running side's time last was counted
  timer: null,
  onFlag: () => {},
};

// "5+3" -> { base: 300000, increment: 3000 }; null if it is not one.
export function parseControl(text) {
  const m = /^(\d+(?:\.\d+)?)\+(\d+(?:\.\d+)?)$/.exec(String(text).trim());
  if (!m) return null;
  const base = Math.round(Number(m[1]) * 60000);
  const increment = Math.round(Number(m[2]) * 1000);
  return base > 0 && base <= 600 * 60000 && increment <= 600000 ? { base, increment } : null;
}

function format(ms) {
  const t = Math.max(0, ms);
  if (t < 10000) return (t / 1000).toFixed(1);
  const s = Math.floor(t / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const mm = h > 0 ? `${h}:${String(m).padStart(2, '0')}` : String(m);
  return `${mm}:${String(s % 60).padStart(2, '0')}`;
}

function count() {
  if (!clock.running) return;
  const now = performance.now();
  clock.left[clock.running] -= now - clock.since;
  clock.since = now;
}

function render() {
  for (const side of ['w', 'b']) {
    const face = $(`clock-${side}`);
    face.textContent = format(clock.left[side]);
    face.classList.toggle('running', clock.running === side);
    face.classList.toggle('low', clock.left[side] < 10000);
  }
}

function tick() {
  count();
  render();
  const side = clock.running;
  if (side && clock.left[side] <= 0) {
    clock.left[side] = 0;
    stopClock();
    render();
    clock.onFlag(side);
  }
}

export function startClock({ base, increment }, onFlag) {
  stopClock();
  clock.on = true;
  clock.left = { w: base, b: base };
  clock.increment = increment;
  clock.onFlag = onFlag;
  $('clocks').hidden = false;
  render();
}

// The side to move's time starts to run; the side that just moved gets
// its increment.
export function pressClock(sideToMove) {
  if (!clock.on || clock.running === sideToMove) return;
  count();
  const moved = sideToMove === 'w' ? 'b' : 'w';
  if (clock.running === moved) clock.left[moved] += clock.increment;
  clock.running = sideToMove;
  clock.since = performance.now();
  if (!clock.timer) clock.timer = setInterval(tick, TICK_MS);
  render();
}

export function stopClock() {
  count();
  clock.running = null;
  clearInterval(clock.timer);
  clock.timer = null;
}

export function clockOff() {
  stopClock();
  clock.on = false;
  $('clocks').hidden = true;
}

export const clockOn = () => clock.on;

// What the engine is told: go wtime .. btime .. winc .. binc ..
export function goCommand() {
  count();
  const ms = (side) => Math.max(1, Math.round(clock.left[side]));
  return `go wtime ${ms('w')} btime ${ms('b')} winc ${clock.increment} binc ${clock.increment}`;
}
