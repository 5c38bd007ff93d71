// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for smoke.wayland:
// asks the native side once to open the website link, as the page's own link does.
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  if (label !== "popover" || window.__tallymereLinkProbe || !handlers.tallymere) return;
  window.__tallymereLinkProbe = true;
  const args = { what: "website" };
  handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id: 900000, cmd: "open_link", args }));
})();
