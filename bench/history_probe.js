// Runs in the panel page of tallymere_test_app for bench/history_bench.py and
// bench/history_stall_bench.py (see src/app/test_hooks.h): reports how long the page took to
// load its history, once it has, and the second frame after the native side shows the panel.
// With window.__tallymereBenchClock (a list of milliseconds), once the panel is painted it then
// plays the page's clock, the machine's left alone: for each, it sets the page's clock
// (Date.now) that far from the machine's and gives the page a snapshot as the last one it
// received (or a bare one) dated by it, as a clock set back or right again would send it, then
// waits three seconds; it reports the longest the page's 10 ms timer was held past its time in
// each of those stretches.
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
      decoded_ms: since("history-decoded"),
    });
  };
  look();

  const shifts = window.__tallymereBenchClock;
  const receiver = window.__tallymere;
  let last = {};
  if (Array.isArray(shifts) && receiver) {
    const pageReceive = receiver.receive;
    receiver.receive = (m) => {
      if (m && m.kind === "event" && m.event === "snapshot" && m.payload && typeof m.payload === "object") {
        last = m.payload;
      }
      return pageReceive(m);
    };
  }
  const machineNow = Date.now;
  const wait = (ms) => new Promise((go) => setTimeout(go, ms));
  const play = async () => {
    let longest = 0;
    let before = performance.now();
    let ticking = true;
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - before - 10);
      before = now;
      if (ticking) setTimeout(tick, 10);
    };
    setTimeout(tick, 10);
    await wait(1000);
    const stalls = [];
    for (const shift of shifts) {
      longest = 0;
      Date.now = () => machineNow() + shift;
      receiver.receive({ kind: "event", event: "snapshot", payload: { ...last, at: Date.now() } });
      await wait(3000);
      stalls.push(longest);
    }
    ticking = false;
    report({ clock_stalls_ms: stalls });
  };
  let played = false;
  window.__tallymereTestShown = () =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        report({ painted: true, at_ms: performance.now() });
        if (Array.isArray(shifts) && receiver && !played) {
          played = true;
          void play();
        }
      }),
    );
})();
