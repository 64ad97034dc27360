// The web build's lasting files: the data folder /data lives in memory and is copied to the browser's
// IndexedDB. It is filled from there before the game starts, and copied back after each write of the
// preferences (the web host asks for it at the end of the frame).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('switchback-data');
  FS.syncfs(true, function (err) {
    // Without IndexedDB (a private window, storage turned off) the game runs with a data folder that
    // lasts until the page closes.
    if (err) console.warn('switchback: the saved data cannot be read: ' + err);
    removeRunDependency('switchback-data');
  });
});

(function () {
  var running = false, again = false;
  Module['switchbackPersist'] = function persist() {
    if (running) { again = true; return; }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.warn('switchback: the data cannot be saved: ' + err);
      Module['switchbackPersisted'] = (Module['switchbackPersisted'] || 0) + 1;
      if (again) { again = false; persist(); }
    });
  };
})();
