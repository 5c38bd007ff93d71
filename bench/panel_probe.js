// Runs in the panel page of tallymere_test_app for bench/panel_bench.py: reports each snapshot
// the page receives with whether every card has a reading, and, once the panel is on screen,
// that it painted. For the snapshots asked for, it then marks an idle stretch and a stretch of
// snapshots asked for one after the other (the "refresh" command, as the page's own button
// sends it, without the button's redraw); for the program's own passes it asks for nothing, and
// the benchmark times the passes by the snapshots' arrival.
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymerePanelBench) return;
  window.__tallymerePanelBench = true;
  const handlers = window.webkit.messageHandlers;
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const settle = Number(window.__tallymereBenchSettleMs ?? 4000);
  const idle = Number(window.__tallymereBenchIdleMs ?? 10000);
  const quiet = Number(window.__tallymereBenchQuietMs ?? 3000);
  const wanted = Number(window.__tallymereBenchSnapshots ?? 6);
  const own = window.__tallymereBenchPass === "own";

  let snapshots = 0;
  let arrived = null;
  const receiver = window.__tallymere;
  const pageReceive = receiver.receive;
  receiver.receive = (m) => {
    if (m && m.kind === "reply" && m.id >= 900000) return;
    pageReceive(m);
    if (m && m.kind === "event" && m.event === "snapshot" && m.payload) {
      snapshots += 1;
      const cards = m.payload.providers || [];
      const read = cards.filter((c) => c.state === "ok" && !c.error && c.reading).length;
      report({ snapshot: snapshots, cards: cards.length, read });
      if (arrived) arrived();
    }
  };
  let nextId = 900000;
  const refresh = () =>
    handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id: nextId++, cmd: "refresh", args: {} }));
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const nextSnapshot = () => new Promise((done) => (arrived = done));

  window.__tallymereTestShown = () => {
    (async () => {
      await frame();
      await frame();
      report({ painted: true });
      if (own) return;
      await pause(settle);
      report({ phase: "idle" });
      await pause(idle);
      const before = snapshots;
      report({ phase: "snapshots" });
      for (let i = 0; i < wanted; i++) {
        const next = nextSnapshot();
        refresh();
        await next;
        arrived = null;
        await pause(quiet);
      }
      report({ phase: "end", snapshots: snapshots - before });
    })().catch((e) => report({ error: String(e) }));
  };
})();
