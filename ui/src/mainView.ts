// The main view: one card per assistant, extra account and host source, each with its limit
// groups as rows of cells, and the lines that explain a missing, signed-out, stale or failing
// source. Built as one HTML text from the last snapshot and the settings.
import { accountLabel, emailOf, extraAccounts, keyOfTool, type Tool } from "./accounts";
import { count, hostCardOf, hostView, money } from "./providers/cards";
import { activeSources, sourceOf, toolKeyOf, needsSetup, type Source } from "./providers/registry";
import { mainShows, offButFound, type ViewsById } from "./providers/settings";
import {
  claudeSignedOut,
  grokKind,
  groupLeft,
  groupOld,
  type LimitCell,
  type LimitGroup,
} from "./groups";
import {
  clock2,
  clockOrDay,
  fmtRemaining,
  fullKind,
  kindLabel,
  pctText,
  resetText,
  shownPct,
  showsUsed,
  stale,
} from "./display";
import { errorText, grokErrorText, hostErrorText } from "./errorTexts";
import { paceRgb } from "./colors";
import type { HistoryStore } from "./history";
import { cellPace, counts, forecastLine, history24, history7days, markPos } from "./pace";
import { html, NOTHING, type Html } from "./html";
import { alsoLine, openChip, setUpChip, type SourcesCtx } from "./views/sources";
import { codexName, isPlainObject, shows, textList, type Settings } from "./settings";
import { currentLocale, t, type TextKey } from "./strings";
import { startName } from "./views/startNow";

type Obj = Record<string, unknown>;

/** Everything the main view is drawn from. */
export interface MainCtx {
  settings: Settings;
  snapshot: Obj | null;
  now: number;
  /** The visible groups of the snapshot. */
  groups: LimitGroup[];
  views: ViewsById;
  /** The Sources module's context, for its set-up pieces. */
  sources: SourcesCtx;
  opened: ReadonlySet<string>;
  signInOpened: boolean;
  refreshing: boolean;
  /** The usage history; a tool with points in it counts as used. */
  history: HistoryStore;
  /**
   * While the history loads (and `history` is empty), the cells it has shown points of so far:
   * what tells which tools were used, before the rest of it.
   */
  historyIds?: readonly string[];
  update: { text: string; newer: boolean; installing: boolean; store: boolean };
  mac: boolean;
  /** The start buttons and their reason lines; without it no group can be started. */
  start?: StartDraw;
  /** Notices about the settings file, at the top of the list. */
  notices?: Html;
}

/** Draws a start target's button (with its name) and the reason line of its last start. */
export interface StartDraw {
  button(x: string, name: string): Html;
  why(x: string): Html;
}

export interface Card {
  key: string;
  markup: Html;
}

const MISSING: Record<string, TextKey> = {
  c: "panelClMissing",
  x: "panelCxMissing",
  a: "panelAgMissing",
  g: "panelGkMissing",
};

function num(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function has(e: unknown, ...parts: string[]): boolean {
  if (typeof e !== "string") return false;
  const s = e.toLowerCase();
  return parts.some((p) => s.includes(p));
}

function ageText(seconds: number): string {
  return fmtRemaining(seconds * 1000);
}

// ---- cells and groups ----

/** From this pace on, the bar's track takes the pace colour too. */
export const HOT = 0.5;

const MARK_MIN = 0.7;
const MARK_MAX = 98.5;

function translucent(rgb: string, alpha: number): string {
  return rgb.replace("rgb(", "rgba(").replace(")", `,${alpha})`);
}

/** One cell; the cells of an old group keep the plain grey track whatever their pace. */
export function cellHtml(cell: LimitCell, ctx: MainCtx, old = false): Html {
  const title = fullKind(cell.kind);
  if (cell.pending) {
    return html`<div class="cell" title="${title}"><div class="l"><span>${kindLabel(cell.kind)}</span></div><div class="bar"></div><div class="info" data-pct data-pending>${t("renewedWaiting")}</div></div>`;
  }
  const width = shownPct(ctx.settings, cell.left, cell.id);
  const pace = cellPace(cell, ctx.now);
  const colour = paceRgb(pace);
  const track = pace >= HOT && !old ? html` style="background:${translucent(colour, 0.3)}"` : NOTHING;
  const at = markPos(cell, ctx.settings, ctx.now);
  const tick = showsUsed(ctx.settings, cell.id) ? t("timeTickUsed") : t("timeTick");
  const mark =
    at === null
      ? NOTHING
      : html`<span class="mark" data-mark style="left:${Math.min(MARK_MAX, Math.max(MARK_MIN, at))}%" title="${tick}"></span>`;
  const reset =
    cell.resetsAt !== undefined && counts(cell, ctx.now)
      ? html`<div class="rt" data-reset>${resetText(ctx.settings, cell.resetsAt, ctx.now)}</div>`
      : NOTHING;
  return html`<div class="cell" title="${title}"><div class="l"><span>${kindLabel(cell.kind)}</span><b data-pct>${pctText(ctx.settings, cell.left, cell.id)}</b></div><div class="bar"${track}><i style="width:${width}%;background:${colour}"></i>${mark}</div>${reset}</div>`;
}

function detailHtml(cell: LimitCell, ctx: MainCtx): Html {
  const at = cell.resetsAt;
  const when =
    at !== undefined && counts(cell, ctx.now)
      ? `: ${t("resetsIn", { time: fmtRemaining(at - ctx.now), clock: clockOrDay(at, ctx.now) })}`
      : "";
  return html`<div class="detail" data-detail>${fullKind(cell.kind)}${when}</div>${history24(cell.id, ctx.history, ctx.settings, ctx.now)}${history7days(cell.id, ctx.history, ctx.settings, ctx.now)}`;
}

export function groupHtml(g: LimitGroup, ctx: MainCtx): Html {
  const old = groupOld(g, ctx.snapshot);
  const start = ctx.start && g.wake ? { go: ctx.start.button(g.wake, startName(g)), why: ctx.start.why(g.wake) } : null;
  const name = g.name
    ? html`<div class="gname"><b>${g.name}</b>${start?.go}<button class="x" data-hide="${g.id}" title="${t("hide")}" aria-label="${t("hide")}">✕</button></div>${start?.why}`
    : NOTHING;
  const cells = g.cells.map((c) => cellHtml(c, ctx, old));
  const warn = g.warn.map((w) => html`<div class="info warnline" data-blocked>${w}</div>`);
  const forecast = forecastLine(g, ctx.snapshot, ctx.history, ctx.now);
  const detail = ctx.opened.has(g.id) ? g.cells.map((c) => detailHtml(c, ctx)) : NOTHING;
  return html`<div class="grp${old ? " old" : ""}" data-open="${g.id}">${name}<div class="cells${g.cells.length < 2 ? " one" : ""}">${cells}</div>${warn}${forecast}${detail}</div>`;
}

// ---- card parts ----

export function modeSwitch(key: string, ctx: MainCtx): Html {
  const used = showsUsed(ctx.settings, key);
  const seg = (on: boolean, label: string, value: string) =>
    html`<button class="m${on ? " on" : ""}" aria-pressed="${on ? "true" : "false"}" data-do="mode" data-tool="${key}" data-used="${value}">${label}</button>`;
  return html`<span class="mode" role="group" aria-label="${t("modeAria")}" data-mode="${key}">${seg(!used, t("modeLeft"), "0")}${seg(used, t("modeUsed"), "1")}</span>`;
}

/** A plan label; one too long for its head ends in an ellipsis and shows whole in its tooltip. */
function planText(plan: unknown): Html {
  if (typeof plan !== "string" || plan === "") return NOTHING;
  const text = t("plan", { plan });
  return html`<small title="${text}">${text}</small>`;
}

/**
 * A card head's name with its start button. The name gives way to the button and the head's
 * right side: it ends in an ellipsis, with the whole name in its tooltip.
 */
export function headName(title: string, go: Html = NOTHING): Html {
  return html`<span class="hn"><span class="hname" title="${title}">${title}</span>${go}</span>`;
}

/**
 * The start button of a card's head, for its group without a name, and that start's reason
 * line, which goes at the top of the card.
 */
export function headStart(groups: LimitGroup[], ctx: MainCtx): { go: Html; why: Html } {
  const g = groups.find((x) => !x.name && x.wake);
  if (!ctx.start || !g?.wake) return { go: NOTHING, why: NOTHING };
  return { go: ctx.start.button(g.wake, startName(g)), why: ctx.start.why(g.wake) };
}

export function headRight(key: string, hasGroups: boolean, extra: Html, ctx: MainCtx): Html {
  if (!hasGroups && extra === NOTHING) return NOTHING;
  return html`<span class="hr">${extra}${hasGroups ? modeSwitch(key, ctx) : NOTHING}</span>`;
}

export function acctLine(label: string, email: string | undefined, plan: unknown): Html {
  const planT = typeof plan === "string" && plan !== "" ? t("plan", { plan }) : "";
  const text = planT ? `${label} · ${planT}` : label;
  const tip = email && email !== label ? (planT ? `${email} · ${planT}` : email) : text;
  return html`<div class="acctline" data-acct-line title="${tip}">${text}</div>`;
}

function note(text: string, marker = NOTHING): Html {
  return html`<div class="note"${marker}>${text}</div>`;
}

function info(text: string, marker = NOTHING): Html {
  return html`<div class="info"${marker}>${text}</div>`;
}

const attr = (name: string, value?: string): Html =>
  value === undefined ? html` ${name}` : html` ${name}="${value}"`;

export function signInBlock(e: unknown, ctx: MainCtx, setUp = false): Html {
  if (!has(e, "not signed in")) return NOTHING;
  return html`${note(t("claudeAppNote"), attr("data-claude-app-note"))}<div class="chips"><button class="chip" data-do="claude-login">${t("claudeSignInBtn")}</button>${setUp ? setUpChip("c") : NOTHING}</div>${
    ctx.signInOpened ? info(t("claudeSignInOpened"), attr("data-signin-note")) : NOTHING
  }`;
}

/** The set-up chip of a source that is signed out, closed or not found. */
export function setUpRow(key: string, ctx: MainCtx): Html {
  const state = ctx.views.get(key)?.state;
  if (state !== "auth_needed" && state !== "not_running" && state !== "not_detected") return NOTHING;
  return html`<div class="chips" data-setup-row>${setUpChip(key)}</div>`;
}

function groupsHtml(groups: LimitGroup[], ctx: MainCtx): Html[] {
  return groups.map((g) => groupHtml(g, ctx));
}

/** The note of a source whose last token scan read one of its logs only in part. */
function tokensCutNote(key: string, ctx: MainCtx): Html {
  const src = sourceOf(key);
  const card = src ? hostCardOf(ctx.snapshot, src) : undefined;
  return card?.tokensCut === true ? info(t("tokensCut"), attr("data-tokens-cut")) : NOTHING;
}

function sectionOf(key: string, head: Html, body: Html, ctx: MainCtx, marker = NOTHING): Card {
  const keys = ctx.mac ? "⌥↑ ⌥↓" : "Alt+↑ Alt+↓";
  return {
    key,
    markup: html`<section class="tool" data-card="${key}"${marker}><h2 data-card-head tabindex="0" aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown" title="${t("cardMoveHint", { keys })}">${head}</h2>${body}${tokensCutNote(key, ctx)}</section>`,
  };
}

// ---- the cards ----

function manusCard(ctx: MainCtx, groups: LimitGroup[]): Card | null {
  const s = ctx.snapshot;
  if (!s || !mainShows(ctx.views, "m")) return null;
  const data = isPlainObject(s.manus) ? s.manus : null;
  const error = typeof s.manusError === "string" && s.manusError !== "" ? s.manusError : null;
  if (!data && !error) return null;
  let credits: Html = NOTHING;
  if (data && num(data.total_credits)) {
    const total = data.total_credits;
    const daily = data.refresh_credits;
    const n = num(daily) && daily <= total ? total - daily : total;
    credits = info(t("manusCredits", { n: count(n, currentLocale()) }), attr("data-manus-credits"));
  }
  const err = error
    ? html`${note(errorText(error), attr("data-manus-error"))}${groups.length === 0 ? setUpRow("m", ctx) : NOTHING}`
    : NOTHING;
  const head = html`${headName("Manus")}${headRight("m", groups.length > 0, NOTHING, ctx)}`;
  return sectionOf("m", head, html`${groupsHtml(groups, ctx)}${credits}${err}`, ctx);
}

function antigravityCard(ctx: MainCtx, groups: LimitGroup[]): Card | null {
  const s = ctx.snapshot;
  if (!mainShows(ctx.views, "a")) return null;
  const hasData = s !== null && isPlainObject(s.antigravity);
  const error = s?.antigravityError;
  if (!(groups.length > 0 || !hasData)) return null;
  if (groups.length === 0 && has(error, "not installed")) return null;
  const start = headStart(groups, ctx);
  const head = html`${headName(t("antigravity"), start.go)}${headRight("a", groups.length > 0, NOTHING, ctx)}`;
  let body: Html;
  if (groups.length > 0) {
    const age = s?.antigravityAge;
    body = html`${groupsHtml(groups, ctx)}${
      num(age) ? info(t("agClosed", { age: ageText(age) }), attr("data-stale")) : NOTHING
    }`;
  } else {
    const open = openChip(ctx.sources, "a", setUpChip("a"));
    body = html`${note(errorText(error))}${open === NOTHING ? setUpRow("a", ctx) : open}`;
  }
  return sectionOf("a", head, html`${start.why}${body}`, ctx);
}

function codexPlan(data: unknown): unknown {
  const rl = isPlainObject(data) ? data.rateLimits : undefined;
  return isPlainObject(rl) ? rl.planType : undefined;
}

function codexCard(ctx: MainCtx, groups: LimitGroup[]): Card | null {
  const s = ctx.snapshot;
  if (!mainShows(ctx.views, "x")) return null;
  const data = s && isPlainObject(s.codex) ? s.codex : null;
  const error = s?.codexError;
  if (!(groups.length > 0 || !data)) return null;
  if (groups.length === 0 && has(error, "not installed")) return null;
  const extras = extraAccounts(s, "codex").length > 0;
  const plan = codexPlan(data);
  const start = headStart(groups, ctx);
  const head = html`${headName(t("codex"), start.go)}${headRight("x", groups.length > 0, extras ? NOTHING : planText(plan), ctx)}`;
  const line = extras
    ? acctLine(accountLabel(ctx.settings, s, "codex"), emailOf(s, "codex"), plan)
    : NOTHING;
  let body: Html;
  if (groups.length > 0) {
    const age = s?.codexAge;
    body = html`${groupsHtml(groups, ctx)}${
      stale(age)
        ? info(t("cxStale", { tool: codexName(ctx.settings), age: ageText(age as number) }), attr("data-stale", "codex"))
        : NOTHING
    }`;
  } else {
    body = html`${note(errorText(error))}${setUpRow("x", ctx)}`;
  }
  const credits = isPlainObject(data) ? data.rateLimitResetCredits : undefined;
  const available = isPlainObject(credits) ? credits.availableCount : undefined;
  const resets = num(available) && available > 0 ? info(t("resets", { n: available })) : NOTHING;
  return sectionOf("x", head, html`${start.why}${line}${body}${resets}`, ctx);
}

function claudeCard(ctx: MainCtx, groups: LimitGroup[]): Card | null {
  const s = ctx.snapshot;
  if (!mainShows(ctx.views, "c")) return null;
  const error = s?.claudeError;
  if (groups.length === 0 && has(error, "not installed")) return null;
  const extras = extraAccounts(s, "claude").length > 0;
  const start = headStart(groups, ctx);
  const head = html`${headName(t("claude"), start.go)}${headRight("c", groups.length > 0, NOTHING, ctx)}`;
  const line = extras
    ? acctLine(accountLabel(ctx.settings, s, "claude"), emailOf(s, "claude"), undefined)
    : NOTHING;
  let body: Html;
  const claude = s && isPlainObject(s.claude) ? s.claude : null;
  const age = claude && num(claude.ageSeconds) ? claude.ageSeconds : 0;
  if (groups.length > 0) {
    if (claudeSignedOut(s)) {
      body = html`${groupsHtml(groups, ctx)}${info(t("agoSignedOut", { age: ageText(age) }), attr("data-claude-out"))}${signInBlock("not signed in", ctx)}`;
    } else {
      body = html`${groupsHtml(groups, ctx)}${age > 1800 ? info(t("ago", { age: ageText(age) })) : NOTHING}`;
    }
  } else {
    const signIn = signInBlock(error, ctx, true);
    body = html`${note(errorText(error))}${signIn === NOTHING ? setUpRow("c", ctx) : signIn}`;
  }
  return sectionOf("c", head, html`${start.why}${line}${body}`, ctx);
}

function accountSignedOut(tool: Tool, e: unknown): boolean {
  if (tool === "claude") return has(e, "not signed in");
  return has(e, "authentication required", "not logged in", "log in required", "login required", "not signed in");
}

export function accountCards(ctx: MainCtx, tool: Tool, groups: LimitGroup[]): Card[] {
  const s = ctx.snapshot;
  const key = keyOfTool(tool);
  return extraAccounts(s, tool).map((a) => {
    const id = a.id as string;
    const mine = groups.filter((g) => g.acct === id);
    const out = accountSignedOut(tool, a.error);
    const age = num(a.ageS) ? a.ageS : 0;
    const start = headStart(mine, ctx);
    const head = html`${headName(tool === "claude" ? t("claude") : t("codex"), start.go)}${headRight(key, mine.length > 0, NOTHING, ctx)}`;
    const plan = tool === "codex" ? codexPlan(a.data) : undefined;
    const line = acctLine(accountLabel(ctx.settings, s, tool, id), emailOf(s, tool, id), plan);
    let body: Html;
    if (mine.length > 0 && out) {
      body = html`${groupsHtml(mine, ctx)}${info(t("agoSignedOut", { age: ageText(age) }), attr("data-acct-out"))}`;
    } else if (mine.length > 0 && (tool === "claude" ? age > 1800 : stale(age))) {
      body = html`${groupsHtml(mine, ctx)}${info(t("ago", { age: ageText(age) }), attr("data-acct-age"))}`;
    } else if (mine.length > 0) {
      body = html`${groupsHtml(mine, ctx)}`;
    } else {
      const text = isPlainObject(a.data)
        ? t("ago", { age: ageText(age) })
        : typeof a.error === "string" && a.error !== ""
          ? errorText(a.error)
          : t("acctWaiting");
      body = note(text, attr("data-acct-error"));
    }
    return sectionOf(`${key}@${id}`, head, html`${start.why}${line}${body}`, ctx, attr("data-acct-card", id));
  });
}

function grokCard(ctx: MainCtx, groups: LimitGroup[]): Card | null {
  const s = ctx.snapshot;
  if (!s || !mainShows(ctx.views, "g") || !shows(ctx.settings, "g")) return null;
  const data = isPlainObject(s.grok) ? s.grok : null;
  const error = typeof s.grokError === "string" && s.grokError !== "" ? s.grokError : null;
  if (!data && !(error && !has(error, "not installed"))) return null;
  const tier = data?.tier;
  const head = html`${headName("Grok")}${headRight("g", groups.length > 0, typeof tier === "string" && tier !== "" ? planText(tier) : NOTHING, ctx)}`;
  const parts: Html[] = [];
  if (data) {
    if (groups.length > 0) {
      parts.push(...groupsHtml(groups, ctx));
    } else {
      const free = typeof tier === "string" && tier.toLowerCase() === "free";
      parts.push(note(t(free ? "grokFreeNoPct" : "grokNoPct"), attr("data-grok-nopct")));
      if (num(data.periodEnd)) {
        const end = data.periodEnd * 1000;
        const text =
          end > ctx.now
            ? `${fullKind(grokKind(data))}: ${t("resetsIn", { time: fmtRemaining(end - ctx.now), clock: clockOrDay(end, ctx.now) })}`
            : t("renewedWaiting");
        parts.push(info(text, attr("data-grok-reset")));
      }
    }
    if (num(data.ageSeconds) && data.ageSeconds > 1800) {
      parts.push(info(t("ago", { age: ageText(data.ageSeconds) }), attr("data-grok-age")));
      if (error) parts.push(note(grokErrorText(error), attr("data-grok-error")));
    }
  } else {
    parts.push(note(grokErrorText(error)), setUpRow("g", ctx));
  }
  return sectionOf("g", head, html`${parts}`, ctx, attr("data-grok"));
}

function hostCard(ctx: MainCtx, src: Source, groups: LimitGroup[]): Card | null {
  if (!mainShows(ctx.views, src.id) || !shows(ctx.settings, src.id)) return null;
  const view = hostView(ctx.snapshot, src.id);
  const head = html`${headName(src.label())}${headRight(src.id, groups.length > 0, view ? planText(view.plan) : NOTHING, ctx)}`;
  const parts: Html[] = groupsHtml(groups, ctx);
  if (view) {
    const locale = currentLocale();
    for (const line of view.lines) {
      const vars = line.currency
        ? { amount: money(line.amount, line.currency, locale) }
        : { n: count(line.amount, locale) };
      parts.push(info(t(line.key, vars), attr("data-src-line", line.kind)));
    }
    if (view.depleted) parts.push(html`<div class="info warnline" data-src-depleted>${t("srcEmpty")}</div>`);
    if (view.empty) parts.push(note(t("srcNoNumbers"), attr("data-src-empty")));
    if (view.hasReading && view.ageS !== null && view.ageS > 1800) {
      parts.push(info(t("ago", { age: ageText(view.ageS) }), attr("data-src-age")));
    }
  }
  const state = view?.state;
  if (view && state === "managed_by_org") {
    parts.push(note(t(src.org?.note ?? "srcOrgNote"), attr("data-src-org")));
  } else if (view && view.error) {
    parts.push(note(hostErrorText(view.error, src), attr("data-src-error")));
    if (has(view.error, "app sign-in expired")) {
      parts.push(
        html`<div class="chips"><button class="chip" data-do="settings" data-src-open-guides="${src.id}" data-src-again>${t("srcGhAppAgainBtn")}</button></div>`,
      );
    }
  } else if (!view || !view.hasReading) {
    const unset = state === "not_detected" || state === "detected_not_configured";
    const key: TextKey = unset ? (needsSetup(src) ? "srcNeedsKey" : "srcWaiting") : "checking";
    parts.push(note(t(key)));
  }
  return sectionOf(src.id, head, html`${parts}`, ctx, attr("data-host-src", src.id));
}

// ---- missing tools ----

export function toolUsed(key: string, ctx: MainCtx): boolean {
  const providers = ctx.settings.providers;
  const src = sourceOf(key);
  if (src && isPlainObject(providers) && providers[src.name] === "show") return true;
  if ((ctx.historyIds ?? ctx.history.ids()).some((id) => toolKeyOf(id) === key)) return true;
  const ids = [...textList(ctx.settings, "bar"), ...textList(ctx.settings, "stripBar")];
  if (ids.some((id) => toolKeyOf(id) === key)) return true;
  return textList(ctx.settings, "cardOrder").includes(key);
}

export function toolMissing(key: string, ctx: MainCtx, groups: LimitGroup[]): boolean {
  const s = ctx.snapshot;
  if (!s || s.demo === true || groups.length > 0 || !MISSING[key]) return false;
  if (!shows(ctx.settings, key)) return false;
  return ctx.views.get(key)?.state === "not_detected" && toolUsed(key, ctx);
}

export function missingSection(key: string, title: string, ctx: MainCtx): Card {
  const body = html`<div class="note" data-missing-line>${t(MISSING[key] ?? "notInstalled")}</div><div class="chips">${setUpChip(key)}</div>`;
  return sectionOf(key, headName(title), body, ctx, attr("data-src-missing", key));
}

// ---- use now ----

export function useNowLine(ctx: MainCtx): Html {
  const s = ctx.snapshot;
  const groups = ctx.groups;
  const candidates: { name: string; groups: LimitGroup[] }[] = [];
  const plainName = (key: string) =>
    key === "a" ? t("antigravity") : key === "x" ? codexName(ctx.settings) : key === "c" ? t("claude") : "Grok";
  for (const key of ["a", "x", "c", "g"]) {
    const mine = groups.filter((g) => g.toolKey === key && !g.acct);
    const first = mine[0];
    const name = (key === "c" || key === "x") && first ? first.tool : plainName(key);
    const usable = mine.filter((g) => {
      if (key === "a" && num(s?.antigravityAge)) return false;
      if (key === "x" && stale(s?.codexAge)) return false;
      return !groupOld(g, s);
    });
    candidates.push({ name, groups: usable });
  }
  const accounts: string[] = [];
  for (const g of groups) if (g.acct && !accounts.includes(g.acct)) accounts.push(g.acct);
  for (const id of accounts) {
    const mine = groups.filter((g) => g.acct === id);
    const entry = Array.isArray(s?.accounts)
      ? (s.accounts as unknown[]).find((a) => isPlainObject(a) && a.id === id)
      : undefined;
    const age = isPlainObject(entry) ? entry.ageS : undefined;
    const usable = mine.filter((g) => !(g.toolKey === "x" && stale(age)) && !groupOld(g, s));
    candidates.push({ name: mine[0]?.tool ?? id, groups: usable });
  }
  let best: { name: string; level: number } | null = null;
  let n = 0;
  for (const c of candidates) {
    if (c.groups.length === 0) continue;
    const unnamed = c.groups.filter((g) => !g.name);
    const level = Math.max(...(unnamed.length > 0 ? unnamed : c.groups).map(groupLeft));
    n += 1;
    if (!best || level > best.level) best = { name: c.name, level };
  }
  if (n < 2 || !best) return NOTHING;
  return html`<div class="usenow" data-usenow>${t("useNow", { tool: best.name, pct: best.level })}</div>`;
}

// ---- update line, card order, the view ----

export function updateLine(ctx: MainCtx): Html {
  const u = ctx.update;
  if (u.store || (!u.newer && !u.installing)) return NOTHING;
  return html`<div class="updline" data-update-main>${u.text}${
    u.newer ? html` <button class="link" data-do="install-update">${t("updateNow")}</button>` : NOTHING
  }</div>`;
}

/** Saved cards first in their saved order, new cards after them in the natural order. */
export function cardRank(keys: string[], cardOrder: string[]): string[] {
  const rank = (k: string, i: number) => {
    const saved = cardOrder.indexOf(k);
    return saved >= 0 ? saved : cardOrder.length + i;
  };
  return keys
    .map((k, i) => ({ k, r: rank(k, i) }))
    .sort((a, b) => a.r - b.r)
    .map((x) => x.k);
}

export function orderedCards(cards: (Card | null)[], settings: Settings): Card[] {
  const present = cards.filter((c): c is Card => c !== null);
  const order = cardRank(
    present.map((c) => c.key),
    textList(settings, "cardOrder"),
  );
  return order.map((k) => present.find((c) => c.key === k)!);
}

/** The cards in their natural order, before the user's order is applied. */
export function mainCards(ctx: MainCtx): { cards: Card[]; none: boolean } {
  const byKey = (key: string) => ctx.groups.filter((g) => g.toolKey === key && !g.acct);
  const list: (Card | null)[] = [];
  const missing = (key: string, card: Card | null, title: string): Card | null =>
    card ?? (toolMissing(key, ctx, byKey(key)) ? missingSection(key, title, ctx) : null);
  list.push(manusCard(ctx, byKey("m")));
  list.push(missing("a", antigravityCard(ctx, byKey("a")), t("antigravity")));
  const x = codexCard(ctx, byKey("x"));
  list.push(missing("x", x, t("codex")));
  if (x) list.push(...accountCards(ctx, "codex", ctx.groups.filter((g) => g.toolKey === "x")));
  list.push(missing("c", claudeCard(ctx, byKey("c")), t("claude")));
  if (mainShows(ctx.views, "c")) {
    list.push(...accountCards(ctx, "claude", ctx.groups.filter((g) => g.toolKey === "c")));
  }
  list.push(missing("g", grokCard(ctx, byKey("g")), "Grok"));
  for (const src of activeSources()) {
    if (!src.legacy) list.push(hostCard(ctx, src, byKey(src.id)));
  }
  const cards = orderedCards(list, ctx.settings);
  return { cards, none: ctx.snapshot !== null && cards.length === 0 };
}

/** The scroll area's content and the footer of the main view, after the drag bar. */
export function mainBody(ctx: MainCtx): Html {
  const s = ctx.snapshot;
  const { cards, none } = mainCards(ctx);
  const demo = s?.demo === true ? html`<div class="usenow" data-demo-banner>${t("demoBanner")}</div>` : NOTHING;
  let noneCard: Html = NOTHING;
  if (none) {
    noneCard = offButFound(ctx.views)
      ? html`<section class="tool"><div class="note" data-all-off>${t("allSourcesOff")}</div><div class="chips"><button class="chip" data-do="settings" data-src-open-guides="">${t("settings")}</button></div></section>`
      : html`<section class="tool"><div class="note" data-no-tools>${t("noToolsFound")}</div></section>`;
  }
  const updated = s && num(s.at) ? html`<span class="sub">${t("updated", { clock: clock2(s.at) })}</span>` : html`<span class="sub"></span>`;
  const busy = ctx.refreshing ? html` disabled aria-busy="true"` : NOTHING;
  const also = s ? alsoLine(ctx.sources) : NOTHING;
  return html`<div class="scroll">${ctx.notices ?? NOTHING}${demo}${useNowLine(ctx)}${noneCard}${cards.map((c) => c.markup)}${also}</div>${updateLine(ctx)}<footer>${updated}<button class="iconb" data-do="history">${t("historyTitle")}</button><button class="iconb" data-do="refresh"${busy}>${t("refresh")}</button><button class="iconb" data-do="settings">${t("settings")}</button></footer>`;
}
