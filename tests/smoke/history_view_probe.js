// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for
// tests/smoke/history_view.py: once the page has loaded its history (the "history-load" measure
// it leaves), opens the History view, and every half second draws it again over its first range
// (a click on the range's chip, as the user would) and reports what it charts: for each chart, in
// the view's order, the line's title and the path of its line (null for a chart with too few
// readings). The page's own markup is read, nothing of its state.
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymereHistoryViewProbe) return;
  window.__tallymereHistoryViewProbe = true;
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));

  const charts = () => {
    const view = document.querySelector("section[data-history]");
    if (!view) return null;
    const out = [];
    for (const title of view.querySelectorAll(".seth")) {
      const chart = title.nextElementSibling;
      const line = chart && chart.matches("[data-chart]") ? chart.querySelector("path.ln") : null;
      out.push({ title: title.textContent, d: line ? line.getAttribute("d") : null });
    }
    return out;
  };

  const look = () => {
    if (performance.getEntriesByName("history-load").length === 0) return;
    const button = (sel) => document.querySelector(`button[data-do=${sel}]`);
    if (!document.querySelector("section[data-history]")) {
      const open = button('"history"');
      if (open) open.click();
    }
    const range = button('"hist-days"');
    if (range) range.click();
    const drawn = charts();
    if (drawn) report({ charts: drawn, now: Date.now() });
  };
  setInterval(() => {
    try {
      look();
    } catch (e) {
      report({ error: String(e) });
    }
  }, 500);
})();
