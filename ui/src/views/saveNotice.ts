// What the panel says about its settings file: a write the native side refused, or a file it
// cannot read now, with the native reason, in the place the user last acted, until a write
// goes through; and the copy of a data file (the settings, the accounts, the usage history)
// that could not be read, or held what its reader does not keep, kept aside by a read while the
// file's defaults took over or the panel held the user's settings, or by a save that then went
// through, until the user closes the notice. Page memory only.
import { html, NOTHING, type Html } from "../html";
import { t } from "../strings";

/**
 * What a refusal says: a change of the user's that was not saved ("change"), the page's own
 * write refused before the user changed anything ("settings"), or a settings file that cannot
 * be read now, so that the page keeps what it has and writes nothing over it ("unread").
 */
export type RefusedKind = keyof typeof REFUSED_TEXT;

const REFUSED_TEXT = { change: "saveRefused", settings: "saveRefusedSettings", unread: "settingsUnreadable" } as const;

/** What stands in for a settings file kept aside, by the words that say it. */
const SET_ASIDE_TEXT = { defaults: "settingsSetAside", saved: "settingsSetAsideSaved", again: "settingsSetAsideAgain" } as const;
export type SetAsideThen = keyof typeof SET_ASIDE_TEXT;

export const saveNotice = {
  /** The native reason of the last refused write or read; null once a write went through. */
  refused: null as string | null,
  /** What the refusal says. */
  refusedKind: "change" as RefusedKind,
  /** The settings block the user last acted in; null for any other place. */
  where: null as string | null,
  /**
   * The copies kept aside, one per file, until the user closes each notice: which file, the
   * copy's full path, and what stands in for the old file: the defaults (a read kept it before
   * the page held settings of the user's), the change a save wrote, or the panel's settings,
   * which it saves again.
   */
  setAside: [] as SetAside[],
};

/** The data files whose copy kept aside the panel tells of, by their names. */
const SET_ASIDE_FILES = { "settings.json": "settings", "accounts.json": "accounts", "history.jsonl": "history" } as const;

export type SetAsideFile = (typeof SET_ASIDE_FILES)[keyof typeof SET_ASIDE_FILES];

/**
 * Why a copy was kept, by the native side's words: the file did not read ("unread"), it read but
 * held entries its reader does not keep ("entries": the accounts; the history, whose rewrite
 * drops lines of other text or most of its points), it was far larger than the file can be
 * ("large", the history) or held none of the file's content ("foreign", the history); or why
 * none was: the history's earlier copies take every name for one ("full"), and the file stays
 * as it is, its path then the first copy's.
 */
const SET_ASIDE_WHY = ["unread", "entries", "large", "foreign", "full"] as const;
export type SetAsideWhy = (typeof SET_ASIDE_WHY)[number];

export interface SetAside {
  file: SetAsideFile;
  path: string;
  then: SetAsideThen;
  why: SetAsideWhy;
}

/**
 * One entry of the native answer of copies kept aside (whether a save kept it, and why); null for
 * anything else. An entry without the reason reads as the file's usual one, and the history's as
 * its side says: a save kept one that held no history, a read one far past a history's size.
 */
export function setAsideOf(entry: unknown): { file: SetAsideFile; path: string; saved: boolean; why: SetAsideWhy } | null {
  if (typeof entry !== "object" || entry === null) return null;
  const e = entry as Record<string, unknown>;
  if (typeof e.file !== "string" || !Object.hasOwn(SET_ASIDE_FILES, e.file)) return null;
  if (typeof e.path !== "string" || e.path === "") return null;
  const file = SET_ASIDE_FILES[e.file as keyof typeof SET_ASIDE_FILES];
  const saved = e.saved === true;
  const told = SET_ASIDE_WHY.find((w) => w === e.why);
  const why = told ?? (file !== "history" ? "unread" : saved ? "foreign" : "large");
  return { file, path: e.path, saved, why };
}

/** Puts a copy's notice up, in place of an earlier one of the same file. */
export function setAsideAdd(kept: SetAside): void {
  saveNotice.setAside = [...saveNotice.setAside.filter((k) => k.file !== kept.file), kept];
}

/**
 * Remembers where the user acted: a settings block, or somewhere else. A source's switch is
 * stored by a command of its own, whose refusal its row tells: the notice stays where it is.
 */
export function noteActed(el: Element): void {
  if (el.closest("[data-src-switch]")) return;
  saveNotice.where = el.closest<HTMLElement>("[data-block]")?.dataset.block ?? null;
}

/** The refusal's line; `place` is a settings block's key, or null for the top of a view. */
export function refusedNote(place: string | null = saveNotice.where): Html {
  if (saveNotice.refused === null || place !== saveNotice.where) return NOTHING;
  return html`<div class="saveno" data-save-refused role="alert"><div class="warnline">${t(REFUSED_TEXT[saveNotice.refusedKind])}</div><div class="detail" data-save-why>${saveNotice.refused}</div></div>`;
}

/** A path that may wrap after each of its slashes, where a reader expects it to. */
function pathBreaks(path: string): Html {
  return html`${path.split("/").map((part, i) => (i === 0 ? html`${part}` : html`/<wbr>${part}`))}`;
}

/** The history's notice by the reason its copy was kept; an accounts' reason reads as "large". */
const HISTORY_ASIDE_TEXT = {
  unread: "historySetAside",
  large: "historySetAside",
  entries: "historySetAsideEntries",
  foreign: "historySetAsideForeign",
  full: "historySetAsideFull",
} as const satisfies Record<SetAsideWhy, string>;

/**
 * What a copy's notice says: which file it was, why it was kept and what the copy holds. A
 * reason that is not one of the file's reads as the file's usual one.
 */
function setAsideWords(kept: SetAside): string {
  // A write keeps an accounts file that lists entries the read did not keep, before it writes
  // the accounts without them.
  if (kept.file === "accounts") return t(kept.why === "entries" ? "accountsSetAsideEntries" : "accountsSetAside");
  // The history's read keeps a file far past a history's size; its rewrite one that held text
  // but no point, or lines it drops (other text, most of the points), before it writes the file.
  if (kept.file === "history") return t(HISTORY_ASIDE_TEXT[kept.why]);
  return t(SET_ASIDE_TEXT[kept.then]);
}

/** The notices of the copies kept aside, each with the button that closes it. */
export function setAsideNote(): Html {
  return html`${saveNotice.setAside.map(
    (kept) =>
      html`<div class="saveno" data-set-aside="${kept.file}" role="status"><div class="warnline">${setAsideWords(kept)}</div><div class="detail" data-set-aside-path>${pathBreaks(kept.path)}</div><div class="chips"><button class="chip" data-do="set-aside-ok" data-file="${kept.file}">${t("noticeOk")}</button></div></div>`,
  )}`;
}

/**
 * What a view shows at the top of its list: both notices. The settings view shows the refusal
 * here only when the user acted outside its blocks; every other view shows it here.
 */
export function topNotes(settingsView = false): Html {
  return html`${setAsideNote()}${settingsView ? refusedNote(null) : refusedNote()}`;
}
