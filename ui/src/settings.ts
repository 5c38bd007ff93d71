// The settings object: defaults, loading, the legacy fixes, and typed readers. The object is
// kept as the JSON it was read from (unknown keys survive a save); every reader checks the
// type of what it finds and treats a value of the wrong type as absent.
import { LANGUAGES } from "./strings";
import { sourceOn } from "./providers/registry";
import { isAcctTarget } from "./views/startButton";

export type Settings = Record<string, unknown>;

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The object a page starts from before the file is merged over it. */
export function defaultSettings(): Settings {
  return {
    hidden: [],
    bar: [],
    lang: "auto",
    welcomed: false,
    alerts: [90, 95],
    strip: false,
    hideTray: false,
    ntfyTopic: "",
  };
}

/** A list of texts (other elements dropped); absent or not a list gives an empty list. */
export function textList(s: Settings, key: string): string[] {
  const v = s[key];
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

/** Like `textList`, but none when the key is absent or not a list. */
export function optTextList(s: Settings, key: string): string[] | undefined {
  return Array.isArray(s[key]) ? textList(s, key) : undefined;
}

export function text(s: Settings, key: string, fallback: string): string {
  const v = s[key];
  return typeof v === "string" ? v : fallback;
}

/** True unless the key holds exactly false. */
export function onUnlessFalse(s: Settings, key: string): boolean {
  return s[key] !== false;
}

/** True only when the key holds exactly true. */
export function onIfTrue(s: Settings, key: string): boolean {
  return s[key] === true;
}

/** A plain object, else none. */
export function objectOf(s: Settings, key: string): Record<string, unknown> | undefined {
  const v = s[key];
  return isPlainObject(v) ? v : undefined;
}

/** A map of texts (other values dropped). */
export function textMap(s: Settings, key: string): Record<string, string> {
  const out: Record<string, string> = {};
  const o = objectOf(s, key);
  if (o) for (const [k, v] of Object.entries(o)) if (typeof v === "string") out[k] = v;
  return out;
}

/**
 * Start-up: the defaults with every top-level key of the file over them, then the repairs.
 * Text that does not parse, or that is not a JSON object, leaves the defaults.
 */
export function loadSettings(fileText: unknown): Settings {
  const s = defaultSettings();
  if (typeof fileText === "string") {
    let parsed: unknown;
    try {
      parsed = JSON.parse(fileText);
    } catch {
      parsed = undefined;
    }
    if (isPlainObject(parsed)) Object.assign(s, parsed);
  }
  const lang = s.lang;
  if (lang !== "auto" && !LANGUAGES.some((l) => l.code === lang)) s.lang = "auto";
  if (!Array.isArray(s.bar)) s.bar = [];
  if (!Array.isArray(s.alerts)) s.alerts = [90, 95];
  if (Object.hasOwn(s, "menu")) {
    if (s.menu === "c") s.bar = ["c:main"];
    delete s.menu;
  }
  return s;
}

/**
 * The legacy Grok switch: `grok` false with no Grok entry in `providers` becomes the entry
 * "hide". Answers whether the object changed.
 */
export function migrateSettings(s: Settings): boolean {
  if (s.grok !== false) return false;
  const providers = objectOf(s, "providers");
  if (providers && Object.hasOwn(providers, "grok")) return false;
  s.providers = { ...(providers ?? {}), grok: "hide" };
  return true;
}

/** "Codex" when the user chose that name, else "ChatGPT". */
export function codexName(s: Settings): string {
  return s.codexName === "codex" ? "Codex" : "ChatGPT";
}

export function errorReportsOn(s: Settings): boolean {
  return onUnlessFalse(s, "errorReports");
}

export function resetRemindOn(s: Settings): boolean {
  return onUnlessFalse(s, "resetRemind");
}

/** The tray icons are hidden while the meter is on and the user asked for that. */
export function trayHidden(s: Settings): boolean {
  return s.strip === true && s.hideTray === true;
}

/** The native tray draws at most five icons on every system. */
export function barLimit(): number {
  return 5;
}

/** The ids of `bar` that name one of the groups, in `bar`'s order, at most `barLimit()`. */
export function barShown(s: Settings, groups: readonly { id: string }[]): string[] {
  const ids = new Set(groups.map((g) => g.id));
  return textList(s, "bar").filter((id) => ids.has(id)).slice(0, barLimit());
}

/** The source of a tool key or id is not switched off. */
export function shows(s: Settings, key: string): boolean {
  return sourceOn(key, s);
}

export const PLAIN_TARGETS = ["claudeCode", "codex", "antigravityGemini", "antigravityClaude"];

export interface AutoStartSettings {
  on: boolean;
  time: string;
  repeat: boolean;
  interval: string;
  targets: string[];
  agyMode: "auto" | "remind";
  agyConsent: boolean;
}

function clockText(v: unknown, fallback: string, interval: boolean): string {
  if (typeof v !== "string") return fallback;
  const m = /^(\d{1,2}):(\d{2})$/.exec(v.trim());
  if (!m) return fallback;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (min > 59) return fallback;
  if (interval) {
    const total = h * 60 + min;
    return total >= 60 && total <= 1440 ? v.trim() : fallback;
  }
  return h <= 23 ? v.trim() : fallback;
}

/** The Auto-Starter's choices as the page reads them. */
export function autoStartOf(s: Settings): AutoStartSettings {
  const a = objectOf(s, "autoStart") ?? {};
  const raw = Array.isArray(a.targets) ? a.targets : [];
  const plain = PLAIN_TARGETS.filter((p) => raw.includes(p));
  const accounts: string[] = [];
  for (const x of raw) {
    if (isAcctTarget(x)) {
      if (!accounts.includes(x)) accounts.push(x);
    }
  }
  return {
    on: a.on === true,
    time: clockText(a.time, "07:00", false),
    repeat: a.repeat === true,
    interval: clockText(a.interval, "5:01", true),
    targets: [...plain, ...accounts],
    agyMode: a.agyMode === "auto" ? "auto" : "remind",
    agyConsent: a.agyConsent === true,
  };
}

/** Drops every id of a removed extra account from the lists that hold ids. */
export function forgetAccount(s: Settings, accountId: string): void {
  const suffix = "@" + accountId;
  const keep = (id: unknown) => !(typeof id === "string" && id.endsWith(suffix));
  for (const key of ["hidden", "bar"]) {
    s[key] = Array.isArray(s[key]) ? (s[key] as unknown[]).filter(keep) : [];
  }
  for (const key of ["stripBar", "stripOrder", "stripKnown", "cardOrder"]) {
    if (Array.isArray(s[key])) s[key] = (s[key] as unknown[]).filter(keep);
  }
  const a = objectOf(s, "autoStart");
  if (a && Array.isArray(a.targets)) s.autoStart = { ...a, targets: a.targets.filter(keep) };
}
