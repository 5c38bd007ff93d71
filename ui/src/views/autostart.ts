// The Auto-Starter block of the settings view: switching the daily start on, its time, the
// targets, how Antigravity is handled (a reminder, or a start after the user's consent), the
// repeat interval, and when the next start comes and how the last one went. The native side
// runs the schedule; this block writes `autoStart` and draws the last `autostart_state` answer.
// Also the reminder notice the schedule asks for at the chosen time.
import { accountLabel, multiAccount, toolOfAccount } from "../accounts";
import { invoke } from "../bridge";
import { NOT_BUILT_YET, type TargetResult } from "../commands";
import { reportFailure } from "../errorCatch";
import { html, NOTHING, type Html } from "../html";
import { dateFormat } from "../intl";
import { autoStartOf, isPlainObject, type AutoStartSettings, type Settings } from "../settings";
import { currentLocale, t } from "../strings";
import { blockHead } from "./settingsBlocks";
import { AUTO_TARGETS, isAcctTarget, isAgyTarget, isStartTarget, NAMES } from "./startButton";
import { whyText } from "./startWhy";

export const DEFAULT_TIME = "07:00";
export const DEFAULT_INTERVAL = "5:01";
/** The interval's minutes when the saved one cannot be read (the 5-hour window and a minute). */
const DEFAULT_MINUTES = 301;
/** The schedule's retry rule, as the native side runs it. */
const RETRY_MINUTES = 30;
const TRIES = 3;

/** What the block needs of the panel. */
export interface AutoCtx {
  settings(): Settings;
  /** Writes the whole settings object; resolves when written (or failed), never rejects. */
  save(): Promise<void>;
  /** Draws while the settings view is shown. */
  render(): void;
  /** The name a target's card gives it when a tool has extra accounts; empty otherwise. */
  label(x: string): string;
}

interface LastRun {
  at: number;
  results: TargetResult[];
  counted: boolean;
  retry: boolean;
}

/** The last `autostart_state` answer, as the block reads it. */
export interface AutoView {
  offers: { claudeCode: boolean; codex: boolean; antigravity: boolean; accounts: Record<string, boolean> };
  next: number | null;
  perDay: number | null;
  last: LastRun | null;
  now: number;
}

// Page memory of the block: the last answer, an interval entry that was refused, and whether
// the consent box is open.
const mem = {
  view: null as AutoView | null,
  badInterval: null as string | null,
  consentOpen: false,
};

/** Forgets the block's page memory, as a new page load does. */
export function autoViewReset(): void {
  mem.view = null;
  mem.badInterval = null;
  mem.consentOpen = false;
}

/** The block needs `autostart_state`; until the native side has it the block is not drawn. */
export function autoBuilt(): boolean {
  return !NOT_BUILT_YET.includes("autostart_state");
}

// ---- texts of times ----

/** A daily time "H:MM" or "HH:MM" from 0:00 to 23:59, blanks around it allowed. */
export function validTime(raw: string): boolean {
  return /^([01]?\d|2[0-3]):[0-5]\d$/.test(raw.trim());
}

/** An interval "H:MM" from 1:00 to 24:00 as minutes, else none. */
export function parseInterval(raw: string): number | null {
  const m = /^(\d{1,2}):([0-5]\d)$/.exec(raw.trim());
  if (!m) return null;
  const minutes = Number(m[1]) * 60 + Number(m[2]);
  return minutes >= 60 && minutes <= 1440 ? minutes : null;
}

/** Minutes as "H:MM" (301 is "5:01"). */
export function fmtInterval(minutes: number): string {
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, "0")}`;
}

/** A valid time as a time field holds it, with two hour digits. */
function fieldTime(time: string): string {
  const [h = "", m = ""] = time.trim().split(":");
  return `${h.padStart(2, "0")}:${m}`;
}

function fmt(at: number, options: Intl.DateTimeFormatOptions): string {
  try {
    return dateFormat(currentLocale(), options).format(at);
  } catch {
    return dateFormat(undefined, options).format(at);
  }
}

/** An instant's local time of day, two-digit hour and minute in the page's locale. */
function clock(at: number): string {
  return fmt(at, { hour: "2-digit", minute: "2-digit" });
}

/** A daily time as the locale writes a time of day (independent of any day's clock change). */
function clockOfTime(time: string): string {
  const [h = "7", m = "0"] = time.trim().split(":");
  return fmt(Date.UTC(2000, 0, 1, Number(h), Number(m)), { hour: "2-digit", minute: "2-digit", timeZone: "UTC" });
}

function sameLocalDay(a: number, b: number): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

// ---- the native answer ----

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function parseResult(v: unknown): TargetResult | null {
  if (!isPlainObject(v) || typeof v.target !== "string" || typeof v.outcome !== "string") return null;
  const r: TargetResult = { target: v.target, outcome: v.outcome };
  if (typeof v.code === "number" && Number.isInteger(v.code)) r.code = v.code;
  for (const k of ["reason", "model", "account"] as const) {
    const s = v[k];
    if (typeof s === "string") r[k] = s;
  }
  return r;
}

function parseLast(v: unknown): LastRun | null {
  if (!isPlainObject(v) || num(v.at) === null || !Array.isArray(v.results)) return null;
  return {
    at: num(v.at)!,
    results: v.results.map(parseResult).filter((r): r is TargetResult => r !== null),
    counted: v.counted === true,
    retry: v.retry === true,
  };
}

/** An `autostart_state` answer; none when it is not an object. */
export function parseAutoState(answer: unknown): AutoView | null {
  if (!isPlainObject(answer)) return null;
  const o = isPlainObject(answer.offers) ? answer.offers : {};
  const list = isPlainObject(o.accounts) ? Object.entries(o.accounts) : [];
  const perDay = num(answer.perDay);
  return {
    offers: {
      claudeCode: o.claudeCode === true,
      codex: o.codex === true,
      antigravity: o.antigravity === true,
      accounts: Object.fromEntries(list.map(([id, on]) => [id, on === true])),
    },
    next: num(answer.next),
    perDay: perDay !== null && Number.isInteger(perDay) && perDay >= 1 ? perDay : null,
    last: parseLast(answer.last),
    now: num(answer.now) ?? Date.now(),
  };
}

/** Reads `autostart_state` and draws; a failure changes nothing. */
export async function refresh(ctx: AutoCtx): Promise<void> {
  if (!autoBuilt()) return;
  let answer: unknown;
  try {
    answer = await invoke("autostart_state");
  } catch {
    return;
  }
  const v = parseAutoState(answer);
  if (!v) return;
  mem.view = v;
  ctx.render();
}

// ---- targets ----

/** The name a target shows: the card's label when a tool has extra accounts, else its own name. */
export function targetLabel(x: string, settings: Settings, snapshot: unknown): string {
  if (isAcctTarget(x)) {
    const id = x.slice(x.indexOf("@") + 1);
    const tool = toolOfAccount(id);
    return `${tool === "claude" ? t("claude") : "Codex"} · ${accountLabel(settings, snapshot, tool, id)}`;
  }
  if (x === "claudeCode" && multiAccount(snapshot, "claude")) return `${t("claude")} · ${accountLabel(settings, snapshot, "claude")}`;
  if (x === "codex" && multiAccount(snapshot, "codex")) return `Codex · ${accountLabel(settings, snapshot, "codex")}`;
  return "";
}

function displayName(ctx: AutoCtx, x: string): string {
  return ctx.label(x) || NAMES[x] || x;
}

function offered(v: AutoView | null, x: string): boolean {
  if (!v) return false;
  if (isAcctTarget(x)) return v.offers.accounts[x.slice(x.indexOf("@") + 1)] === true;
  if (isAgyTarget(x)) return v.offers.antigravity;
  if (x === "claudeCode" || x === "codex") return v.offers[x];
  return false;
}

/** Every target the block can list, in its order, account targets after their tool. */
function targetOrder(a: AutoStartSettings, v: AutoView | null): string[] {
  const accounts: string[] = [];
  const add = (x: string) => {
    if (isAcctTarget(x) && !accounts.includes(x)) accounts.push(x);
  };
  for (const id of Object.keys(v?.offers.accounts ?? {})) add(id.startsWith("codex-") ? `codex@${id}` : `claudeCode@${id}`);
  for (const x of a.targets) add(x);
  const of = (tool: string) => accounts.filter((x) => x.startsWith(`${tool}@`));
  return ["claudeCode", ...of("claudeCode"), "codex", ...of("codex"), "antigravityGemini", "antigravityClaude"];
}

/** The targets ticked when the Auto-Starter is switched on with none. */
function defaultTargets(v: AutoView | null): string[] {
  const tools = ["claudeCode", "codex"].filter((x) => offered(v, x));
  return tools.length > 0 ? tools : ["antigravityGemini", "antigravityClaude"].filter((x) => offered(v, x));
}

// ---- the block ----

function check(id: string, label: string, on: boolean, off: boolean, attr: Html): Html {
  return html`<div class="line"><label for="${id}">${label}</label><input type="checkbox" id="${id}"${attr}${on ? html` checked` : NOTHING}${off ? html` disabled` : NOTHING}></div>`;
}

function note(text: string, attr: Html = NOTHING): Html {
  return html`<div class="bdesc"${attr}>${text}</div>`;
}

function agyBlock(a: AutoStartSettings): Html {
  const auto = a.agyMode === "auto" && a.agyConsent;
  const chip = (mode: string, on: boolean, label: string) =>
    html`<button class="chip${on ? " on" : ""}" data-do="as-agy-mode" data-mode="${mode}" aria-pressed="${on ? "true" : "false"}">${label}</button>`;
  const chips = html`<div class="chips">${chip("remind", !auto, t("asAgyRemind"))}${chip("auto", auto, t("asAgyAuto"))}</div>`;
  let below: Html;
  if (auto) {
    below = note(t("asAgyDesc"), html` data-as-desc="antigravity"`);
  } else if (mem.consentOpen) {
    below = html`<div class="as-consent" data-as-consent><b>${t("asConsentTitle")}</b>${note(t("asAgyDesc"))}${note(t("asAgyTerms"), html` data-as-terms`)}<div class="chips"><button class="chip primary" data-do="as-consent-yes">${t("asConsentAccept")}</button><button class="chip" data-do="link" data-link="antigravity-terms">${t("asConsentTerms")}</button></div></div>`;
  } else {
    below = note(t("asRemindNote"), html` data-as-remind-note`);
  }
  return html`<div class="as-agy">${chips}${below}</div>`;
}

function repeatBlock(a: AutoStartSettings, v: AutoView | null): Html {
  const minutes = parseInterval(a.interval) ?? DEFAULT_MINUTES;
  const box = check("as-repeat", t("asRepeat"), a.repeat, false, html` data-as-repeat`);
  if (!a.repeat) return box;
  const bad = mem.badInterval;
  const field = html`<div class="line"><label for="as-int">${t("asInterval")}</label><input type="text" class="as-int" id="as-int" data-as-interval inputmode="numeric" spellcheck="false" autocomplete="off" value="${bad ?? a.interval}"></div>`;
  const invalid =
    bad !== null ? html`<div class="info warnline" data-as-invalid>${t("asInvalid", { interval: a.interval })}</div>` : NOTHING;
  const perDay = v?.perDay ?? Math.max(1, Math.floor(1440 / minutes));
  return html`${box}${field}${invalid}${note(t("asRecommended", { interval: DEFAULT_INTERVAL }))}${note(
    t("asRepeatDesc", { time: clockOfTime(a.time), interval: fmtInterval(minutes) }),
    html` data-as-repeat-desc`,
  )}${note(t("asPerDay", { count: perDay }), html` data-as-per-day`)}`;
}

function nextLine(v: AutoView): Html {
  if (v.next === null) return NOTHING;
  const time = clock(Math.max(v.next, v.now));
  const when = sameLocalDay(v.next, v.now) ? t("asToday", { time }) : t("asTomorrow", { time });
  return html`<div class="info" data-as-next>${t("asNext", { when })}</div>`;
}

function lastLine(ctx: AutoCtx, v: AutoView): Html {
  const last = v.last;
  if (!last || last.results.length === 0) return NOTHING;
  const when = fmt(last.at, { day: "numeric", month: "numeric", hour: "2-digit", minute: "2-digit" });
  const named = last.results.map((r) => ({ r, name: displayName(ctx, r.account ? `${r.target}@${r.account}` : r.target) }));
  const names = (list: typeof named) => list.map((x) => x.name);
  const failed = named.filter((x) => x.r.outcome !== "ok");
  if (failed.length === 0) {
    const reasons = named.map((x) => ({ name: x.name, why: whyText(x.r, x.name) })).filter((x) => x.why !== "");
    const extra = reasons.length > 0 ? ` (${reasons.map((x) => `${x.name}: ${x.why}`).join("; ")})` : "";
    return html`<div class="info" data-as-last="ok">${t("asLastOk", { time: when, targets: names(named).join(" + ") })}${extra}</div>`;
  }
  const first = failed[0]!;
  const reason = whyText(first.r, first.name);
  const ok = named.filter((x) => x.r.outcome === "ok");
  const sentence =
    ok.length > 0
      ? t("asPartial", { okModels: names(ok).join(", "), failedModels: names(failed).join(", "), reason })
      : t("asFailed", { models: names(failed).join(", "), reason });
  const tail = last.retry
    ? t("asRetry", { minutes: RETRY_MINUTES, times: TRIES })
    : v.next !== null
      ? t("asGiveUp", { time: clock(v.next) })
      : "";
  return html`<div class="info warnline" data-as-last="failed">${`${when}: ${sentence}${tail === "" ? "" : ` ${tail}`}`}</div>`;
}

/** The inner markup of the settings block `autostart`. */
export function autoStartBlock(ctx: AutoCtx): Html {
  if (!autoBuilt()) return NOTHING;
  const a = autoStartOf(ctx.settings());
  const v = mem.view;
  const order = targetOrder(a, v);
  const anyOffered = order.some((x) => offered(v, x));
  const head = html`${blockHead("autostart", t("sbAutoStart"), { attr: "data-as-title" })}${note(t("asTitle"))}${check(
    "as-on",
    t("asEnable"),
    a.on,
    !a.on && !anyOffered,
    html` data-as-on`,
  )}`;
  const hint =
    !v || !offered(v, "claudeCode") || !offered(v, "codex") ? note(t("asToolsHint"), html` data-as-hint`) : NOTHING;
  if (!a.on) return html`${head}${anyOffered ? NOTHING : hint}`;

  const time = html`<div class="line"><label for="as-time">${t("asTime")}</label><input type="time" class="as-time" id="as-time" data-as-time value="${fieldTime(a.time)}"></div>${note(t("asTimeDesc"))}`;
  const ticked = (x: string) => a.targets.includes(x);
  const boxes = order
    .filter((x) => offered(v, x) || ticked(x))
    .map((x) =>
      check(`as-t-${x}`, displayName(ctx, x), ticked(x), !offered(v, x) && !ticked(x), html` data-as-target="${x}"`),
    );
  const has = (tool: string) => a.targets.some((x) => x === tool || x.startsWith(`${tool}@`));
  const descs = html`${has("claudeCode") ? note(t("asClaudeCodeDesc"), html` data-as-desc="claudeCode"`) : NOTHING}${
    has("codex") ? note(t("asCodexDesc"), html` data-as-desc="codex"`) : NOTHING
  }`;
  const agyTicked = a.targets.some(isAgyTarget);
  const agy = agyTicked ? agyBlock(a) : NOTHING;
  const missing = v && !v.offers.antigravity && !agyTicked ? note(t("asAgyMissing"), html` data-as-agy-missing`) : NOTHING;
  const lines = v ? html`${nextLine(v)}${lastLine(ctx, v)}` : NOTHING;
  return html`${head}${time}<div class="as-targets">${boxes}</div>${descs}${agy}${hint}${missing}${repeatBlock(a, v)}${lines}`;
}

// ---- input ----

/** Stores the normalised settings with the change, then reads the schedule's state again. */
async function write(ctx: AutoCtx, patch: Partial<AutoStartSettings>): Promise<void> {
  const a = { ...autoStartOf(ctx.settings()), ...patch };
  ctx.settings().autoStart = {
    on: a.on,
    time: a.time,
    repeat: a.repeat,
    interval: a.interval,
    targets: a.targets,
    agyMode: a.agyMode,
    agyConsent: a.agyConsent,
  };
  ctx.render();
  await ctx.save();
  await refresh(ctx);
}

/** Handles a click on one of the block's buttons; answers whether it was one. */
export function autoStartClick(b: HTMLElement, ctx: AutoCtx): boolean {
  switch (b.dataset.do) {
    case "as-agy-mode":
      if (b.dataset.mode === "auto") {
        if (autoStartOf(ctx.settings()).agyConsent) {
          void write(ctx, { agyMode: "auto" });
        } else {
          // Nothing is stored until the user agrees in the box.
          mem.consentOpen = true;
          ctx.render();
        }
      } else if (b.dataset.mode === "remind") {
        // Choosing to be reminded withdraws the consent.
        mem.consentOpen = false;
        void write(ctx, { agyMode: "remind", agyConsent: false });
      }
      return true;
    case "as-consent-yes":
      mem.consentOpen = false;
      void write(ctx, { agyMode: "auto", agyConsent: true });
      return true;
    default:
      return false;
  }
}

/** A time the check refuses is put back in the field and not written. */
function takeTime(el: HTMLInputElement, ctx: AutoCtx): void {
  if (validTime(el.value)) void write(ctx, { time: el.value.trim() });
  else el.value = fieldTime(autoStartOf(ctx.settings()).time);
}

/**
 * A time field reports a change at every key while the user types (and is empty between the
 * keys); drawing the block then would take the field away from under the typing. So while the
 * field has the focus, the time is taken when the user leaves it or presses Enter.
 */
function timeChange(el: HTMLInputElement, ctx: AutoCtx): void {
  if (el.dataset.asEditing === "1") return;
  if (el !== document.activeElement) return takeTime(el, ctx);
  el.dataset.asEditing = "1";
  const done = () => {
    el.removeEventListener("blur", done);
    el.removeEventListener("keydown", onKey);
    delete el.dataset.asEditing;
    takeTime(el, ctx);
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Enter") done();
  };
  el.addEventListener("blur", done);
  el.addEventListener("keydown", onKey);
}

/** Handles the change of one of the block's inputs; answers whether it was one. */
export function autoStartChange(el: Element, ctx: AutoCtx): boolean {
  if (!(el instanceof HTMLInputElement)) return false;
  const a = autoStartOf(ctx.settings());
  if (el.hasAttribute("data-as-on")) {
    const patch: Partial<AutoStartSettings> = { on: el.checked };
    if (el.checked && a.targets.length === 0) patch.targets = defaultTargets(mem.view);
    void write(ctx, patch);
    return true;
  }
  if (el.hasAttribute("data-as-time")) {
    timeChange(el, ctx);
    return true;
  }
  if (el.hasAttribute("data-as-repeat")) {
    mem.badInterval = null;
    void write(ctx, { repeat: el.checked });
    return true;
  }
  if (el.hasAttribute("data-as-interval")) {
    const minutes = parseInterval(el.value);
    if (minutes === null) {
      mem.badInterval = el.value;
      ctx.render();
    } else {
      mem.badInterval = null;
      void write(ctx, { interval: fmtInterval(minutes) });
    }
    return true;
  }
  const x = el.dataset.asTarget;
  if (x === undefined) return false;
  if (!isStartTarget(x)) return true;
  const ticked = a.targets.filter((y) => y !== x);
  if (el.checked) ticked.push(x);
  if (ticked.length === 0) {
    // The last target stays ticked.
    el.checked = true;
    return true;
  }
  const plain: string[] = AUTO_TARGETS.filter((p) => ticked.includes(p));
  void write(ctx, { targets: [...plain, ...ticked.filter(isAcctTarget)] });
  return true;
}

// ---- the reminder ----

/** The notice the schedule asks for at the chosen time when Antigravity is only reminded of. */
export function remindNotice(payload: unknown, settings: Settings): void {
  const told = isPlainObject(payload) && typeof payload.time === "string" ? payload.time.trim() : "";
  const time = validTime(told) ? told : autoStartOf(settings).time;
  invoke("notify", { title: t("asReminderTitle", { time }), body: t("asReminderBody") }).catch(reportFailure);
}
