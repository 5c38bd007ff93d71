// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the first-run
// end-to-end test. It uses the page only as a person would: it reads what is drawn and
// clicks the page's own buttons. Steps, each reported to the "tallymeretest" handler:
//   1. the welcome view is drawn: its tool rows;
//   2. once the panel has been hidden (by the test, through the tray icon): Start, Settings,
//      DeepSeek's guide, the key __WRONG_KEY__ typed and saved: the message under it;
//   3. the key __GOOD_KEY__ typed and saved: the message and the key shown in use.
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover" || window.__tallymereWelcomeProbe) return;
  window.__tallymereWelcomeProbe = true;

  window.__tallymereTestShown = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => report({ painted: true })));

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
  const message = () => ($('[data-src="deepseek"] [data-src-msg]') || {}).textContent || "";

  (async () => {
    await until("the welcome view", () => $("[data-welcome] [data-tool]"));
    const tools = [...document.querySelectorAll("[data-tool]")].map(
      (r) => `${r.dataset.tool}:${r.dataset.toolState}`,
    );
    report({ step: "welcome", tools, title: $("[data-welcome] h2").textContent });

    await until("the panel hidden", () => document.visibilityState === "hidden");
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
  })().catch((e) => report({ probe: "welcome", error: String(e) }));
})();
