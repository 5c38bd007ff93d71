// Start now: starting an assistant's 5-hour window from a limit group's start button, in the
// panel or on the meter. Keeps which targets can be started (the last `start_now_state`
// answer), the word each start leaves behind for a while (Starting…, Started, Not started,
// Signed out) with its reason, and the names the targets were last drawn with.
import { invoke } from "../bridge";
import { NOT_BUILT_YET, type StartWord } from "../commands";
import type { LimitGroup } from "../groups";
import { html, NOTHING, type Html } from "../html";
import { isPlainObject, objectOf, autoStartOf, type Settings } from "../settings";
import { t } from "../strings";
import {
  isAcctTarget,
  isAgyTarget,
  isStartTarget,
  startButtonHtml,
  type MsgKind,
  type StartInfo,
} from "./startButton";
import { whyText, type WhyResult } from "./startWhy";

/** How long "Starting…" … "Started" stays; a busy word stays until the start answers. */
export const SHOW_MS = 30000;
/** How long "Not started" and "Signed out" stay. */
export const FAIL_SHOW_MS = 5 * 60000;
/** A timer that ends a word draws this long after the word's end, so the word is gone. */
const EXPIRE_SLACK_MS = 50;

/** What a start needs of the page. */
export interface StartCtx {
  settings(): Settings;
  /** Writes the whole settings object; resolves when written (or failed), never rejects. */
  save(): Promise<void>;
  /** Draws where the start buttons are. */
  render(): void;
  /** A target: ask for the Antigravity consent for it; null: back to the main view. */
  consent(x: string | null): void;
}

/**
 * The word a start left behind. Only what happened is kept: its texts are made when it is
 * drawn, so a word still showing after a change of language reads in the new one.
 */
interface Msg {
  kind: MsgKind;
  /** The target's name when it was started. */
  name: string;
  /** The start's result, for "Started" and "Not started"; none for the others. */
  result: WhyResult | null;
  until: number;
}

/** A word's texts as they are drawn now. */
interface MsgTexts {
  kind: MsgKind;
  short: string;
  full: string;
  why: string;
}

interface StartStates {
  claudeCode: StartWord;
  codex: StartWord;
  antigravity: StartWord;
  accounts: Record<string, StartWord>;
  agyConsent: boolean;
}

// Page memory: a new page load starts with none of it.
const mem = {
  states: null as StartStates | null,
  msgs: new Map<string, Msg>(),
  names: new Map<string, string>(),
  whyDrawn: new Set<string>(),
};

/** Forgets the states, words and names, as a new page load does. */
export function startViewReset(): void {
  mem.states = null;
  mem.msgs.clear();
  mem.names.clear();
  mem.whyDrawn.clear();
}

/** Starting needs both start commands; until the native side has them no button is drawn. */
export function startBuilt(): boolean {
  return !NOT_BUILT_YET.includes("start_now") && !NOT_BUILT_YET.includes("start_now_state");
}

function word(v: unknown): StartWord {
  return v === "ready" || v === "signedOut" ? v : "no";
}

/** A `start_now_state` answer; none when it is not an object. */
export function parseStartStates(answer: unknown): StartStates | null {
  if (!isPlainObject(answer)) return null;
  const list = isPlainObject(answer.accounts) ? Object.entries(answer.accounts) : [];
  const accounts: Record<string, StartWord> = Object.fromEntries(list.map(([id, w]) => [id, word(w)]));
  return {
    claudeCode: word(answer.claudeCode),
    codex: word(answer.codex),
    antigravity: word(answer.antigravity),
    accounts,
    agyConsent: answer.agyConsent === true,
  };
}

function wordIn(states: StartStates | null, x: string): StartWord {
  if (!states) return "no";
  if (isAcctTarget(x)) {
    const id = x.slice(x.indexOf("@") + 1);
    return Object.hasOwn(states.accounts, id) ? (states.accounts[id] ?? "no") : "no";
  }
  if (x === "claudeCode" || x === "codex") return states[x];
  if (isAgyTarget(x)) return states.antigravity;
  return "no";
}

/** Whether a target can be started now, as the last answer said; "no" before the first. */
export function wordOf(x: string): StartWord {
  return wordIn(mem.states, x);
}

/** Reads the start states; drops the words of targets whose state changed, and draws on a change. */
export async function refreshStartStates(ctx: StartCtx): Promise<void> {
  if (!startBuilt()) return;
  let answer: unknown;
  try {
    answer = await invoke("start_now_state");
  } catch {
    return;
  }
  const next = parseStartStates(answer);
  if (!next) return;
  const prev = mem.states;
  if (prev) {
    for (const [x, m] of mem.msgs) {
      if (m.kind === "busy") continue;
      const consent = isAgyTarget(x) && prev.agyConsent !== next.agyConsent;
      if (consent || wordIn(prev, x) !== wordIn(next, x)) mem.msgs.delete(x);
    }
  }
  mem.states = next;
  if (JSON.stringify(next) !== JSON.stringify(prev)) ctx.render();
}

const WHY_OUTCOMES = ["ok", "exit", "timeout", "notReady", "noStart"];

/** The texts of a word, in the language of the moment. */
function msgTexts(m: Msg): MsgTexts {
  const name = m.name;
  if (m.kind === "busy") {
    const short = t("startNowBusy");
    return { kind: m.kind, short, full: `${name}: ${short}`, why: "" };
  }
  if (m.kind === "out") {
    const full = t("startNowOutFull", { name });
    return { kind: m.kind, short: t("startNowOut"), full, why: full };
  }
  const r = m.result ?? { outcome: "" };
  const why = WHY_OUTCOMES.includes(r.outcome) ? whyText(r, name) : "";
  const short = t(m.kind === "ok" ? "startNowOk" : "startNowFail");
  return { kind: m.kind, short, full: `${name}: ${short}${why === "" ? "" : ` (${why})`}`, why };
}

/** The word of a target that is showing now; ended and hidden words are dropped. */
function liveMsg(x: string): MsgTexts | null {
  const m = mem.msgs.get(x);
  if (!m) return null;
  if (m.kind !== "busy" && Date.now() > m.until) {
    mem.msgs.delete(x);
    return null;
  }
  if (wordOf(x) === "signedOut" && m.kind !== "out") {
    if (m.kind !== "busy") mem.msgs.delete(x);
    return null;
  }
  return msgTexts(m);
}

/** The name a start button of a group carries. */
export function startName(g: LimitGroup): string {
  const w = g.wake ?? "";
  return w.startsWith("claudeCode") || w.startsWith("codex") ? g.tool : `${t("antigravity")}: ${g.name}`;
}

/** The start field of a target, or none when it cannot be started; remembers its name. */
export function startInfo(x: string | undefined, name: string): StartInfo | undefined {
  if (!x || !startBuilt()) return undefined;
  mem.names.set(x, name);
  const w = wordOf(x);
  if (w === "no") return undefined;
  const out = w === "signedOut";
  const info: StartInfo = { target: x, label: t(out ? "startNowOutFull" : "startNow", { name }), out };
  const m = liveMsg(x);
  if (m) {
    info.kind = m.kind;
    info.short = m.short;
    info.full = m.full;
    if (m.why !== "") info.why = m.why;
  }
  return info;
}

/** The panel's start button of a target, with the word of its last start beside it. */
export function startButton(x: string | undefined, name: string): Html {
  const info = startInfo(x, name);
  if (!info) return NOTHING;
  const { full, ...rest } = info;
  const button = startButtonHtml(rest, false);
  if (!info.kind) return button;
  return html`${button}<span class="gost ${info.kind}" data-start-msg="${info.target}" role="status" title="${full ?? ""}">${info.short ?? ""}</span>`;
}

/** Every drawing of the main view starts with no reason line drawn. */
export function startWhyReset(): void {
  mem.whyDrawn.clear();
}

/** Leading punctuation and spaces, then one letter with its combining marks. */
const FIRST_LETTER = /^[\p{P}\p{Z}]*\P{M}\p{M}*/u;

/**
 * The reason of a target's last start, once per drawing, while its word shows. The reason's
 * first letter has a span of its own, upper-case while the line starts with it (see app.css).
 */
export function startWhyLine(x: string | undefined): Html {
  if (!x || !startBuilt() || wordOf(x) === "no" || mem.whyDrawn.has(x)) return NOTHING;
  const m = liveMsg(x);
  if (!m || m.kind === "busy" || m.why === "") return NOTHING;
  mem.whyDrawn.add(x);
  const first = FIRST_LETTER.exec(m.why)?.[0] ?? "";
  return html`<div class="gowhy ${m.kind}" data-start-why="${x}"><span class="gowhyw" hidden><b>${m.short}</b>: </span><span class="gowhyf">${first}</span>${m.why.slice(first.length)}</div>`;
}

/** After drawing: a word too wide for its place is hidden and shown in its reason line instead. */
export function fitStartMsgs(root: ParentNode): void {
  for (const el of root.querySelectorAll<HTMLElement>(".gost[data-start-msg]")) {
    if (el.scrollWidth <= el.clientWidth + 1) continue;
    el.hidden = true;
    for (const line of root.querySelectorAll<HTMLElement>("[data-start-why]")) {
      if (line.dataset.startWhy === el.dataset.startMsg) line.querySelector<HTMLElement>(".gowhyw")?.removeAttribute("hidden");
    }
  }
}

/**
 * Scrolls a target's reason line (or, without one, its start button) to the middle of the
 * list, and puts the focus on the start button in the same card.
 */
export function revealStartWhy(root: ParentNode, x: string): void {
  const find = (within: ParentNode, sel: string, attr: string) =>
    [...within.querySelectorAll<HTMLElement>(sel)].find((e) => e.getAttribute(attr) === x);
  const at = find(root, "[data-start-why]", "data-start-why") ?? find(root, "button.go", "data-target");
  if (!at) return;
  at.scrollIntoView({ block: "center" });
  const card = at.closest("[data-card]");
  if (card) find(card, "button.go", "data-target")?.focus({ preventScroll: true });
}

function say(ctx: StartCtx, x: string, kind: MsgKind, result: WhyResult | null = null): void {
  const show = kind === "fail" || kind === "out" ? FAIL_SHOW_MS : SHOW_MS;
  const msg: Msg = { kind, name: mem.names.get(x) ?? x, result, until: Date.now() + show };
  mem.msgs.set(x, msg);
  ctx.render();
  if (kind === "busy") return;
  setTimeout(() => {
    if (mem.msgs.get(x) === msg && Date.now() > msg.until) ctx.render();
  }, show + EXPIRE_SLACK_MS);
}


/** A `start_now` answer as the reasons read it; anything else has an empty outcome. */
function parseAnswer(v: unknown): WhyResult {
  if (!isPlainObject(v) || typeof v.outcome !== "string") return { outcome: "" };
  return {
    outcome: v.outcome,
    reason: typeof v.reason === "string" ? v.reason : null,
    code: typeof v.code === "number" ? v.code : null,
    model: typeof v.model === "string" ? v.model : null,
  };
}

function settle(ctx: StartCtx, x: string, r: WhyResult): void {
  switch (r.outcome) {
    case "ok":
      say(ctx, x, "ok", r);
      return;
    case "signedOut":
      say(ctx, x, "out");
      return;
    case "needsConsent":
      mem.msgs.delete(x);
      ctx.consent(x);
      return;
    case "busy":
      // Already being started natively: that start's own answer tells how it went.
      mem.msgs.delete(x);
      ctx.render();
      return;
    default:
      say(ctx, x, "fail", r);
  }
}

/** Starts a target: from a start button's click, or from the meter's `start-now` event. */
export async function startNow(x: string, ctx: StartCtx): Promise<void> {
  if (!isStartTarget(x) || !startBuilt()) return;
  // One start per target at a time; a busy word ends only with the start's answer.
  if (mem.msgs.get(x)?.kind === "busy") return;
  if (wordOf(x) === "signedOut") return say(ctx, x, "out");
  if (isAgyTarget(x) && !autoStartOf(ctx.settings()).agyConsent) return ctx.consent(x);
  say(ctx, x, "busy");
  let answer: unknown;
  try {
    answer = await invoke("start_now", { target: x });
  } catch {
    say(ctx, x, "fail");
    return;
  }
  settle(ctx, x, parseAnswer(answer));
  await refreshStartStates(ctx);
}

/** "I agree, continue": stores the consent, goes back to the main view and starts the target. */
export async function consentGiven(x: string | null, ctx: StartCtx): Promise<void> {
  const s = ctx.settings();
  s.autoStart = { ...(objectOf(s, "autoStart") ?? {}), agyConsent: true };
  await ctx.save();
  ctx.consent(null);
  if (mem.states) mem.states.agyConsent = true;
  if (x !== null && isStartTarget(x)) await startNow(x, ctx);
}
