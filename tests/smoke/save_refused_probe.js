// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the refused save
// test. It uses the page only as a person would: it reads what is drawn and clicks the page's
// own controls, and waits for the whole state it reports, never for its first sign. The test
// tells it to go on by hiding the panel and showing it again through the tray icon.
// With `__MODE__`
// - "refused": Settings, the theme chip `__THEME__`, then the notice `__SAID__` in the General
//   block beside the other theme, the stored one ({step: "theme"}, a painted frame); once shown
//   again, Claude Code's switch in the Sources block, then the notice under its row
//   ({step: "switch"}, a painted frame);
// - "aside": the notice at the top of the view ({step: "aside"}, a painted frame);
// - "spell": Settings ({step: "ready"}); once shown again (the file cannot be read now), the
//   theme chips light, auto and light, each time with the notice `__SAID__` in the General block
//   beside the theme picked ({step: "unread"}, a painted frame); once shown again (the file reads
//   again), the chip `__THEME__` until the notice is gone ({step: "saved"});
// - "startup": the notice `__SAID__` at the top of the welcome view with Claude Code's row
//   ready ({step: "unread"}, a painted frame); then, with nothing done in the page, the main
//   view in the settings stored, theme `__THEME__`, once a pass finds the file readable
//   ({step: "read"}, a painted frame).
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover" || window.__tallymereSaveProbe) return;
  window.__tallymereSaveProbe = true;

  // The program calls this each time it has shown the panel. The page's own visibility events
  // can miss a hiding as short as the test's.
  let shows = 0;
  const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => report({ painted: true })));
  window.__tallymereTestShown = () => {
    shows += 1;
    painted();
  };
  // The panel shown again after `mark` shows, once the test has hidden it.
  const shownAfter = (mark) => until("the panel hidden and shown again", () => shows > mark);

  const DEADLINE_MS = 40000;
  const $ = (sel) => document.querySelector(sel);
  // `seen` tells, when the wait times out, what was there instead.
  const until = (what, test, seen = () => "") =>
    new Promise((done, fail) => {
      const end = Date.now() + DEADLINE_MS;
      const look = () => {
        const value = test();
        if (value) return done(value);
        if (Date.now() > end) return fail(new Error(`timed out waiting for ${what} ${seen()}`.trim()));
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
  const pressedThemes = () => [...document.querySelectorAll('[data-do="theme"][aria-pressed="true"]')].map((b) => b.dataset.themeVal);
  const dataTheme = () => document.documentElement.getAttribute("data-theme");
  const theme = (v) => (v === "auto" ? null : v);
  // The theme `v` shown, on the chips and on the page.
  const themeShown = (v) => pressedThemes().join() === v && dataTheme() === theme(v);
  const GENERAL_NOTICE = '[data-block="general"] [data-save-refused]';
  // The General block's notice saying `__SAID__`, drawn beside the theme `v`.
  const noticeBeside = (v) => {
    const said = $(GENERAL_NOTICE);
    const ok = said && text(said, ".warnline") === __SAID__ && themeShown(v);
    return ok ? said : null;
  };
  const shownNow = () =>
    `(seen: notice ${JSON.stringify(text($("[data-save-refused]"), ".warnline"))}, ` +
    `chips ${JSON.stringify(pressedThemes())}, page theme ${dataTheme()}, language ${document.documentElement.lang})`;
  // Reports the notice `el` as `step` (its words, its reason, `extra`, whether it is in sight)
  // and a painted frame, then waits until the test has hidden the panel and shown it again.
  async function tellNotice(step, el, extra) {
    const mark = shows;
    report({
      step,
      said: text(el, ".warnline"),
      why: text(el, "[data-save-why]"),
      ...extra,
      inSight: await shown(el),
    });
    painted();
    await shownAfter(mark);
  }

  async function refused() {
    await until("the main view with Claude Code's card", () => $('[data-card="c"]'));
    $('footer [data-do="settings"]').click();
    await until("the General block", () => $('[data-block="general"]'));
    $(`[data-do="theme"][data-theme-val="${__THEME__}"]`).click();
    const stored = __THEME__ === "light" ? "dark" : "light";
    const said = await until(
      "the refused theme's notice beside the stored theme",
      () => noticeBeside(stored),
      shownNow,
    );
    await tellNotice("theme", said, { pressed: pressedThemes(), dataTheme: dataTheme() });
    const still = pressedThemes();
    const stillSaid = text($(GENERAL_NOTICE), ".warnline");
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

  // Saves while the settings file cannot be read, and one once it reads again.
  async function spell() {
    await until("the main view with Claude Code's card", () => $('[data-card="c"]'));
    $('footer [data-do="settings"]').click();
    await until("the General block", () => $('[data-block="general"]'));
    const ready = shows;
    report({ step: "ready" });
    await shownAfter(ready);
    let said = null;
    for (const v of ["light", "auto", "light"]) {
      $(`[data-do="theme"][data-theme-val="${v}"]`).click();
      said = await until(
        `the notice beside the theme ${v}`,
        () => noticeBeside(v),
        shownNow,
      );
    }
    await tellNotice("unread", said, { lang: document.documentElement.lang });
    $(`[data-do="theme"][data-theme-val="${__THEME__}"]`).click();
    await until(
      `the theme ${__THEME__} saved`,
      () => !$("[data-save-refused]") && themeShown(__THEME__),
      shownNow,
    );
    report({ step: "saved", lang: document.documentElement.lang });
  }

  // A start while the settings file cannot be read, and the pass that reads it again.
  async function startup() {
    const said = await until(
      "the notice at the top of the welcome view with Claude Code's row ready",
      () => {
        const notice = $("#app > .scroll > [data-save-refused]");
        const ready = $("[data-welcome]") && $('[data-tool="c"][data-tool-state="ready"]');
        return ready && notice && text(notice, ".warnline") === __SAID__ ? notice : null;
      },
      shownNow,
    );
    report({ step: "unread", said: text(said, ".warnline"), why: text(said, "[data-save-why]"), inSight: await shown(said) });
    painted();
    await until(
      "the main view in the stored language and theme, without the notice",
      () =>
        $('[data-card="c"]') && !$("[data-save-refused]") && document.documentElement.lang === "de" &&
        dataTheme() === __THEME__,
      shownNow,
    );
    report({ step: "read", lang: document.documentElement.lang, dataTheme: dataTheme() });
    painted();
  }

  const MODES = { refused, aside, spell, startup };
  MODES[__MODE__]().catch((e) => report({ probe: "save", error: String(e) }));
})();
