// Runs in the panel page of tallymere_test_app for bench/first_card_bench.py: watches the page's
// main thread with a 10 ms timer (a gap between two of its ticks is a stretch in which the page
// could do nothing else), notes when the first card is drawn and when the panel is painted once
// on screen, notes the wall time at which each of the bench's button presses reaches the page,
// and reports its figures once the page has loaded its history, drawn a card and been watched
// for a second more.
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymereFirstCard) return;
  window.__tallymereFirstCard = true;
  const report = (m) => window.webkit.messageHandlers.tallymeretest.postMessage(JSON.stringify(m));
  const TICK_MS = 10;
  const WATCH_AFTER_MS = 1000;
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  let last = performance.now();
  let stall = 0;
  let stallShown = 0;
  let painted = null;
  let card = null;
  let cardSeen = false;
  let sent = false;
  // The end of the page's "history-load" measure, and a frame painted once the history has
  // loaded (what draws from it, forecasts and sparklines, is on screen from then on): the first
  // card's when that came after, else the next one.
  let loaded = null;
  let afterLoad = null;
  new PerformanceObserver((list, observer) => {
    const [m] = list.getEntriesByName("history-load");
    if (!m) return;
    observer.disconnect();
    loaded = m.startTime + m.duration;
    void frame().then(() => {
      afterLoad = performance.now();
    });
  }).observe({ type: "measure", buffered: true });

  // The stalls of more than 50 ms, for --detail: when each ended and how long it was.
  const stalls = [];
  const marks = () => {
    const at = (name) => {
      const [e] = performance.getEntriesByName(name);
      return e ? e.startTime : null;
    };
    return { load_start: at("history-load"), first_piece: at("history-first-piece"), last_piece: at("history-last-piece") };
  };
  const tick = () => {
    const now = performance.now();
    const gap = now - last - TICK_MS;
    last = now;
    stall = Math.max(stall, gap);
    if (gap > 50 && stalls.length < 200) stalls.push([Math.round(now), Math.round(gap)]);
    if (painted !== null && now > painted) stallShown = Math.max(stallShown, gap);
    if (sent || painted === null || card === null || afterLoad === null) return;
    if (now < Math.max(afterLoad, card, painted) + WATCH_AFTER_MS) return;
    sent = true;
    clearInterval(timer);
    report({
      first_card: {
        painted_ms: painted,
        card_ms: card,
        loaded_ms: loaded,
        history_shown_ms: card >= loaded ? card : afterLoad,
        stall_ms: stall,
        stall_shown_ms: stallShown,
      },
      stalls,
      presses,
      marks: marks(),
    });
  };
  const timer = setInterval(tick, TICK_MS);

  // The presses that reached the page, as wall times (the bench's clock), in order. The
  // bench's clicks stop here: they only measure how soon the page answers, and act on nothing
  // under them.
  const presses = [];
  for (const kind of ["pointerdown", "mousedown", "pointerup", "mouseup", "click"]) {
    window.addEventListener(
      kind,
      (e) => {
        if (!e.isTrusted) return;
        if (kind === "pointerdown") presses.push(performance.timeOrigin + performance.now());
        e.stopPropagation();
        e.preventDefault();
      },
      true,
    );
  }

  // The first card, once it is in a painted frame.
  const seen = () => {
    if (cardSeen || !document.querySelector("[data-card]")) return false;
    cardSeen = true;
    void frame().then(() => {
      card = performance.now();
      report({ card: true });
    });
    return true;
  };
  if (!seen()) {
    const watch = new MutationObserver(() => {
      if (seen()) watch.disconnect();
    });
    watch.observe(document.documentElement, { childList: true, subtree: true });
  }
  window.__tallymereTestShown = () => {
    void frame()
      .then(frame)
      .then(() => {
        if (painted !== null) return;
        painted = performance.now();
        report({ painted: true });
      });
  };
  report({ probe_ready: true });
})();
