// Every render rebuilds the view's markup, which would drop what the user is typing: a new
// snapshot, an answer or a timer can draw while a text field has the focus. The field's value,
// its selection and the focus are taken before the drawing and put back on the field with
// the same identity after it.

type TextField = HTMLInputElement | HTMLTextAreaElement;

export interface KeptField {
  selector: string;
  value: string;
  start: number | null;
  end: number | null;
  direction: "forward" | "backward" | "none" | null;
}

const NOT_TEXT = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "hidden", "image"]);

function textField(el: Element | null): el is TextField {
  if (el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && !NOT_TEXT.has(el.type);
}

function quoted(value: string): string {
  return `"${value.replace(/["\\]/g, (c) => `\\${c}`)}"`;
}

/** A selector that names the field by its id, or by its tag and data attributes. */
function selectorOf(el: TextField): string | null {
  const tag = el.tagName.toLowerCase();
  if (el.id) return `${tag}[id=${quoted(el.id)}]`;
  const marks = [...el.attributes].filter((a) => a.name.startsWith("data-"));
  if (marks.length === 0) return null;
  return tag + marks.map((a) => `[${a.name}=${quoted(a.value)}]`).join("");
}

function selection(el: TextField): Pick<KeptField, "start" | "end" | "direction"> {
  try {
    return { start: el.selectionStart, end: el.selectionEnd, direction: el.selectionDirection };
  } catch {
    // Fields such as e-mail or number have no selection.
    return { start: null, end: null, direction: null };
  }
}

/** The focused text field inside `root`, or none. */
export function keepFocus(root: Element): KeptField | null {
  const el = root.ownerDocument.activeElement;
  if (!textField(el) || !root.contains(el)) return null;
  const selector = selectorOf(el);
  if (!selector) return null;
  return { selector, value: el.value, ...selection(el) };
}

/** Puts the kept value, selection and focus back on the field that has the same identity. */
export function restoreFocus(root: Element, kept: KeptField | null): void {
  if (!kept) return;
  let el: Element | null = null;
  try {
    el = root.querySelector(kept.selector);
  } catch {
    return;
  }
  if (!textField(el) || el.disabled) return;
  el.value = kept.value;
  el.focus({ preventScroll: true });
  if (kept.start === null || kept.end === null) return;
  try {
    el.setSelectionRange(kept.start, kept.end, kept.direction ?? undefined);
  } catch {
    // A field type without a selection.
  }
}
