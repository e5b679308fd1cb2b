// Sounds for a move, a capture and a check, made with WebAudio (no sound
// files): short tones that the player can turn off.
import { settings } from './settings.js';

let audio = null;

function context() {
  if (!audio) {
    const Context = self.AudioContext || self.webkitAudioContext;
    if (!Context) return null;
    audio = new Context();
  }
  return audio;
}

// notes: [frequency Hz, start s, length s] with one wave form.
function play(notes, type, volume) {
  const ctx = context();
  if (!ctx) return;
  if (ctx.state === 'suspended') ctx.resume();
  const t0 = ctx.currentTime;
  for (const [frequency, start, length] of notes) {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = type;
    osc.frequency.value = frequency;
    gain.gain.setValueAtTime(volume, t0 + start);
    gain.gain.exponentialRampToValueAtTime(0.0001, t0 + start + length);
    osc.connect(gain).connect(ctx.destination);
    osc.start(t0 + start);
    osc.stop(t0 + start + length + 0.02);
  }
}

const SOUNDS = {
  move: () => play([[520, 0, 0.07]], 'triangle', 0.25),
  capture: () => play([[260, 0, 0.05], [180, 0.03, 0.09]], 'square', 0.12),
  check: () => play([[660, 0, 0.08], [880, 0.09, 0.12]], 'sine', 0.25),
};

// The sound of a chess.js move: a check over a capture over a move.
export function moveSound(move) {
  if (!settings.sound || !move) return;
  const kind = /[+#]/.test(move.san) ? 'check' : move.captured ? 'capture' : 'move';
  document.body.dataset.lastSound = kind;
  try {
    SOUNDS[kind]();
  } catch (e) {
    /* a browser without sound plays none */
  }
}
