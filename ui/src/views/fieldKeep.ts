// Drawing a view anew while the user types in one of its text fields. Every view is one HTML
// text put in place of the old one, so a redraw (a snapshot, an answer, a timer) would throw
// away the field with the text being typed, its caret and its focus. `redraw` finds the same
// field in the new markup (by its tag, id, name and data attributes) and gives it back the
// user's text, selection and focus. Text the user has just committed (the field's change
// event) is not brought back: the view then shows what its handler made of it.

import { morph } from "../morph";

type Field = HTMLInputElement | HTMLTextAreaElement;

const NOT_TEXT = new Set(["checkbox", "radio", "button", "submit", "reset", "file", "range", "color", "image"]);

let committed: { el: Element; value: string } | null = null;

function isTextField(el: Element | null): el is Field {
  if (el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && !NOT_TEXT.has(el.type);
}

/** What tells a field apart from the others of a view, across redraws. */
function fieldKey(el: Element): string {
  const parts = [el.tagName, `#${el.id}`, `@${el.getAttribute("name") ?? ""}`];
  const data = [...el.attributes]
    .filter((a) => a.name.startsWith("data-"))
    .map((a) => `${a.name}=${a.value}`)
    .sort();
  return [...parts, ...data].join("\u0000");
}

/** Marks a field whose change was just handled: its text is the view's from now on. */
export function fieldCommitted(el: Element): void {
  committed = isTextField(el) ? { el, value: el.value } : null;
}

interface Memo {
  key: string;
  value: string;
  /** The user changed the text since the field was drawn. */
  edited: boolean;
  start: number | null;
  end: number | null;
  direction: "forward" | "backward" | "none" | null;
}

function remember(root: HTMLElement): Memo | null {
  const el = root.ownerDocument.activeElement;
  if (!isTextField(el) || !root.contains(el)) return null;
  let start: number | null = null;
  let end: number | null = null;
  let direction: Memo["direction"] = null;
  try {
    ({ selectionStart: start, selectionEnd: end, selectionDirection: direction } = el);
  } catch {
    // Some input types have no selection.
  }
  return {
    key: fieldKey(el),
    value: el.value,
    edited: el.value !== el.defaultValue && !(committed?.el === el && committed.value === el.value),
    start,
    end,
    direction,
  };
}

function giveBack(root: HTMLElement, memo: Memo): void {
  const fields = root.querySelectorAll<Field>("input, textarea");
  const el = [...fields].find((f) => isTextField(f) && fieldKey(f) === memo.key);
  if (!el || el.disabled) return;
  if (memo.edited) el.value = memo.value;
  el.focus({ preventScroll: true });
  if (memo.start !== null && memo.end !== null) {
    try {
      el.setSelectionRange(memo.start, memo.end, memo.direction ?? undefined);
    } catch {
      // Some input types have no selection.
    }
  }
}

/** The markup each root was last drawn with. */
const drawn = new WeakMap<HTMLElement, string>();

/** A form field in `root` shows something else than its markup: a change the user made. */
function changedByUser(root: HTMLElement): boolean {
  for (const el of root.querySelectorAll("input, textarea, option")) {
    if (el instanceof HTMLOptionElement) {
      if (el.selected !== el.defaultSelected) return true;
    } else if (el instanceof HTMLInputElement) {
      if (el.value !== el.defaultValue || el.checked !== el.defaultChecked) return true;
    } else if (el instanceof HTMLTextAreaElement && el.value !== el.defaultValue) {
      return true;
    }
  }
  return false;
}

// A field taken out while it has the focus fires its blur handler in the middle of a redraw,
// and that handler may draw again: such a draw waits until the one under way is done.
let drawing = false;
const waiting = new Map<HTMLElement, string>();

/**
 * Puts new markup into `root`, keeping the text field the user is typing in as it was. Markup
 * the same as the last drawn leaves the page as it is, unless the user changed a form field
 * since: that field then shows the markup's value again, as on any redraw.
 */
export function redraw(root: HTMLElement, markup: string): void {
  if (drawing) {
    waiting.set(root, markup);
    return;
  }
  drawing = true;
  try {
    draw(root, markup);
  } finally {
    drawing = false;
  }
  for (const [next, text] of waiting) {
    waiting.delete(next);
    redraw(next, text);
  }
}

function draw(root: HTMLElement, markup: string): void {
  if (drawn.get(root) === markup && !changedByUser(root)) {
    committed = null;
    return;
  }
  const memo = remember(root);
  morph(root, markup);
  drawn.set(root, markup);
  committed = null;
  if (memo) giveBack(root, memo);
}
