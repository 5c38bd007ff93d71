// Runs in the panel and meter pages of tallymere_test_app for tests/smoke/meter_program.py and
// scripts/meter-shots (see src/app/test_hooks.h). The panel page asks for fresh readings every
// two seconds, so that a changed answer of the stand-in tool reaches the meter soon. The meter
// page reports, two frames after every change of its items or of its theme (so once that
// change is painted): the items' texts, how many start buttons they hold, the theme, and where
// its parts are in the window.
(() => {
  const label = window.__tallymereTestLabel || "?";
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const painted = (fn) => requestAnimationFrame(() => requestAnimationFrame(fn));

  if (label === "popover") {
    // Our calls' answers carry ids far above the page's own, which the page ignores.
    let nextId = 900000;
    const call = (cmd, args) =>
      handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id: nextId++, cmd, args }));
    setInterval(() => call("refresh", {}), 2000);
    window.__tallymereTestShown = () => painted(() => report({ painted: true }));
    return;
  }
  if (label !== "strip" || window.__tallymereMeterProbe) return;
  window.__tallymereMeterProbe = true;

  const rect = (el) => {
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  };
  // A point of the bar that moves the window: its own background left of the items.
  const dragPoint = (bar) => {
    const r = bar.getBoundingClientRect();
    const x = Math.round(r.left + 5);
    const y = Math.round(r.top + r.height / 2);
    const hit = document.elementFromPoint(x, y);
    return hit && hit.hasAttribute("data-drag-region") ? { x, y } : null;
  };
  const state = () => {
    const bar = document.getElementById("strip");
    return {
      items: [...document.querySelectorAll("#items .it")].map((el) => el.textContent.trim()),
      starts: document.querySelectorAll("#items .go").length,
      theme: document.documentElement.getAttribute("data-theme"),
      opaque: document.documentElement.hasAttribute("data-opaque"),
      dark: getComputedStyle(bar).color === "rgb(255, 255, 255)",
      bar: rect(bar),
      open: rect(document.querySelector("[data-open]")),
      flip: rect(document.querySelector("[data-theme-flip]")),
      drag: dragPoint(bar),
      inner: { w: window.innerWidth, h: window.innerHeight },
    };
  };
  let queued = false;
  const tell = () => {
    if (queued) return;
    queued = true;
    painted(() => {
      queued = false;
      report({ meter: state() });
    });
  };
  const items = document.getElementById("items");
  if (!items) {
    report({ probe: "meter", error: "no item box" });
    return;
  }
  const watched = { childList: true, subtree: true, characterData: true };
  new MutationObserver(tell).observe(items, watched);
  new MutationObserver(tell).observe(document.documentElement, { attributes: true });
  // Also when the page resized its window to the bar.
  window.addEventListener("resize", tell);
  tell();
})();
