// Markup from texts. Every view is one HTML text; everything that comes from outside (tool
// answers, errors, names, settings, texts) goes in through `html`, which escapes it. Raw
// markup exists only as an `Html` value: the result of `html` itself or a fixed constant.

export class Html {
  constructor(readonly text: string) {}
  toString(): string {
    return this.text;
  }
}

const ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };

/** Replaces &, <, > and " with their character entities. */
export function esc(value: unknown): string {
  return String(value).replace(/[&<>"]/g, (c) => ENTITIES[c] ?? c);
}

function part(v: unknown): string {
  if (v instanceof Html) return v.text;
  if (v === null || v === undefined || v === false) return "";
  if (Array.isArray(v)) return v.map(part).join("");
  return esc(v);
}

/**
 * Tagged template: the literal parts are markup, every value is escaped unless it is `Html`.
 * Arrays are joined; null, undefined and false give nothing. Attribute values must be written
 * in double quotes.
 */
export function html(strings: TemplateStringsArray, ...values: unknown[]): Html {
  let out = strings[0] ?? "";
  for (let i = 0; i < values.length; i++) out += part(values[i]) + (strings[i + 1] ?? "");
  return new Html(out);
}

/** Fixed markup written in this code base (never text from outside). */
export function fixedMarkup(text: string): Html {
  return new Html(text);
}

export const NOTHING = new Html("");
