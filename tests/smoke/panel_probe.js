// Runs in a page window of tallymere_test_app after each load (see src/app/test_hooks.h).
// Reports go to the test-only "tallymeretest" handler; the bridge is used only the way the
// page itself uses it (wire messages to the "tallymere" handler, answers through
// window.__tallymere.receive).
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));

  if (label !== "popover") {
    // A window that is not one of the two page windows: no bridge at all.
    report({ probe: "bridge", handler: typeof handlers.tallymere });
    return;
  }

  // Answers to our own calls (ids far above the page's own) come back here; everything else
  // goes on to the page. Events are reported by name, snapshots with the used share of Claude
  // Code's 5-hour window.
  const receiver = window.__tallymere;
  if (!receiver || typeof receiver.receive !== "function") {
    report({ probe: "receiver", error: "window.__tallymere.receive is missing" });
    return;
  }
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
    if (m && m.kind === "event") {
      const p = m.payload;
      const five = p && p.claude && p.claude.fiveHour;
      report({
        event: m.event,
        keys: p && typeof p === "object" && !Array.isArray(p) ? Object.keys(p).sort() : null,
        claude5h: five && typeof five.used_percentage === "number" ? five.used_percentage : null,
      });
    }
    pageReceive(m);
  };
  const call = (cmd, args) =>
    new Promise((done) => {
      const id = nextId++;
      pending.set(id, done);
      handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id, cmd, args }));
    });

  // After the native side shows the panel it calls this: report the second frame after it.
  window.__tallymereTestShown = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => report({ painted: true })));

  // An inline script added at run time must be refused by the page's policy.
  document.addEventListener("securitypolicyviolation", (e) =>
    report({ probe: "csp_violation", directive: e.violatedDirective || e.effectiveDirective }),
  );
  window.__tallymereInlineRan = false;
  const inline = document.createElement("script");
  inline.textContent = "window.__tallymereInlineRan = true;";
  document.head.appendChild(inline);
  report({ probe: "inline_script", ran: window.__tallymereInlineRan });

  (async () => {
    const ready = await call("ready", {});
    report({ reply: "ready", ok: ready.ok, value: ready.value === undefined ? null : ready.value });
    const bad = await call("set_tray_items", { items: [{ title: "x", level: 300 }] });
    report({ reply: "set_tray_items_bad", ok: bad.ok, value: bad.value === undefined ? null : bad.value });
    // Fresh readings every two seconds, so that a changed answer of the tool shows soon.
    setInterval(() => call("refresh", {}), 2000);
  })().catch((e) => report({ probe: "calls", error: String(e) }));
})();
