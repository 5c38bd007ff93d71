// Every render rebuilds the view's markup, which would drop what the user is typing: a new
// snapshot, an answer or a timer can draw while a text field has the focus. The field's value,
// its selection and the focus are taken before the drawing and put back on the field with
// the same identity after it.

type TextField = HTMLInputElement | HTMLTextAreaElement;

export interface KeptField {
  tag: string;
  /** The id and the data attributes that name the field. */
  marks: [string, string][];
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

function marksOf(el: Element): [string, string][] {
  return [...el.attributes]
    .filter((a) => a.name === "id" || a.name.startsWith("data-"))
    .map((a): [string, string] => [a.name, a.value]);
}

/** The field whose id and data attributes are the kept ones (compared as texts, not as a selector). */
function sameField(root: Element, kept: KeptField): Element | null {
  const wanted = JSON.stringify(kept.marks);
  for (const el of root.querySelectorAll(kept.tag)) {
    if (JSON.stringify(marksOf(el)) === wanted) return el;
  }
  return null;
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
  const marks = marksOf(el);
  if (marks.length === 0) return null;
  return { tag: el.tagName.toLowerCase(), marks, value: el.value, ...selection(el) };
}

/** Puts the kept value, selection and focus back on the field that has the same identity. */
export function restoreFocus(root: Element, kept: KeptField | null): void {
  if (!kept) return;
  const el = sameField(root, kept);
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
