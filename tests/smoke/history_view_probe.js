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
//
// With window.__tallymereHistoryViewRun ({steps: [{at, level}], lines}) the run writes the
// history itself, its page's clock moved as a real clock moves: the program's own snapshots are
// kept from the page (the first is the pattern of the others), and at each step the probe sets
// the page's clock to the step's time, gives the page a snapshot of that time whose every window
// stands at the step's level (percent left), and waits until every history command the page
// has sent since has been answered, checked from a later task (so that a command sent on an
// answer, as the reader's verdict after the snapshot's append is, counts too). Once all steps
// are done its reports carry "ran" and the page's clock ahead of the machine's ("offset").
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymereHistoryViewProbe) return;
  window.__tallymereHistoryViewProbe = true;
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const play = window.__tallymereHistoryViewPlay;
  const run = window.__tallymereHistoryViewRun;
  const machineNow = Date.now;

  // The page's history commands sent and not yet answered (ids below the probe's own).
  const waiting = new Set();
  if (run) {
    const handler = handlers.tallymere;
    const send = handler.postMessage.bind(handler);
    const watch = (text) => {
      const m = JSON.parse(text);
      if (m.kind === "invoke" && m.id < 900000 && String(m.cmd).startsWith("history_")) waiting.add(m.id);
      return send(text);
    };
    handler.postMessage = watch;
    if (window.webkit.messageHandlers.tallymere.postMessage !== watch) {
      report({ error: "the page's messages cannot be watched" });
    }
  }

  // Answers to the probe's own calls (ids far above the page's own) stop here, pieces of a long
  // answer included; snapshots are noted on their way to the page.
  const receiver = window.__tallymere;
  const pageReceive = receiver.receive;
  const mine = new Map();
  let nextId = 900000;
  let last = null;
  receiver.receive = (m) => {
    if (m && m.kind === "reply") waiting.delete(m.id);
    if (m && (m.kind === "reply" || m.kind === "part") && mine.has(m.id)) {
      if (m.kind === "reply") {
        const done = mine.get(m.id);
        mine.delete(m.id);
        done(m);
      }
      return undefined;
    }
    const snapshot = m && m.kind === "event" && m.event === "snapshot";
    if (snapshot && m.payload && typeof m.payload === "object") {
      // A run that writes the history itself takes the program's snapshots as patterns only.
      if (run) {
        last ??= m.payload;
        return undefined;
      }
      last = m.payload;
    }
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

  // The snapshot's windows at `level` percent left.
  const atLevel = (value, level) => {
    if (Array.isArray(value)) return value.map((v) => atLevel(v, level));
    if (!value || typeof value !== "object") return value;
    const out = {};
    for (const [k, v] of Object.entries(value)) {
      out[k] = k === "used_percentage" && typeof v === "number" ? 100 - level : atLevel(v, level);
    }
    return out;
  };
  // Resolves once no history command of the page waits for its answer, looked at from tasks
  // of their own.
  const settled = () =>
    new Promise((done) => {
      const look = () => (waiting.size === 0 ? done() : setTimeout(look, 20));
      setTimeout(look, 20);
    });
  let ran = false;
  let offset = 0;
  const runSteps = async () => {
    await settled();
    for (const { at, level } of run.steps) {
      offset = at - machineNow();
      Date.now = () => machineNow() + offset;
      pageReceive({ kind: "event", event: "snapshot", payload: { ...atLevel(last, level), at } });
      await settled();
    }
    ran = true;
  };
  let runBegun = false;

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
    if (run && !runBegun) {
      if (!last) {
        if (stage === "before") {
          stage = "asked";
          void call("refresh", {});
        }
        return;
      }
      runBegun = true;
      runSteps().catch((e) => report({ error: String(e) }));
      return;
    }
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
    if (run) {
      if (ran) report({ charts: drawn, now: Date.now(), played: ++played, ran, offset });
      return;
    }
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
