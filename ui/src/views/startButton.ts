// The start button of a limit group, as the panel and the meter draw it: its state (the target,
// its title, whether the tool is signed out, and the word of the last start), its markup with a
// small icon per state, and the start targets it may carry. Pure: the panel's start module
// holds the states and messages; the meter only draws what the panel sent.
import { fixedMarkup, html, NOTHING, type Html } from "../html";
import { t } from "../strings";

/** The plain start targets, in the order the native side runs them. */
export const AUTO_TARGETS = ["claudeCode", "codex", "antigravityGemini", "antigravityClaude"] as const;

export type MsgKind = "busy" | "ok" | "fail" | "out";
const KINDS: readonly string[] = ["busy", "ok", "fail", "out"];

// The tool's target, "@" and the account's id as the native side takes one: the tool, "-" and a
// number from 2 to 999999999 without a leading zero.
const ACCOUNT_TARGET = /^(claudeCode@claude|codex@codex)-([2-9]|[1-9][0-9]{1,8})$/;

/** A start target of an extra account, such as claudeCode@claude-2 (the settings read theirs with it too). */
export function isAcctTarget(x: unknown): x is string {
  return typeof x === "string" && ACCOUNT_TARGET.test(x);
}

/** One of the four plain targets or an account target. */
export function isStartTarget(x: unknown): x is string {
  return typeof x === "string" && ((AUTO_TARGETS as readonly string[]).includes(x) || isAcctTarget(x));
}

export function isAgyTarget(x: string): boolean {
  return x === "antigravityGemini" || x === "antigravityClaude";
}

/** The display names of the plain targets. */
export const NAMES: Readonly<Record<string, string>> = {
  claudeCode: "Claude Code",
  codex: "Codex",
  antigravityGemini: "Antigravity: Gemini",
  antigravityClaude: "Antigravity: Claude",
};

/** The start field of a group, as the panel's buttons and the meter items carry it. */
export interface StartInfo {
  target: string;
  label: string;
  out: boolean;
  kind?: MsgKind;
  short?: string;
  full?: string;
  why?: string;
}

const text = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

/**
 * A start field as the meter receives it (forwarded by the native side): none unless it names
 * a start target and has a label; fields of the wrong type are left out.
 */
export function asStartInfo(v: unknown): StartInfo | null {
  if (!v || typeof v !== "object" || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  const label = text(o.label);
  if (!isStartTarget(o.target) || label === undefined) return null;
  const info: StartInfo = { target: o.target, label, out: o.out === true };
  if (typeof o.kind === "string" && KINDS.includes(o.kind)) info.kind = o.kind as MsgKind;
  for (const k of ["short", "full", "why"] as const) {
    const s = text(o[k]);
    if (s !== undefined) info[k] = s;
  }
  return info;
}

// The 9 by 9 marks: a play triangle, three dots while starting, a check mark when started,
// and an exclamation mark when not started or signed out.
const MARK =
  '<path d="M4.5 1.3v3.9" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/><circle cx="4.5" cy="7.6" r="0.95" fill="currentColor"/>';
const ICONS: Record<"play" | MsgKind, string> = {
  play: '<path d="M2.6 1.3v6.4l5.2-3.2z" fill="currentColor"/>',
  busy: '<circle cx="1.3" cy="4.5" r="1" fill="currentColor"/><circle cx="4.5" cy="4.5" r="1" fill="currentColor"/><circle cx="7.7" cy="4.5" r="1" fill="currentColor"/>',
  ok: '<path d="M1.4 4.8l2.1 2.1 4.2-4.6" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>',
  fail: MARK,
  out: MARK,
};

function iconOf(kind: MsgKind | undefined): Html {
  return fixedMarkup(
    `<svg class="gi" viewBox="0 0 9 9" width="9" height="9" aria-hidden="true" focusable="false">${ICONS[kind ?? "play"]}</svg>`,
  );
}

/**
 * The button markup. Its title and accessible name are the sentence of the last start when
 * given, else the label; on the meter a failed or signed-out start adds the line that a click
 * shows the reason in the panel, and carries the reason flag.
 */
export function startButtonHtml(info: StartInfo, meter: boolean): Html {
  const kind = info.kind;
  const classes = `go${info.out ? " out" : ""}${kind ? ` st-${kind}` : ""}`;
  const why = meter && (kind === "fail" || kind === "out");
  const title = `${info.full ?? info.label}${why ? `\n${t("startNowShow")}` : ""}`;
  const flags = html`${why ? html` data-why="1"` : NOTHING}${kind === "busy" ? html` disabled aria-busy="true"` : NOTHING}`;
  return html`<button class="${classes}" data-do="start-now" data-target="${info.target}" title="${title}" aria-label="${title}"${flags}>${iconOf(kind)}</button>`;
}
