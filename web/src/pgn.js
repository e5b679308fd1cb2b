// PGN in and out: tags, moves with their variations to any depth,
// comments (with the engine's [%eval] kept apart) and NAGs. The reader is
// forgiving where players' files are (0-0, escaped quotes, suffixes such
// as !?), and its errors name the line and the move.
import { Chess } from 'chess.js';
import { START_FEN, checkFen } from './position.js';
import { nagOfSuffix } from './nags.js';
import { evalComment, parseEvalComment } from './uci.js';

// A game is a tree of plain nodes: { move, comment, nags, eval, children }.
const plainNode = (move) => ({ move, comment: '', nags: [], eval: null, children: [] });

const TOKEN = /\s+|\{[^}]*\}?|;[^\n]*|\(|\)|\$\d+|\d+\.+|1-0|0-1|1\/2-1\/2|\*|[^\s(){};$]+/g;
const RESULTS = new Set(['1-0', '0-1', '1/2-1/2', '*']);
const EVAL = /\[%eval\s+([^\]\s]+)[^\]]*\]/;

// Several games in one text: each begins at its tags after moves.
export function splitGames(text) {
  const lines = text.split(/\r?\n/);
  const games = [];
  let start = 0;
  let moves = false;
  lines.forEach((raw, i) => {
    const line = raw.trim();
    if (line.startsWith('[') && moves) {
      games.push({ text: lines.slice(start, i).join('\n'), firstLine: start + 1 });
      start = i;
      moves = false;
    }
    if (line !== '' && !line.startsWith('[') && !line.startsWith('%')) moves = true;
  });
  games.push({ text: lines.slice(start).join('\n'), firstLine: start + 1 });
  return games.filter((g) => g.text.trim() !== '');
}

function unescape(value) {
  return value.replace(/\\(["\\])/g, '$1');
}

// The tags, and where the moves begin.
function readTags(text) {
  const headers = {};
  const tag = /^\s*\[([A-Za-z0-9_]+)\s+"((?:[^"\\]|\\.)*)"\s*\]/;
  let rest = text;
  let m;
  while ((m = tag.exec(rest))) {
    headers[m[1]] = unescape(m[2]);
    rest = rest.slice(m[0].length);
  }
  return { headers, movetext: rest, tagLines: text.slice(0, text.length - rest.length).split('\n').length - 1 };
}

function addComment(node, text) {
  let body = text.replace(/^\{|\}$/g, '');
  const e = EVAL.exec(body);
  if (e) {
    node.eval = parseEvalComment(e[1]);
    body = body.replace(EVAL, '');
  }
  body = body.replace(/\s+/g, ' ').trim();
  if (body) node.comment = node.comment ? `${node.comment} ${body}` : body;
}

// One SAN move as players write it.
function cleanSan(token) {
  const m = /^(.*?)([!?]{1,2})?$/.exec(token.replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O'));
  return { san: m[1], nag: m[2] ? nagOfSuffix(m[2]) : undefined };
}

function moveError(line, token, chess) {
  const number = chess.moveNumber();
  const who = chess.turn() === 'w' ? `${number}.` : `${number}\u2026`;
  return `Line ${line}: the move ${who} ${token.slice(0, 20)} cannot be played.`;
}

// Reads the moves into a tree; { ok, root } or { ok: false, error }.
function readMoves(movetext, startFen, firstLine) {
  const root = plainNode(null);
  root.fen = startFen;
  let line = firstLine;
  // The node the next move follows, and the one last played (for a
  // variation, which replaces it).
  let at = root;
  let last = null;
  const stack = [];
  for (const [token] of movetext.matchAll(TOKEN)) {
    const here = line;
    line += token.split('\n').length - 1;
    if (/^\s/.test(token) || /^\d+\.+$/.test(token) || token.startsWith(';')) continue;
    if (token.startsWith('{')) addComment(last || at, token);
    else if (token.startsWith('$')) (last || at).nags.push(Number(token.slice(1)));
    else if (token === '(') {
      if (!last) return { ok: false, error: `Line ${here}: a variation comes before any move.` };
      stack.push({ at, last });
      at = last.parent;
      last = null;
    } else if (token === ')') {
      if (stack.length === 0) return { ok: false, error: `Line ${here}: a variation ends that never began.` };
      ({ at, last } = stack.pop());
    } else if (RESULTS.has(token)) {
      if (stack.length === 0) break;
    } else {
      const { san, nag } = cleanSan(token);
      const chess = new Chess(at.fen);
      let move = null;
      try {
        move = chess.move(san);
      } catch (e) {
        move = null;
      }
      if (!move) return { ok: false, error: moveError(here, token, new Chess(at.fen)) };
      const node = plainNode(move);
      node.parent = at;
      node.fen = move.after;
      if (nag) node.nags.push(nag);
      at.children.push(node);
      last = node;
      at = node;
    }
  }
  if (stack.length > 0) return { ok: false, error: 'A variation is not closed with ")".' };
  return { ok: true, root };
}

// One game's text: { ok, headers, startFen, root } or { ok: false, error }.
export function parseGame(text, firstLine = 1) {
  const { headers, movetext, tagLines } = readTags(text);
  let startFen = START_FEN;
  if (headers.FEN) {
    const checked = checkFen(headers.FEN);
    if (!checked.ok) return { ok: false, error: `The FEN tag: ${checked.error}` };
    startFen = checked.fen;
  }
  const moves = readMoves(movetext, startFen, firstLine + tagLines);
  if (!moves.ok) return moves;
  return { ok: true, headers, startFen, root: moves.root };
}

// The names a list of games shows.
export function gameTitle(headers, i) {
  const players = headers.White || headers.Black ? `${headers.White || '?'} \u2013 ${headers.Black || '?'}` : `Game ${i + 1}`;
  const rest = [headers.Event, headers.Date, headers.Result].filter((v) => v && v !== '?' && v !== '????.??.??');
  return rest.length ? `${players} (${rest.join(', ')})` : players;
}

const ROSTER = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];

function tagText(headers, startFen) {
  const tags = { ...headers };
  delete tags.SetUp;
  delete tags.FEN;
  if (startFen !== START_FEN) Object.assign(tags, { SetUp: '1', FEN: startFen });
  const keys = [...ROSTER.filter((k) => k in tags), ...Object.keys(tags).filter((k) => !ROSTER.includes(k))];
  return keys.map((k) => `[${k} "${String(tags[k]).replace(/[\\"]/g, '\\$&')}"]`).join('\n');
}

function commentText(node) {
  const parts = [];
  if (node.eval) parts.push(`[%eval ${evalComment(node.eval)}]`);
  if (node.comment) parts.push(node.comment.replace(/}/g, ')'));
  return parts.length ? `{${parts.join(' ')}}` : '';
}

// The tokens of a line from a node on; a move after an interruption (a
// comment, a variation) gets its number again.
function lineTokens(first, out) {
  let numbered = true;
  for (let n = first; n; n = n.children[0]) {
    const [placement, side, , , , full] = n.parent.fen.split(' ');
    if (side === 'w') out.push(`${full}.`);
    else if (numbered) out.push(`${full}...`);
    void placement;
    out.push(n.move.san);
    for (const nag of n.nags) out.push(`$${nag}`);
    const note = commentText(n);
    if (note) out.push(note);
    numbered = Boolean(note);
    const parent = n.parent;
    if (parent.children[0] === n) {
      for (const side of parent.children.slice(1)) {
        out.push('(');
        lineTokens(side, out);
        out.push(')');
        numbered = true;
      }
    }
  }
}

// root: a tree of nodes with { move, fen, comment, nags, eval, children, parent }.
export function writePgn(headers, root, startFen) {
  const tokens = [];
  const note = commentText(root);
  if (note) tokens.push(note);
  if (root.children[0]) lineTokens(root.children[0], tokens);
  tokens.push(headers.Result || '*');
  const lines = [];
  let current = '';
  for (const t of tokens) {
    const joined = current === '' ? t : current.endsWith('(') || t === ')' ? current + t : `${current} ${t}`;
    if (joined.length > 80 && current !== '') {
      lines.push(current);
      current = t;
    } else current = joined;
  }
  lines.push(current);
  return `${tagText({ Result: '*', ...headers }, startFen)}\n\n${lines.join('\n')}`;
}
