// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the run with every
// source's stand-in: reports the state of every card of each snapshot the page receives, and,
// once the panel is on screen, scrolls its list from top to bottom a page at a time, reporting
// each painted position so that a picture can be taken of it.
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover" || window.__tallymereAllSourcesProbe) return;
  window.__tallymereAllSourcesProbe = true;
  const receiver = window.__tallymere;
  const pageReceive = receiver.receive;
  receiver.receive = (m) => {
    if (m && m.kind === "event" && m.event === "snapshot" && m.payload) {
      const cards = (m.payload.providers || []).map((card) => ({
        id: card.id,
        state: card.state,
        reading: card.reading ?? null,
        error: card.error ?? null,
      }));
      report({ snapshot: cards });
    }
    pageReceive(m);
  };

  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  // Each position stays on screen for PAUSE_MS: time enough for a picture of the display.
  const PAUSE_MS = 2500;
  window.__tallymereTestShown = () => {
    (async () => {
      await frame();
      await frame();
      report({ painted: true });
      const list = document.querySelector("#app > .scroll");
      if (!list) {
        report({ probe: "scroll", error: "no scroll area" });
        return;
      }
      await pause(PAUSE_MS);
      const step = Math.max(1, Math.floor(list.clientHeight * 0.85));
      for (let i = 0; ; i++) {
        list.scrollTop = Math.min(i * step, list.scrollHeight - list.clientHeight);
        await frame();
        await frame();
        const top = list.scrollTop;
        const end = top + list.clientHeight >= list.scrollHeight - 1;
        report({ shot: i, top, height: list.clientHeight, total: list.scrollHeight, end,
                 inner: window.innerHeight, cap: list.style.maxHeight });
        await pause(PAUSE_MS);
        if (end) break;
      }
    })().catch((e) => report({ probe: "scroll", error: String(e) }));
  };
})();
