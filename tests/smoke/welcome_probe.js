// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the first-run
// end-to-end test. It uses the page only as a person would: it reads what is drawn and
// clicks the page's own buttons. Steps, each reported to the "tallymeretest" handler:
//   1. the welcome view is drawn with the first reading: its tool rows;
//   2. once the panel has been hidden and shown again (by the test, through the tray icon):
//      Start, Settings, DeepSeek's guide, the key __WRONG_KEY__ typed and saved: the message
//      under it;
//   3. the key __GOOD_KEY__ typed and saved: the message and the key shown in use, then a
//      painted frame.
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover" || window.__tallymereWelcomeProbe) return;
  window.__tallymereWelcomeProbe = true;

  window.__tallymereTestShown = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => report({ painted: true })));

  // Timers may not run while the panel is hidden: its hiding is caught as it happens.
  let wasHidden = false;
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") wasHidden = true;
  });

  const DEADLINE_MS = 40000;
  const $ = (sel) => document.querySelector(sel);
  const until = (what, test) =>
    new Promise((done, fail) => {
      const end = Date.now() + DEADLINE_MS;
      const look = () => {
        const value = test();
        if (value) return done(value);
        if (Date.now() > end) return fail(new Error(`timed out waiting for ${what}`));
        setTimeout(look, 50);
      };
      look();
    });
  const press = (sel) => {
    const el = $(sel);
    if (!el) throw new Error(`no ${sel}`);
    el.click();
  };
  const type = (sel, text) => {
    const el = $(sel);
    el.focus();
    el.value = text;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };
  // The window has the height the page asked for its content (the page's own rule), so a
  // frame painted now shows the view as it stays.
  const fitted = () => {
    const list = $("#app > .scroll");
    if (!list) return false;
    const h = (sel) => ($(sel) ? $(sel).offsetHeight : 0);
    const chrome = h("#app > footer") + h("#app > .grab") + 2;
    const wanted = Math.min(list.scrollHeight + chrome, Math.max(120, screen.availHeight - 12));
    return Math.abs(window.innerHeight - wanted) <= 1;
  };
  const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => report({ painted: true })));
  const message = () => ($('[data-src="deepseek"] [data-src-msg]') || {}).textContent || "";

  (async () => {
    // The tools' words once the first snapshot is drawn, then a painted frame: the panel was
    // shown at start, before this script ran.
    await until("the welcome view with the first reading", () =>
      $("[data-welcome] [data-tool]") && !$('[data-tool-state="checking"]'),
    );
    await until("the window fitted to the welcome view", fitted);
    painted();
    const tools = [...document.querySelectorAll("[data-tool]")].map(
      (r) => `${r.dataset.tool}:${r.dataset.toolState}`,
    );
    report({ step: "welcome", tools, title: $("[data-welcome] h2").textContent });

    await until("the panel hidden and shown again", () => wasHidden && document.visibilityState === "visible");
    press('[data-do="welcome-done"]');
    press('footer [data-do="settings"]');
    await until("the Sources block", () => $("[data-sources]"));
    press('[data-do="src-how"][data-src="deepseek"]');
    await until("DeepSeek's key field", () => $('input[data-src-key="deepseek"]'));
    type('input[data-src-key="deepseek"]', __WRONG_KEY__);
    press('[data-do="src-key-save"][data-src="deepseek"]');
    await until("the answer to the wrong key", () => message() && !message().endsWith("…") && message());
    report({ step: "wrong", message: message() });

    type('input[data-src-key="deepseek"]', __GOOD_KEY__);
    press('[data-do="src-key-save"][data-src="deepseek"]');
    await until("the key in use", () => $('[data-src="deepseek"] [data-src-key-in-use]'));
    report({
      step: "saved",
      message: message(),
      inUse: $('[data-src="deepseek"] [data-src-key-in-use]').textContent,
    });
    await until("the window fitted to the settings view", fitted);
    painted();
  })().catch((e) => report({ probe: "welcome", error: String(e) }));
})();
