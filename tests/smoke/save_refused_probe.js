// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the refused save
// test. It uses the page only as a person would: it reads what is drawn and clicks the page's
// own controls. With `__MODE__` "refused": Settings, the theme chip `__THEME__`, then the
// notice in the General block ({step: "theme"}, a painted frame); once the panel was hidden and
// shown again (by the test, through the tray icon, after its picture), Claude Code's switch in
// the Sources block, then the notice under its row ({step: "switch"}, a painted frame). With
// "aside": the notice at the top of the view ({step: "aside"}, a painted frame).
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover" || window.__tallymereSaveProbe) return;
  window.__tallymereSaveProbe = true;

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
  const text = (el, sel) => ((el && el.querySelector(sel)) || {}).textContent || "";
  // The window has the height the page asked for its content (the page's own rule).
  const fitted = () => {
    const list = $("#app > .scroll");
    if (!list) return false;
    const h = (sel) => ($(sel) ? $(sel).offsetHeight : 0);
    const chrome = h("#app > footer") + h("#app > .grab") + h("[data-update-main]") + 2;
    const wanted = Math.min(list.scrollHeight + chrome, Math.max(120, screen.availHeight - 12));
    return Math.abs(window.innerHeight - wanted) <= 1;
  };
  // The element lies inside the list's visible part, whole: nothing of it is cut off.
  const inSight = (el) => {
    const list = $("#app > .scroll").getBoundingClientRect();
    const box = el.getBoundingClientRect();
    return box.top >= list.top - 0.5 && box.bottom <= list.bottom + 0.5 && box.left >= list.left - 0.5 &&
      box.right <= list.right + 0.5 && el.scrollWidth <= el.clientWidth + 1;
  };
  const shown = async (el) => {
    el.scrollIntoView({ block: "center" });
    await until("the window fitted", fitted);
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    return inSight(el);
  };
  const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => report({ painted: true })));

  async function refused() {
    await until("the main view with Claude Code's card", () => $('[data-card="c"]'));
    $('footer [data-do="settings"]').click();
    await until("the General block", () => $('[data-block="general"]'));
    $(`[data-do="theme"][data-theme-val="${__THEME__}"]`).click();
    const said = await until("the refused theme's notice", () => $('[data-block="general"] [data-save-refused]'));
    const pressed = [...document.querySelectorAll('[data-do="theme"][aria-pressed="true"]')].map((b) => b.dataset.themeVal);
    report({
      step: "theme",
      said: text(said, ".warnline"),
      why: text(said, "[data-save-why]"),
      pressed,
      dataTheme: document.documentElement.getAttribute("data-theme"),
      inSight: await shown(said),
    });
    painted();

    await until("the panel hidden and shown again", () => wasHidden && document.visibilityState === "visible");
    const still = [...document.querySelectorAll('[data-do="theme"][aria-pressed="true"]')].map((b) => b.dataset.themeVal);
    const stillSaid = text($('[data-block="general"] [data-save-refused]'), ".warnline");
    await until("Claude Code's switch", () => $('[data-src-switch="c"]'));
    const box = $('[data-src-switch="c"]');
    box.click();
    const note = await until("the refused switch's notice", () => $('.src[data-src="c"] [data-src-refused]'));
    const row = $('.src[data-src="c"]');
    report({
      step: "switch",
      said: text(note, ".warnline"),
      why: text(note, "[data-src-refused-why]"),
      checked: $('[data-src-switch="c"]').checked,
      status: text(row, "[data-src-status]"),
      themeStill: still,
      themeStillSaid: stillSaid,
      inSight: await shown(row),
    });
    painted();
  }

  async function aside() {
    const notice = await until("the notice of the file kept aside", () => $("#app > .scroll > [data-set-aside]"));
    report({
      step: "aside",
      said: text(notice, ".warnline"),
      path: text(notice, "[data-set-aside-path]"),
      inSight: await shown(notice),
    });
    painted();
  }

  (__MODE__ === "refused" ? refused() : aside()).catch((e) => report({ probe: "save", error: String(e) }));
})();
