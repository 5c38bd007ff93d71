// Texts and languages: the lookup `t`, the choice of language and the list the picker offers.
import { en, type TextKey } from "./locales/en";
import { LANGUAGE_NAMES, TABLES, type Language, type Table } from "./locales/languages";

export type { TextKey };
export type Vars = Record<string, unknown>;

/** The languages that have a table, in the picker's order. */
export const LANGUAGES: readonly Language[] = LANGUAGE_NAMES.filter((l) =>
  Object.hasOwn(TABLES, l.code),
);

let table: Table = {};
let locale: string | undefined;
let windows =
  typeof navigator !== "undefined" && navigator.userAgent.includes("Windows");

/** The Windows wordings are used when the web engine says it runs on Windows. */
export function isWindows(): boolean {
  return windows;
}

/** Overrides the platform seen in the user agent (for tests of both wordings). */
export function setWindows(on: boolean): void {
  windows = on;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/**
 * The text of a key with its {name} placeholders filled. The fill is literal and runs once:
 * a value is inserted as it is, even when it holds "$&" or "{name}" itself.
 */
export function t(key: TextKey, vars: Vars = {}): string {
  let k: string = key;
  if (windows && Object.hasOwn(en, key + "Win")) k = key + "Win";
  const text = (table as Record<string, string>)[k] ?? (en as Record<string, string>)[k] ?? k;
  if (!text.includes("{")) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(vars, name) && vars[name] !== undefined ? String(vars[name]) : whole,
  );
}

/** Maps a language tag of the web engine to a table code. */
export function systemLanguage(tag: string): string {
  const s = tag.toLowerCase();
  if (s.startsWith("zh")) {
    return ["hant", "-tw", "-hk", "-mo"].some((x) => s.includes(x)) ? "zh-TW" : "zh-CN";
  }
  if (s.startsWith("pt")) return s.includes("-pt") ? "pt-PT" : "pt-BR";
  const base = s.split("-")[0] ?? s;
  return base === "nb" || base === "no" ? "en" : base;
}

function engineLanguage(): string {
  return (typeof navigator !== "undefined" && navigator.language) || "en";
}

/** A locale tag that the formatting functions accept, else none. */
function validLocale(code: string): string | undefined {
  try {
    return Intl.getCanonicalLocales(code)[0];
  } catch {
    return undefined;
  }
}

/** Chooses the texts by a language code or "auto" (the engine's language). */
export function setLanguage(code: string): void {
  const wanted = code === "auto" ? systemLanguage(engineLanguage()) : code;
  const has = Object.hasOwn(TABLES, wanted);
  table = has ? (TABLES[wanted] ?? {}) : {};
  locale = code === "auto" ? undefined : validLocale(code);
  if (typeof document !== "undefined") document.documentElement.lang = has ? wanted : "en";
}

/** The locale for numbers and dates; none means the web engine's own. */
export function currentLocale(): string | undefined {
  return locale;
}

setLanguage("auto");
