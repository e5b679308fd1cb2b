// The engine the page runs: its worker, its start and restarts, its log,
// and the settings that are its options (lines, threads, hash, network).
import { $, fillSelect, onNextFrame, range } from './dom.js';
import { Engine } from './engine.js';
import { showMessage } from './messages.js';
import { bindSettings, saveSettings, settings, showSetting } from './settings.js';

const isolated = self.crossOriginIsolated === true;
const ENGINE_FILES = ['worker.js', 'engine_io.js', isolated ? 'tolmarin-web.js' : 'tolmarin-web-single.js',
  isolated ? 'tolmarin-web.wasm' : 'tolmarin-web-single.wasm'];

const session = {
  engine: null,
  ready: false,
  restarts: 0,
  // The size asked for last, and the one before it, which the engine keeps
  // when it cannot have the new one.
  hashInUse: 16,
  hashAsked: 16,
  readyListeners: [],
  crashListeners: [],
  logLines: [],
};

export const engine = () => session.engine;
export const engineReady = () => session.ready;
export const onEngineReady = (fn) => session.readyListeners.push(fn);
export const onEngineCrash = (fn) => session.crashListeners.push(fn);

const scheduleLog = onNextFrame(() => {
  $('engine-log').textContent = session.logLines.join('\n');
});

function logLine(line, direction) {
  session.logLines.push((direction === 'in' ? '> ' : '') + line);
  if (session.logLines.length > 400) session.logLines.splice(0, session.logLines.length - 400);
  scheduleLog();
}

function setHash(mb) {
  session.hashInUse = session.hashAsked;
  session.hashAsked = mb;
  session.engine.setOption('Hash', mb);
}

// What the engine says that the player should see.
function noticeLine(line) {
  if (line.startsWith('info string') && /fail|error|cannot|unable|invalid/i.test(line)) {
    showMessage(line.slice(12), 'warning');
  } else if (/^Failed to allocate/i.test(line)) {
    // The engine keeps the table it had, and so does the setting.
    showMessage(`${line} The engine keeps its ${session.hashInUse} MB table.`, 'warning');
    settings.hash = session.hashInUse;
    session.hashAsked = session.hashInUse;
    saveSettings();
    $('hash').value = String(session.hashInUse);
  }
}

function createEngine() {
  session.engine = new Engine('worker.js');
  session.engine.onLine(logLine);
  session.engine.onLine(noticeLine);
  session.engine.onCrash = crashed;
  session.hashInUse = session.hashAsked = 16;
}

// An engine that dies is started again with the same settings, a few times
// at most; whatever it was doing starts over.
function crashed(why) {
  session.ready = false;
  document.body.dataset.engine = 'crashed';
  for (const fn of session.crashListeners) fn();
  session.engine.terminate();
  if (session.restarts >= 3) {
    $('engine-status').textContent = `The engine stopped (${why}). Reload the page to start it again.`;
    $('engine-status').classList.add('failed');
    return;
  }
  session.restarts++;
  showMessage(`The engine stopped (${why}); it is started again.`, 'warning');
  $('engine-status').textContent = 'Starting the engine again\u2026';
  createEngine();
  start();
}

function threadLimit() {
  const option = session.engine.option('Threads');
  if (!isolated || !option || !(option.max > 1)) return 1;
  return Math.max(1, Math.min(option.max, navigator.hardwareConcurrency || 1));
}

export function engineStatusText() {
  const threads = Number($('threads').value) || 1;
  const mode = threadLimit() > 1 ? `threaded, ${threads} thread${threads > 1 ? 's' : ''}` : 'one thread';
  return `${session.engine.name || 'Tolmarin'} ready (${mode})`;
}

function fillThreads() {
  const maxThreads = threadLimit();
  if (!(settings.threads >= 1)) settings.threads = Math.max(1, Math.min(maxThreads, Math.ceil(maxThreads / 2)));
  const threads = Math.min(settings.threads, maxThreads);
  fillSelect($('threads'), range(1, maxThreads), threads);
  $('threads').disabled = maxThreads === 1;
  const note = $('threads-note');
  note.hidden = maxThreads > 1;
  note.textContent = maxThreads > 1 ? '' : isolated
    ? 'The engine runs one thread: this engine build has no threads.'
    : 'The engine runs one thread: this page is not cross-origin isolated, so the browser gives it no shared memory. Serve it with the isolation headers (make serve-web) for threads.';
  return threads;
}

// The choices the engine offers, with the settings kept shown and set.
function setupControls() {
  const e = session.engine;
  const multipv = e.option('MultiPV');
  const maxLines = Math.min(5, multipv && multipv.max ? multipv.max : 1);
  fillSelect($('multipv'), range(1, maxLines), Math.min(settings.multipv, maxLines));
  const threads = fillThreads();
  const hash = e.option('Hash');
  const hashMax = hash && hash.max ? hash.max : 16;
  const sizes = [16, 32, 64, 128, 256, 512, 1024, 2048].filter((s) => s <= hashMax);
  const chosenHash = sizes.includes(settings.hash) ? settings.hash : sizes[Math.min(2, sizes.length - 1)];
  fillSelect($('hash'), sizes, chosenHash, (s) => (s >= 1024 ? `${s / 1024} GB` : `${s} MB`));
  const network = e.option('Use Network');
  $('network-label').hidden = !network;
  showSetting('network', 'network');
  e.setOption('Threads', threads);
  setHash(chosenHash);
  e.setOption('MultiPV', Math.min(settings.multipv, maxLines));
  e.setOption('UCI_AnalysisMode', 'true');
  if (network) e.setOption('Use Network', String(settings.network));
}

// Which of the engine's files the server does not give, for the message.
async function missingFile() {
  for (const file of ENGINE_FILES) {
    try {
      const response = await fetch(file, { method: 'HEAD', cache: 'no-store' });
      if (!response.ok) return `${file} (${response.status} ${response.statusText || 'not found'})`;
    } catch (e) {
      return `${file} (${e.message})`;
    }
  }
  return null;
}

async function startFailed(e) {
  let why = e.message;
  if (location.protocol === 'file:') {
    why = 'browsers start no workers for a page opened from a file; serve build/web (make serve-web)';
  } else {
    const missing = await missingFile();
    if (missing) why = `the file ${missing} did not load. Build the page with make web and serve build/web with make serve-web (or python3 web/serve.py build/web)`;
  }
  $('engine-status').textContent = `The engine could not start: ${why}`;
  $('engine-status').classList.add('failed');
  document.body.dataset.engine = 'failed';
}

async function start() {
  try {
    const readyAt = await session.engine.start();
    document.body.dataset.readyMs = String(Math.round(readyAt));
    $('engine-name').textContent = session.engine.name || 'Tolmarin';
    setupControls();
    await session.engine.ready();
    session.ready = true;
    $('engine-status').textContent = engineStatusText();
    $('engine-status').title = `ready ${Math.round(readyAt)} ms after the page began to load`;
    document.body.dataset.engine = 'ready';
    for (const fn of session.readyListeners) fn();
  } catch (e) {
    await startFailed(e);
  }
}

// restart(): called when an option changed that the search in progress
// should start over with.
export function wireEngineSettings(restart) {
  bindSettings([
    { id: 'multipv', key: 'multipv', apply: (v) => { session.engine.setOption('MultiPV', v); restart(); } },
    { id: 'threads', key: 'threads', apply: (v) => { session.engine.setOption('Threads', v); $('engine-status').textContent = engineStatusText(); restart(); } },
    { id: 'hash', key: 'hash', apply: (v) => { setHash(v); restart(); } },
    { id: 'network', key: 'network', kind: 'check', apply: (v) => { session.engine.setOption('Use Network', String(v)); restart(); } },
  ]);
}

export function startEngine() {
  createEngine();
  start();
}
