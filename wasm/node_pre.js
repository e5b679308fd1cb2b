// Run inside the node engines before they start. The host's files are the
// engine's own (NODERAWFS), standard streams included: when the engine
// exits, the runtime would close them, and the program that runs the
// engine would be left without its standard output.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  FS.quit = function () {};
});
