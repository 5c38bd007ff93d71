// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for
// tests/smoke/history_view.py: once the page has loaded its history (the "history-load" measure
// it leaves), opens the History view, and every half second draws it again over its first range
// (a click on the range's chip, as the user would) and reports what it charts: for each chart, in
// the view's order, the line's title and the path of its line (null for a chart with too few
// readings), and the page's clock. The page's own markup is read, nothing of its state.
//
// With window.__tallymereHistoryViewPlay ({ms, lines}), once it has reported that many lines
// twice it moves the page's clock (Date.now) `ms` ahead, as after a night asleep, and gives the
// page the last snapshot it received dated by it (asking for a fresh reading first when none
// came since the probe began). It then reads the history through the page's bridge, a command
// that the native side runs after the history commands the page sent before it, and its
// reports say from then on how many they are since that answer came ("played").
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymereHistoryViewProbe) return;
  window.__tallymereHistoryViewProbe = true;
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const play = window.__tallymereHistoryViewPlay;

  // Answers to the probe's own calls (ids far above the page's own) stop here, pieces of a long
  // answer included; snapshots are noted on their way to the page.
  const receiver = window.__tallymere;
  const pageReceive = receiver.receive;
  const mine = new Map();
  let nextId = 900000;
  let last = null;
  receiver.receive = (m) => {
    if (m && (m.kind === "reply" || m.kind === "part") && mine.has(m.id)) {
      if (m.kind === "reply") {
        const done = mine.get(m.id);
        mine.delete(m.id);
        done(m);
      }
      return undefined;
    }
    const snapshot = m && m.kind === "event" && m.event === "snapshot";
    if (snapshot && m.payload && typeof m.payload === "object") last = m.payload;
    return pageReceive(m);
  };
  const call = (cmd, args) =>
    new Promise((done) => {
      const id = nextId++;
      mine.set(id, done);
      handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id, cmd, args }));
    });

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

  let reported = 0;
  let stage = "before"; // then "asked" (a fresh reading), "playing", "played"
  let played = 0;
  const playNow = () => {
    stage = "playing";
    const machineNow = Date.now;
    Date.now = () => machineNow() + play.ms;
    receiver.receive({ kind: "event", event: "snapshot", payload: { ...last, at: Date.now() } });
    void call("history_read", { now: Date.now() }).then(() => (stage = "played"));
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
    if (!drawn) return;
    if (stage === "played") played += 1;
    report({ charts: drawn, now: Date.now(), played });
    if (!play || stage !== "before") return;
    if (drawn.length >= play.lines) reported += 1;
    if (reported < 2) return;
    if (last) {
      playNow();
    } else {
      stage = "asked";
      void call("refresh", {}).then(() => {
        const wait = () => (last ? playNow() : setTimeout(wait, 50));
        wait();
      });
    }
  };
  setInterval(() => {
    try {
      look();
    } catch (e) {
      report({ error: String(e) });
    }
  }, 500);
})();
