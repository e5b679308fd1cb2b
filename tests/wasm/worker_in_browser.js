// Drives build/wasm/worker.js in headless Chromium, served from this machine
// with and without cross-origin isolation: the engine answers, its
// "Threads" (up to 512 when isolated, 1 otherwise), a search to a depth with
// 4 threads asked for, and "stop" ending an infinite search.
// Usage: node worker_in_browser.js <build/wasm> <chromium>   (puppeteer-core on NODE_PATH)
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [folder, chromium] = process.argv.slice(2);
const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' };

function serve(isolated) {
  const server = http.createServer((request, response) => {
    const name = request.url === '/' ? null : path.basename(request.url.split('?')[0]);
    const file = name && path.join(folder, name);
    const headers = isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin',
                                 'Cross-Origin-Embedder-Policy': 'require-corp' } : {};
    if (!name) {
      response.writeHead(200, { ...headers, 'Content-Type': 'text/html' });
      return response.end('<!doctype html><title>worker</title>');
    }
    if (!fs.existsSync(file)) {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { ...headers, 'Content-Type': types[path.extname(file)] || 'text/plain' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function check(browser, isolated) {
  const server = await serve(isolated);
  const page = await browser.newPage();
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    return await page.evaluate(async () => {
      const worker = new Worker('worker.js');
      const lines = [];
      const waiters = [];
      worker.onmessage = (event) => {
        lines.push(event.data);
        for (const w of waiters.splice(0)) w();
      };
      const until = (test, ms) => new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no line within ' + ms + ' ms: ' +
                                                         lines.slice(-3).join(' | '))), ms);
        const look = () => {
          const found = lines.find(test);
          if (found) {
            clearTimeout(timer);
            resolve(found);
          } else {
            waiters.push(look);
          }
        };
        look();
      });
      const started = performance.now();
      worker.postMessage('uci\nisready');
      await until((l) => l === 'readyok', 20000);
      const ready_ms = performance.now() - started;
      const threads = lines.find((l) => l.startsWith('option name Threads'));
      lines.length = 0;
      worker.postMessage('setoption name Threads value 4');
      worker.postMessage('position startpos moves e2e4');
      worker.postMessage('go depth 12');
      const best = await until((l) => l.startsWith('bestmove'), 60000);
      const depth = lines.some((l) => l.startsWith('info depth 12 '));
      lines.length = 0;
      worker.postMessage('go infinite');
      await until((l) => l.startsWith('info depth 8 '), 30000);
      const stop = performance.now();
      worker.postMessage('stop');
      await until((l) => l.startsWith('bestmove'), 5000);
      return { isolated: crossOriginIsolated, ready_ms, threads, best, depth,
               stop_ms: performance.now() - stop };
    });
  } finally {
    await page.close();
    server.close();
  }
}

(async () => {
  const browser = await puppeteer.launch({ executablePath: chromium, headless: 'new',
                                           args: ['--no-sandbox'] });
  try {
    const results = [await check(browser, true), await check(browser, false)];
    console.log(JSON.stringify(results));
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
