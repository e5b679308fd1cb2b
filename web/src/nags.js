// Numeric annotation glyphs: PGN's $1..$6 for moves written as ! ? !! ??
// !? ?!, and the common evaluation signs.
export const NAG_SYMBOLS = {
  1: '!', 2: '?', 3: '!!', 4: '??', 5: '!?', 6: '?!', 7: '\u25a1', 10: '=', 13: '\u221e',
  14: '\u2a72', 15: '\u2a71', 16: '\u00b1', 17: '\u2213', 18: '+\u2212', 19: '\u2212+', 22: '\u2a00', 32: '\u27f3',
  36: '\u2191', 40: '\u2192', 44: '=\u221e', 132: '\u21c6', 138: '\u2295', 146: 'N',
};

// The NAGs of a move's quality: a move has at most one of them.
export const MOVE_NAGS = [1, 2, 3, 4, 5, 6];

const SUFFIXES = { '!': 1, '?': 2, '!!': 3, '??': 4, '!?': 5, '?!': 6 };

export const nagOfSuffix = (text) => SUFFIXES[text];

export const nagText = (nag) => NAG_SYMBOLS[nag] || `$${nag}`;

// The move's own glyph right after it, the others after a space.
export function nagsText(nags) {
  const own = nags.filter((n) => MOVE_NAGS.includes(n)).map(nagText).join('');
  const rest = nags.filter((n) => !MOVE_NAGS.includes(n)).map(nagText).join(' ');
  return own + (rest ? ` ${rest}` : '');
}
