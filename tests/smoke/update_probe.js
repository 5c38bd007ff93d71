// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the update test:
// asks app_version and check_update, reports the answers, and when a newer version is offered asks
// install_update, whose answer arrives only when the install failed.
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover") return;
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
    pageReceive(m);
  };
  const call = (cmd, args) =>
    new Promise((done) => {
      const id = nextId++;
      pending.set(id, done);
      handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id, cmd, args }));
    });
  (async () => {
    const version = await call("app_version", {});
    report({ reply: "app_version", ok: version.ok, value: version.value === undefined ? null : version.value });
    const check = await call("check_update", {});
    report({ reply: "check_update", ok: check.ok, value: check.value === undefined ? null : check.value });
    if (check.ok && check.value && check.value.newer) {
      const install = await call("install_update", {});
      report({ reply: "install_update", ok: install.ok, value: install.value === undefined ? null : install.value });
    }
  })().catch((e) => report({ probe: "calls", error: String(e) }));
})();
