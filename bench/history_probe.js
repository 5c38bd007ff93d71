// Runs in the panel page of tallymere_test_app for bench/history_bench.py (see
// src/app/test_hooks.h): reports how long the page took to load its history, once it has,
// and the second frame after the native side shows the panel.
(() => {
  if (window.__tallymereTestLabel !== "popover") return;
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const look = () => {
    const [m] = performance.getEntriesByName("history-load");
    if (!m) return setTimeout(look, 20);
    report({ history_load_ms: m.duration, history_loaded_at_ms: m.startTime + m.duration });
  };
  look();
  window.__tallymereTestShown = () =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => report({ painted: true, at_ms: performance.now() })),
    );
})();
