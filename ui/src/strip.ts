// The meter page: the floating bar with the chosen limits. It draws the items the panel sends
// through the native side, sizes its own window to the bar, lets the user reorder models by
// dragging their names, and asks the panel for every change (theme, on top, layout, start).
import { bridgeInit, emit, invoke, listen, windowOp } from "./bridge";
import { catchErrors, reportFailure } from "./errorCatch";
import { setLanguage, t } from "./strings";
import { applyTheme, flipIcon, icon, layoutIcon, topIcon } from "./theme";
import { asItems, itemsHtml, type StripItem } from "./stripItems";
import { defaultSettings } from "./settings";
import { readStored } from "./storedSettings";
import type { Html } from "./html";
import { asStartInfo, startButtonHtml } from "./views/startButton";

/** Room kept free around the bar on its screen. */
const SCREEN_MARGIN = 24;
const ROW_HEIGHT = 36;
/** Pointer travel before a press on a name becomes a drag. */
const DRAG_START_PX = 4;
const SCREEN_POLL_MS = 500;
const REFIT_AFTER_MS = [1500, 4000];
/** The steps that make a row narrower, tried in turn before the bar is stacked. */
const SHRINK_STEPS = [["tight"], ["tight", "nogo"], ["tight", "nogo", "norf"], ["tight", "nogo", "nors"]];

interface Drag {
  el: HTMLElement;
  id: string;
  x: number;
  y: number;
  moved: boolean;
  before: string;
}

let vertical = false;
let onTop = true;
let roomTold: { width: number; forWidth: number } | null = null;
let fittedFor = 0;
let lastLaid: { h: number; stacked: boolean } | null = null;
let lastSent = "";
let pending: StripItem[] | null = null;
let drag: Drag | null = null;
let pressingGo = false;
let themeTold = false;
let topTold = false;

const bar = (): HTMLElement | null => document.getElementById("strip");
const itemsBox = (): HTMLElement | null => document.getElementById("items");

function screenWidth(): number {
  const w = typeof screen !== "undefined" ? screen.availWidth : 0;
  return Number.isFinite(w) && w > 0 ? w : 0;
}

function screenHeight(): number {
  const h = typeof screen !== "undefined" ? screen.availHeight : 0;
  return Number.isFinite(h) && h > 0 ? h : 0;
}

/** The start button of an item whose start field the panel filled; none without one. */
function startButton(item: StripItem): Html | null {
  const info = asStartInfo(item.start);
  return info ? startButtonHtml(info, true) : null;
}

// ---- drawing and fitting ----

/** Draws a new list, unless the user is dragging a model or holding a start button. */
export function draw(items: StripItem[]): void {
  if (drag?.moved || pressingGo) {
    pending = items;
    return;
  }
  pending = null;
  const box = itemsBox();
  const strip = bar();
  if (!box || !strip) return;
  box.innerHTML = itemsHtml(items, startButton).text;
  strip.classList.toggle("hasgo", box.querySelector(".go") !== null);
  if (drag && !drag.el.isConnected) {
    // A press on a name that has not moved yet follows its item into the new markup.
    const again = box.querySelector<HTMLElement>(`.it[data-id="${CSS.escape(drag.id)}"]`);
    if (again) drag.el = again;
    else drag = null;
  }
  fit();
}

function drawPending(): void {
  if (pending) draw(pending);
}

/** The width of a name's text, also when its box is narrower than the text. */
function naturalWidth(el: HTMLElement): number {
  const range = document.createRange();
  range.selectNodeContents(el);
  return Math.max(el.getBoundingClientRect().width, range.getBoundingClientRect().width);
}

/** Lays the bar out for the room on its screen and asks the native side for the window size. */
export function fit(): void {
  const strip = bar();
  if (!strip) return;
  fittedFor = screenWidth();
  strip.classList.toggle("vert", vertical);
  strip.classList.remove("tight", "nogo", "norf", "nors");
  const told = roomTold && roomTold.forWidth === fittedFor ? roomTold.width : Infinity;
  const room = Math.min(fittedFor || Infinity, told) - SCREEN_MARGIN;
  if (!vertical && strip.getBoundingClientRect().width > room) {
    let fits = false;
    for (const step of SHRINK_STEPS) {
      strip.classList.remove("tight", "nogo", "norf", "nors");
      strip.classList.add(...step);
      if (strip.getBoundingClientRect().width <= room) {
        fits = true;
        break;
      }
    }
    if (!fits) {
      strip.classList.remove("tight", "nogo", "norf", "nors");
      strip.classList.add("vert");
    }
  }
  const stacked = strip.classList.contains("vert");
  if (stacked) {
    strip.style.setProperty("--nmw", "0px");
    let widest = 0;
    for (const nm of strip.querySelectorAll<HTMLElement>(".nm")) widest = Math.max(widest, naturalWidth(nm));
    strip.style.setProperty("--nmw", `${Math.ceil(widest)}px`);
    const high = screenHeight();
    if (high > 0 && strip.getBoundingClientRect().height > high - SCREEN_MARGIN) strip.classList.add("tight");
    const first = itemsBox()?.firstElementChild;
    if (first) {
      const f = first.getBoundingClientRect();
      const b = strip.getBoundingClientRect();
      strip.style.setProperty("--fliptop", `${Math.max(6, Math.round(f.top - b.top + (f.height - 24) / 2))}px`);
    }
  }
  requestAnimationFrame(() => sendSize(strip));
}

function sendSize(strip: HTMLElement): void {
  const stacked = strip.classList.contains("vert");
  const box = strip.getBoundingClientRect();
  const height = Math.ceil(box.height) + 2;
  const windowHeight = stacked ? Math.max(ROW_HEIGHT, height) : ROW_HEIGHT;
  const width = Math.ceil(box.width) + 2;
  // An unchanged size is not sent again: a display too narrow for even the stacked bar would
  // otherwise answer every resize with another room notice.
  const key = `${width}x${windowHeight}:${stacked}`;
  if (key === lastSent) return;
  lastSent = key;
  const shift = lastLaid && lastLaid.stacked !== stacked ? lastLaid.h - windowHeight : null;
  lastLaid = { h: windowHeight, stacked };
  invoke("strip_resize", { width, height: stacked ? windowHeight : null, shift }).catch(() => undefined);
}

/** Fits again, now and twice later, when the screen's width has changed since the last fit. */
export function refitIfScreenChanged(): void {
  if (screenWidth() === fittedFor) return;
  fit();
  for (const ms of REFIT_AFTER_MS) setTimeout(fit, ms);
}

// ---- tool buttons ----

/** The day / night, on-top and layout buttons' icons and words for the current state. */
export function showFlip(): void {
  const set = (sel: string, iconHtml: Html, words: string, pressed?: boolean) => {
    const b = document.querySelector<HTMLElement>(sel);
    if (!b) return;
    b.innerHTML = iconHtml.text;
    b.title = words;
    b.setAttribute("aria-label", words);
    if (pressed !== undefined) b.setAttribute("aria-pressed", pressed ? "true" : "false");
  };
  set("[data-theme-flip]", icon(flipIcon()), t("themeFlip"));
  set("[data-on-top]", icon(topIcon(onTop)), t(onTop ? "onTopOn" : "onTopOff"), onTop);
  set("[data-layout]", icon(layoutIcon(vertical)), t(vertical ? "stripRow" : "stripVertical"));
}

// ---- reordering ----

/** The ids of the items with an id, in page order. */
export function order(): string[] {
  const box = itemsBox();
  if (!box) return [];
  return [...box.querySelectorAll<HTMLElement>(".it[data-id]")].map((el) => el.dataset.id ?? "");
}

function onPointerDown(ev: PointerEvent): void {
  if (!(ev.target instanceof Element)) return;
  const go = ev.target.closest<HTMLElement>(".go");
  if (go) {
    pressingGo = ev.button === 0;
    try {
      go.setPointerCapture(ev.pointerId);
    } catch {
      // a refused capture changes nothing
    }
    return;
  }
  if (ev.button !== 0) return;
  const name = ev.target.closest<HTMLElement>(".nm");
  const item = name?.closest<HTMLElement>(".it[data-id]");
  if (name && item) {
    drag = { el: item, id: item.dataset.id ?? "", x: ev.clientX, y: ev.clientY, moved: false, before: order().join(",") };
    try {
      name.setPointerCapture(ev.pointerId);
    } catch {
      // a refused capture changes nothing
    }
    ev.preventDefault();
    return;
  }
  if (ev.target.hasAttribute("data-drag-region")) {
    try {
      windowOp("start_dragging");
    } catch (e) {
      reportFailure(e);
    }
  }
}

function onPointerMove(ev: PointerEvent): void {
  if (!drag) return;
  if (!drag.moved) {
    if (Math.hypot(ev.clientX - drag.x, ev.clientY - drag.y) < DRAG_START_PX) return;
    drag.moved = true;
    drag.el.classList.add("dragging");
  }
  const box = itemsBox();
  const strip = bar();
  if (!box || !strip) return;
  const stacked = strip.classList.contains("vert");
  const at = stacked ? ev.clientY : ev.clientX;
  const others = [...box.querySelectorAll<HTMLElement>(".it[data-id]")].filter((el) => el !== drag!.el);
  const beyond = others.find((el) => {
    const r = el.getBoundingClientRect();
    return (stacked ? r.top + r.height / 2 : r.left + r.width / 2) > at;
  });
  const firstBefore = box.firstElementChild;
  if (beyond) {
    if (nextItem(drag.el) === beyond) return;
    box.insertBefore(drag.el, beyond);
  } else {
    if (nextItem(drag.el) === null) return;
    box.appendChild(drag.el);
  }
  if (stacked && box.firstElementChild !== firstBefore) fit();
}

/** The next item with an id after this one. */
function nextItem(el: HTMLElement): Element | null {
  let n = el.nextElementSibling;
  while (n && !(n instanceof HTMLElement && n.matches(".it[data-id]"))) n = n.nextElementSibling;
  return n;
}

/** The end of a press: a start button is let go, or a drag ends and sends a changed order. */
export function drop(): void {
  if (pressingGo) {
    pressingGo = false;
    setTimeout(() => {
      if (!drag?.moved) drawPending();
    });
  }
  if (!drag) return;
  const d = drag;
  drag = null;
  d.el.classList.remove("dragging");
  const now = order();
  if (d.moved && now.join(",") !== d.before) {
    // The dragged model is named by its place in the new order: a swap of two neighbours
    // reads the same either way round, and the panel keeps only the move the user made.
    const at = now.indexOf(d.id);
    invoke("strip_reorder", { ids: now, moved: at < 0 ? null : at }).catch(() => undefined);
  }
  drawPending();
}

// ---- clicks ----

function tell(event: string, payload: unknown = null): void {
  try {
    emit(event, payload);
  } catch {
    // the panel may not be listening; the meter carries on
  }
}

function onClick(ev: MouseEvent): void {
  if (!(ev.target instanceof Element)) return;
  const el = ev.target;
  if (el.closest("[data-open]")) invoke("strip_open_panel").catch(() => undefined);
  const go = el.closest<HTMLButtonElement>("button.go");
  if (go && !go.disabled && go.dataset.target) tell(go.dataset.why ? "start-why" : "start-now", go.dataset.target);
  if (el.closest("[data-theme-flip]")) tell("theme-flip");
  if (el.closest("[data-on-top]")) tell("on-top-flip");
  if (el.closest("[data-layout]")) tell("layout-flip");
}

// ---- load ----

export async function start(): Promise<void> {
  catchErrors("strip");
  bridgeInit();
  listen("strip-layout", (v) => {
    vertical = v === true;
    fit();
    showFlip();
  });
  listen("strip-room", (v) => {
    roomTold = { width: typeof v === "number" && Number.isFinite(v) ? v : 0, forWidth: screenWidth() };
    fit();
  });
  invoke("strip_layout_get")
    .then((v) => {
      if ((v === true) !== vertical) {
        vertical = v === true;
        fit();
        showFlip();
      }
    })
    .catch(() => undefined);
  fittedFor = screenWidth();
  setInterval(refitIfScreenChanged, SCREEN_POLL_MS);
  window.addEventListener("resize", refitIfScreenChanged);
  document.addEventListener("pointerdown", onPointerDown);
  document.addEventListener("pointermove", onPointerMove);
  document.addEventListener("pointerup", drop);
  document.addEventListener("pointercancel", drop);
  document.addEventListener("click", onClick);
  showFlip();
  if (typeof matchMedia === "function") {
    matchMedia("(prefers-color-scheme: dark)").addEventListener("change", showFlip);
  }
  listen("theme", (v) => {
    themeTold = true;
    applyTheme(v);
    showFlip();
  });
  listen("on-top", (v) => {
    topTold = true;
    onTop = v !== false;
    showFlip();
  });
  // Settings that cannot be read leave the defaults: the system language, the automatic theme,
  // on top.
  const stored = await readStored();
  const settings = typeof stored === "string" ? defaultSettings() : stored;
  setLanguage(String(settings.lang));
  if (!themeTold) applyTheme(settings.theme);
  if (!topTold) onTop = settings.onTop !== false;
  showFlip();
  listen("strip-items", (v) => draw(asItems(v)));
  try {
    draw(asItems(await invoke("strip_items")));
  } catch {
    // nothing to draw until the first list arrives
  }
}

if (typeof document !== "undefined" && document.getElementById("strip")) {
  void start();
}
