// Moving the main view's cards: drag a card by its heading, or Alt+Up / Alt+Down on a focused
// heading. The new order is saved as the user's card order, with the order shown before and the
// card moved.

export const CARD_PRESS_MAX_MS = 10000;
const MOVE_PX = 4;
const EDGE_PX = 24;
const SCROLL_STEP = 12;

export interface CardDragHost {
  /** Saves the card keys in this order (the user's card order): `moved` went elsewhere in `shown`. */
  saveOrder(keys: string[], shown: string[], moved: string): void;
  render(): void;
  now(): number;
}

interface Drag {
  card: HTMLElement;
  head: HTMLElement;
  startY: number;
  moved: boolean;
  before: string[];
  at: number;
}

let drag: Drag | null = null;
let renderAfterDrag = false;

function scrollArea(): HTMLElement | null {
  return document.querySelector<HTMLElement>("#app > .scroll");
}

/** The keys of the cards directly inside the scroll area, in page order. */
export function cardKeysShown(): string[] {
  const area = scrollArea();
  if (!area) return [];
  return [...area.children]
    .filter((el): el is HTMLElement => el instanceof HTMLElement && el.dataset.card !== undefined)
    .map((el) => el.dataset.card ?? "");
}

function cardsIn(area: HTMLElement): HTMLElement[] {
  return [...area.children].filter(
    (el): el is HTMLElement => el instanceof HTMLElement && el.dataset.card !== undefined,
  );
}

/** Whether a render may draw now; a render during a fresh press waits for the drop. */
export function renderAllowed(now: number): boolean {
  if (!drag) return true;
  if (now - drag.at < CARD_PRESS_MAX_MS) {
    renderAfterDrag = true;
    return false;
  }
  drag.card.classList.remove("dragging");
  drag = null;
  renderAfterDrag = false;
  return true;
}

export function dragging(): boolean {
  return drag !== null;
}

function end(host: CardDragHost): void {
  if (!drag) return;
  const d = drag;
  drag = null;
  d.card.classList.remove("dragging");
  if (d.moved) {
    const keys = cardKeysShown();
    if (keys.join(",") !== d.before.join(",")) host.saveOrder(keys, d.before, d.card.dataset.card ?? "");
  }
  if (renderAfterDrag) {
    renderAfterDrag = false;
    host.render();
  }
}

function onDown(ev: PointerEvent, host: CardDragHost): void {
  if (ev.button !== 0 || !(ev.target instanceof Element)) return;
  const head = ev.target.closest<HTMLElement>("h2[data-card-head]");
  const card = head?.closest<HTMLElement>("[data-card]");
  if (!head || !card || ev.target.closest("button, a, input, select, label")) return;
  drag = { card, head, startY: ev.clientY, moved: false, before: cardKeysShown(), at: host.now() };
  try {
    head.setPointerCapture(ev.pointerId);
  } catch {
    // capture is a nicety; the document still sees the moves
  }
  ev.preventDefault();
}

function onMove(ev: PointerEvent): void {
  if (!drag) return;
  if (!drag.moved) {
    if (Math.abs(ev.clientY - drag.startY) < MOVE_PX) return;
    drag.moved = true;
    drag.card.classList.add("dragging");
  }
  const area = scrollArea();
  if (!area) return;
  const box = area.getBoundingClientRect();
  if (ev.clientY - box.top < EDGE_PX) area.scrollTop -= SCROLL_STEP;
  else if (box.bottom - ev.clientY < EDGE_PX) area.scrollTop += SCROLL_STEP;
  const others = cardsIn(area).filter((c) => c !== drag!.card);
  const below = others.find((c) => {
    const r = c.getBoundingClientRect();
    return r.top + r.height / 2 > ev.clientY;
  });
  if (below) {
    if (drag.card.nextElementSibling !== below) area.insertBefore(drag.card, below);
  } else {
    const last = others[others.length - 1];
    if (last && last.nextElementSibling !== drag.card) last.after(drag.card);
  }
}

function onKey(ev: KeyboardEvent, host: CardDragHost): void {
  if (!ev.altKey || (ev.key !== "ArrowUp" && ev.key !== "ArrowDown")) return;
  if (!(ev.target instanceof Element)) return;
  const head = ev.target.closest<HTMLElement>("h2[data-card-head]");
  const card = head?.closest<HTMLElement>("[data-card]");
  if (!head || !card) return;
  ev.preventDefault();
  const shown = cardKeysShown();
  const keys = [...shown];
  const key = card.dataset.card ?? "";
  const i = keys.indexOf(key);
  const j = ev.key === "ArrowUp" ? i - 1 : i + 1;
  if (i < 0 || j < 0 || j >= keys.length) return;
  [keys[i], keys[j]] = [keys[j]!, keys[i]!];
  host.saveOrder(keys, shown, key);
  host.render();
  const again = document.querySelector<HTMLElement>(
    `[data-card="${CSS.escape(key)}"] > h2[data-card-head]`,
  );
  again?.focus();
}

export function installCardDrag(host: CardDragHost): void {
  document.addEventListener("pointerdown", (ev) => onDown(ev, host));
  document.addEventListener("pointermove", onMove);
  document.addEventListener("pointerup", () => end(host));
  document.addEventListener("pointercancel", () => end(host));
  window.addEventListener("blur", () => end(host));
  document.addEventListener("keydown", (ev) => onKey(ev, host));
}
