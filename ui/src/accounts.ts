// Extra Claude Code and Codex accounts as the snapshot lists them, and their display labels.
import { isPlainObject, textMap, type Settings } from "./settings";
import { t } from "./strings";

export type Tool = "claude" | "codex";
type Obj = Record<string, unknown>;

/** The longest label or e-mail local part shown before it is shortened. */
export const SHORT_MAX = 14;

export function accountNumber(id: string): number {
  const digits = id.includes("-") ? id.slice(id.indexOf("-") + 1) : "";
  return /^[0-9]+$/.test(digits) ? Number(digits) : 2;
}

export function toolOfAccount(id: string): Tool {
  return id.startsWith("codex-") ? "codex" : "claude";
}

export function keyOfTool(tool: Tool): "c" | "x" {
  return tool === "claude" ? "c" : "x";
}

/** The snapshot's extra accounts of a tool, in the snapshot's order. */
export function extraAccounts(snapshot: unknown, tool: Tool): Obj[] {
  if (!isPlainObject(snapshot) || !Array.isArray(snapshot.accounts)) return [];
  return snapshot.accounts.filter(
    (a): a is Obj => isPlainObject(a) && a.tool === tool && typeof a.id === "string",
  );
}

export function multiAccount(snapshot: unknown, tool: Tool): boolean {
  return extraAccounts(snapshot, tool).length > 0;
}

/** One extra account as the native side lists it. */
export interface ListedAccount {
  id: string;
  tool: Tool;
  email: string | null;
  plan: string | null;
  signedIn: boolean | null;
}

/** The native side's list of extra accounts, the usual sign-ins and which tools are installed. */
export interface AccountsState {
  list: ListedAccount[];
  defaults: Record<Tool, string | null>;
  installed: Record<Tool, boolean>;
  max: number;
  /** Why the accounts file cannot be read now (it lists nothing then); null when it can. */
  unreadable: string | null;
}

/** The tools that can have extra accounts, in the order the pages show them. */
export const TOOLS: readonly Tool[] = ["claude", "codex"];

function textOrNull(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}

/**
 * An `accounts_state` answer: an object with a `list` array, else none. Entries without a text
 * id are dropped; every other field of the wrong type reads as absent.
 */
export function parseAccountsState(answer: unknown): AccountsState | null {
  if (!isPlainObject(answer) || !Array.isArray(answer.list)) return null;
  const list: ListedAccount[] = [];
  for (const a of answer.list) {
    if (!isPlainObject(a) || typeof a.id !== "string" || a.id === "") continue;
    list.push({
      id: a.id,
      tool: a.tool === "codex" || a.tool === "claude" ? a.tool : toolOfAccount(a.id),
      email: textOrNull(a.email),
      plan: textOrNull(a.plan),
      signedIn: typeof a.signedIn === "boolean" ? a.signedIn : null,
    });
  }
  const defaults = isPlainObject(answer.defaults) ? answer.defaults : {};
  const installed = isPlainObject(answer.installed) ? answer.installed : {};
  const max = typeof answer.max === "number" && Number.isInteger(answer.max) && answer.max >= 0 ? answer.max : 3;
  return {
    list,
    defaults: { claude: textOrNull(defaults.claude), codex: textOrNull(defaults.codex) },
    installed: { claude: installed.claude === true, codex: installed.codex === true },
    max,
    unreadable: textOrNull(answer.unreadable),
  };
}

let known: AccountsState | null = null;

/** The last valid `accounts_state` answer of this page life, or none before the first. */
export function accountsKnown(): AccountsState | null {
  return known;
}

export function setAccountsKnown(state: AccountsState | null): void {
  known = state;
}

function cut(s: string): string {
  const chars = Array.from(s);
  return chars.length > SHORT_MAX ? chars.slice(0, SHORT_MAX - 1).join("") + "…" : s;
}

/** An e-mail without its domain; the local part shortened when it is long. */
export function shortEmail(e: string): string {
  const at = e.indexOf("@");
  if (at <= 0) return e;
  return cut(e.slice(0, at)) + "@…";
}

/** A label shortened for the short names of groups. */
export function accountShort(label: string): string {
  return cut(label);
}

/**
 * The e-mail of an extra account (id given) or of the tool's usual sign-in: the snapshot's,
 * else the one the last `accounts_state` answer gave.
 */
export function emailOf(snapshot: unknown, tool: Tool, id?: string): string | undefined {
  if (id) {
    const a = extraAccounts(snapshot, tool).find((x) => x.id === id);
    const e = a ? textOrNull(a.email) : null;
    return e ?? known?.list.find((x) => x.id === id)?.email ?? undefined;
  }
  const defaults = isPlainObject(snapshot) ? snapshot.accountDefault : undefined;
  const entry = isPlainObject(defaults) ? defaults[tool] : undefined;
  const e = isPlainObject(entry) ? textOrNull(entry.email) : null;
  return e ?? known?.defaults[tool] ?? undefined;
}

/** The label of an account: its nickname, its shortened e-mail, or its number. */
export function accountLabel(settings: Settings, snapshot: unknown, tool: Tool, id?: string): string {
  const nick = textMap(settings, "accountNicks")[id ?? tool]?.trim();
  if (nick) return nick;
  const email = emailOf(snapshot, tool, id);
  if (email) return shortEmail(email);
  return t("acctNumber", { n: id ? accountNumber(id) : 1 });
}
