// Runs in the panel page of tallymere_test_app (see src/app/test_hooks.h) for the start reason
// test. Once Claude Code's start button is offered, it narrows the result words (a rule added
// through the style sheet's object model), so that the word of the start moves into its
// reason line as a long word does, presses the button, and reports where the moved word and
// the reason's first letter are drawn: {step: "why", ...}, then a painted frame.
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  if (label !== "popover" || window.__tallymereStartProbe) return;
  window.__tallymereStartProbe = true;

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
  const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));

  // The drawn box of the first character after the line's hidden-or-shown word.
  const firstLetterBox = (line, word) => {
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (word.contains(n) || n.data.trim() === "") continue;
      const range = document.createRange();
      range.setStart(n, 0);
      range.setEnd(n, 1);
      return range.getBoundingClientRect();
    }
    return null;
  };

  (async () => {
    const button = await until("Claude Code's start button", () => {
      const b = $('button.go[data-target="claudeCode"]');
      return b && !b.disabled && b;
    });
    document.styleSheets[0].insertRule(".gost { max-width: 2px !important; }", document.styleSheets[0].cssRules.length);
    button.click();
    const drawn = () => {
      const l = $('[data-start-why="claudeCode"]');
      const w = l && l.querySelector(".gowhyw");
      const shown = document.visibilityState === "visible" && l && l.getBoundingClientRect().width > 0;
      return w && !w.hidden && shown && l;
    };
    await until("the reason line with the word in it, on screen", drawn);
    await frames();
    const line = await until("the reason line after two frames", drawn);
    const word = line.querySelector(".gowhyw");
    const bold = word.querySelector("b").getBoundingClientRect();
    const first = firstLetterBox(line, word);
    const box = line.getBoundingClientRect();
    report({
      step: "why",
      text: line.textContent,
      word: word.textContent,
      lineLeft: box.left,
      wordLeft: bold.left,
      wordRight: word.getBoundingClientRect().right,
      firstLeft: first ? first.left : null,
      firstTop: first ? first.top : null,
      wordTop: bold.top,
    });
    await frames();
    report({ painted: true });
  })().catch((e) => report({ probe: "start", error: String(e) }));
})();
