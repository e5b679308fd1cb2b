// What the node module and the web worker both do with an engine module:
// hand it a line of input, and call the main function of the
// single-threaded engine, which pauses (while it waits for input, among
// others) in a way the runtime cannot see the end of.
(function (root) {
  'use strict';

  function sendLine(module, line) {
    const size = module.lengthBytesUTF8(line) + 1;
    const buffer = module._malloc(size);
    module.stringToUTF8(line, buffer, size);
    module._tolmarin_send_line(buffer);
    module._free(buffer);
  }

  // Calls main with the arguments; the promise gives its exit status once
  // it returns, after any number of pauses.
  function runPausingMain(module, args) {
    const words = ['tolmarin', ...args];
    const argv = module._malloc(4 * (words.length + 1));
    words.forEach((word, i) => {
      const size = module.lengthBytesUTF8(word) + 1;
      const text = module._malloc(size);
      module.stringToUTF8(word, text, size);
      module.HEAP32[(argv >> 2) + i] = text;
    });
    module.HEAP32[(argv >> 2) + words.length] = 0;
    return Promise.resolve().then(() =>
      module.ccall('main', 'number', ['number', 'number'], [words.length, argv], { async: true }));
  }

  const api = { sendLine, runPausingMain };
  if (typeof module == 'object' && module.exports) module.exports = api;
  else root.TolmarinEngineIO = api;
})(this);
