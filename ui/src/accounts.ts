// Extra Claude Code and Codex accounts as the snapshot lists them, and their display labels.
import { isPlainObject, textMap, type Settings } from "./settings";
import { t } from "./strings";

export type Tool = "claude" | "codex";
type Obj = Record<string, unknown>;

/** The longest label or e-mail local part shown before it is shortened. */
export const SHORT_MAX = 14;

export function accountNumber(id: string): number {
  const n = Number(id.slice(id.indexOf("-") + 1));
  return id.includes("-") && Number.isInteger(n) ? n : 2;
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

/** The e-mail of an extra account (id given) or of the tool's usual sign-in. */
export function emailOf(snapshot: unknown, tool: Tool, id?: string): string | undefined {
  if (id) {
    const a = extraAccounts(snapshot, tool).find((x) => x.id === id);
    return a && typeof a.email === "string" && a.email !== "" ? a.email : undefined;
  }
  const defaults = isPlainObject(snapshot) ? snapshot.accountDefault : undefined;
  const entry = isPlainObject(defaults) ? defaults[tool] : undefined;
  const e = isPlainObject(entry) ? entry.email : undefined;
  return typeof e === "string" && e !== "" ? e : undefined;
}

/** The label of an account: its nickname, its shortened e-mail, or its number. */
export function accountLabel(settings: Settings, snapshot: unknown, tool: Tool, id?: string): string {
  const nick = textMap(settings, "accountNicks")[id ?? tool]?.trim();
  if (nick) return nick;
  const email = emailOf(snapshot, tool, id);
  if (email) return shortEmail(email);
  return t("acctNumber", { n: id ? accountNumber(id) : 1 });
}
