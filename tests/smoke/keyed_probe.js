// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the keyed
// end-to-end test: makes the calls in __STEPS__ one after the other through the page's own
// bridge, reports each answer, and reports the card of every source named in __WATCH__ from
// every snapshot the page receives.
(() => {
  const steps = __STEPS__;
  const watch = __WATCH__;
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover" || window.__tallymereKeyedProbe) return;
  window.__tallymereKeyedProbe = true;
  const receiver = window.__tallymere;
  const pageReceive = receiver.receive;
  const pending = new Map();
  let nextId = 900000;
  receiver.receive = (m) => {
    if (m && m.kind === "reply" && pending.has(m.id)) {
      const done = pending.get(m.id);
      pending.delete(m.id);
      done(m);
      return;
    }
    if (m && m.kind === "event" && m.event === "snapshot" && m.payload) {
      for (const card of m.payload.providers || []) {
        if (watch.includes(card.id)) {
          report({ card: card.id, state: card.state, reading: card.reading ?? null,
                   error: card.error ?? null });
        }
      }
    }
    pageReceive(m);
  };
  const call = (cmd, args) =>
    new Promise((done) => {
      const id = nextId++;
      pending.set(id, done);
      handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id, cmd, args }));
    });
  (async () => {
    for (const [i, step] of steps.entries()) {
      const answer = await call(step.cmd, step.args);
      report({ step: i, cmd: step.cmd, ok: answer.ok,
               value: answer.value === undefined ? null : answer.value });
    }
  })().catch((e) => report({ probe: "calls", error: String(e) }));
})();
