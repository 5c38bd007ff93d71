// Runs in the panel page of tallymere_test_app for bench/settings_stall_bench.py (see
// src/app/test_hooks.h): once the page has been up for a while, it says so ({saves_begin}),
// then makes three saves of the settings one right after the other, as the page can, without
// waiting for an answer in between, and reports each answer and how long the three took
// ({saves_ms, answers}). The saves go over the page's own channel, with ids of their own.
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymereSettingsProbe) return;
  window.__tallymereSettingsProbe = true;
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const SAVES = 3;
  const FIRST_ID = 1e9;
  const answers = [];
  let began = 0;

  const listen = () => {
    const bridge = window.__tallymere;
    const receive = bridge.receive;
    bridge.receive = (m) => {
      if (m && m.kind === "reply" && typeof m.id === "number" && m.id >= FIRST_ID) {
        answers.push({ n: m.id - FIRST_ID, ok: m.ok === true, value: m.value });
        if (answers.length === SAVES) {
          report({ saves_ms: performance.now() - began, answers });
        }
        return undefined;
      }
      return receive(m);
    };
  };

  const save = () => {
    began = performance.now();
    for (let n = 1; n <= SAVES; n++) {
      const text = JSON.stringify({ welcomed: true, benchSave: n });
      handlers.tallymere.postMessage(
        JSON.stringify({ kind: "invoke", id: FIRST_ID + n, cmd: "settings_write", args: { text } }),
      );
    }
  };

  // The page's start-up (its own reads and first saves) comes first; the measure begins half a
  // second after it is told, so the bench has seen it.
  const wait = () => {
    if (!window.__tallymere || !handlers.tallymere) return setTimeout(wait, 50);
    listen();
    setTimeout(() => {
      report({ saves_begin: true });
      setTimeout(save, 500);
    }, 3000);
  };
  wait();
})();
