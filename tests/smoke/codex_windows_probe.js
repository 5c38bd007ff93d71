// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the run with the
// stand-in Codex tool: asks for a fresh reading every two seconds, and every second reports how
// many snapshots the page has had, the last Codex reading's windows and every limit cell on the
// page (its card, its label, its title and its figure).
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover" || window.__tallymereCodexProbe) return;
  window.__tallymereCodexProbe = true;

  const receiver = window.__tallymere;
  const pageReceive = receiver.receive;
  let nextId = 900000;
  const mine = new Set();
  let snapshots = 0;
  let windows = [];
  receiver.receive = (m) => {
    if (m && m.kind === "reply" && mine.has(m.id)) {
      mine.delete(m.id);
      return;
    }
    if (m && m.kind === "event" && m.event === "snapshot" && m.payload) {
      const limits = m.payload.codex && m.payload.codex.rateLimits;
      windows = limits ? [limits.primary, limits.secondary].map((w) => (w ? w.usedPercent : null)) : [];
      snapshots += 1;
    }
    pageReceive(m);
  };
  setInterval(() => {
    const id = nextId++;
    mine.add(id);
    handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id, cmd: "refresh", args: {} }));
  }, 2000);
  setInterval(() => {
    const cells = [...document.querySelectorAll(".cell")].map((c) => ({
      card: (c.closest("[data-card]") || { dataset: {} }).dataset.card || "",
      label: (c.querySelector(".l span") || {}).textContent || "",
      title: c.getAttribute("title") || "",
      figure: (c.querySelector("[data-pct]") || {}).textContent || "",
    }));
    report({ drawn: { snapshots, windows, cells } });
  }, 1000);
})();
