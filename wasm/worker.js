// Tolmarin in a Web Worker. The page sends UCI lines and gets each line the
// engine writes back, as strings:
//
//   const engine = new Worker('worker.js');
//   engine.onmessage = (event) => console.log(event.data);
//   engine.postMessage('uci');
//   engine.postMessage('go depth 20');
//
// A cross-origin-isolated page (one that has SharedArrayBuffer) gets the
// threaded engine; any other the single-threaded one, whose "Threads" stays 1
// and which still reads "stop" and the other commands while it searches.
// A message may hold several lines. Lines sent before the engine has
// loaded wait for it. After "quit" the worker closes.
'use strict';

const threaded = self.crossOriginIsolated === true && typeof SharedArrayBuffer == 'function';
const engineScript = new URL(threaded ? 'tolmarin-web.js' : 'tolmarin-web-single.js', self.location.href)
  .href;
importScripts(new URL('engine_io.js', self.location.href).href, engineScript);

let engine = null;
const waiting = [];

self.onmessage = (event) => {
  for (const line of String(event.data).split('\n')) {
    const text = line.replace(/\r$/, '');
    if (engine) TolmarinEngineIO.sendLine(engine, text);
    else waiting.push(text);
  }
};

TolmarinEngine({
  // The single-threaded engine's main function is called below, where its
  // end is seen.
  noInitialRun: !threaded,
  // The threads' workers load the engine's script, not this one.
  mainScriptUrlOrBlob: engineScript,
  locateFile: (file) => new URL(file, engineScript).href,
  tolmarinPrint: (stream, text) => self.postMessage(text),
  onExit: () => self.close(),
  onAbort: (what) => self.postMessage('info string engine aborted: ' + what),
}).then((module) => {
  engine = module;
  if (!threaded) TolmarinEngineIO.runPausingMain(engine, []).then(() => self.close());
  for (const line of waiting.splice(0)) TolmarinEngineIO.sendLine(engine, line);
});
