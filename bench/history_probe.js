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
    // The marks the load leaves on the way, from its start (none when nothing came in pieces).
    const since = (name) => {
      const [mark] = performance.getEntriesByName(name).filter((e) => e.startTime >= m.startTime);
      return mark ? mark.startTime - m.startTime : null;
    };
    report({
      history_load_ms: m.duration,
      history_loaded_at_ms: m.startTime + m.duration,
      first_piece_ms: since("history-first-piece"),
      last_piece_ms: since("history-last-piece"),
    });
  };
  look();
  window.__tallymereTestShown = () =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => report({ painted: true, at_ms: performance.now() })),
    );
})();
