// Snapshot to limit groups: every view, alert, history point and tray item is drawn from the
// list that `allGroups` builds afresh from each snapshot.
import { accountLabel, accountShort, extraAccounts, type Tool } from "./accounts";
import { parseDate } from "./dates";
import { hostView } from "./providers/cards";
import { activeSources, sourceOf } from "./providers/registry";
import { byteOrder, IdTaker, numberText } from "./quota/ids";
import { processQuotaSummaryGroups, readRemainingFraction } from "./quota/summary";
import { codexName, isPlainObject, shows, textList, type Settings } from "./settings";
import { t } from "./strings";

type Obj = Record<string, unknown>;

export interface LimitCell {
  id: string;
  kind: string;
  left: number;
  resetsAt?: number;
  /** The reset time has passed and no newer reading has come: no level, no alert. */
  pending?: boolean;
  passed?: number;
}

export interface LimitGroup {
  id: string;
  tool: string;
  toolKey: string;
  name: string;
  short: string;
  cells: LimitCell[];
  warn: string[];
  wake?: string;
  acct?: string;
}

/** What the builders read besides the snapshot. */
export interface GroupCtx {
  settings: Settings;
  now: number;
}

export const OLD_AGE_S: Record<string, number> = { c: 2700, g: 1800 };
export const STALE_S = 600;

function num(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** n plus a hair, rounded down, held within 0 to 100 (so 28.999999999999996 gives 29). */
export function clamp(n: number): number {
  if (!Number.isFinite(n)) return n > 0 ? 100 : 0;
  return Math.min(100, Math.max(0, Math.floor(n + 1e-9)));
}

/** The kind of a window of a known length in minutes. */
export function minsToKind(mins: number): string {
  if (mins === 300) return "5h";
  if (mins === 10080) return "w";
  return numberText(mins);
}

/** A window's length when it is one: a number of minutes above 0. */
function windowMins(v: unknown): number | undefined {
  return num(v) && v > 0 ? v : undefined;
}

/**
 * A cell with its reset time. A reset time that has passed (at or before now) makes the cell
 * pending: the tool's figure belongs to the window that ended, and the native side has
 * dropped that window.
 */
function cellWithReset(id: string, kind: string, left: number, reset: number | undefined, now: number) {
  const cell: LimitCell = { id, kind, left };
  if (reset !== undefined && Number.isFinite(reset) && reset <= now) {
    cell.pending = true;
    cell.passed = reset;
  } else if (reset !== undefined) {
    cell.resetsAt = reset;
  }
  return cell;
}

function agShort(display: string, wake: string | undefined): string {
  if (wake === "antigravityGemini") return "AG Gemini";
  if (wake === "antigravityClaude") return "AG Claude/GPT";
  return "AG " + display.replace(/^Gemini\s*(\d+(\.\d+)?)?\s*/, "");
}

export function antigravityGroups(reading: unknown, now: number): LimitGroup[] {
  const out: LimitGroup[] = [];
  const qs = isPlainObject(reading) ? reading.quotaSummary : undefined;
  const groupIds = new IdTaker();
  const cellIds = new IdTaker();
  for (const g of processQuotaSummaryGroups(qs)) {
    const lower = g.name.toLowerCase();
    const gemini = lower === "gemini models";
    const claudeGpt = lower === "claude and gpt models";
    const display = gemini ? t("gemini") : claudeGpt ? t("claudeGpt") : g.name;
    const wake = gemini ? "antigravityGemini" : claudeGpt ? "antigravityClaude" : undefined;
    const cells: LimitCell[] = [];
    const add = (bucket: Obj | undefined, pct: number | undefined, kind: string, reset: unknown) => {
      if (pct === undefined || !bucket) return;
      const left = clamp((readRemainingFraction(bucket) ?? 0) * 100);
      const id = typeof bucket.bucketId === "string" && bucket.bucketId !== ""
        ? `a:${bucket.bucketId}`
        : `a:${g.name}:${kind}`;
      cells.push(cellWithReset(cellIds.take(id), kind, left, parseDate(reset), now));
    };
    add(g.fiveHour, g.fiveHourPct, "5h", g.fiveHourReset);
    add(g.weekly, g.weeklyPct, "w", g.weeklyReset);
    if (cells.length === 0) continue;
    const group: LimitGroup = {
      id: groupIds.take(`a:${g.name}`),
      tool: t("antigravity"),
      toolKey: "a",
      name: display,
      short: agShort(display, wake),
      cells,
      warn: [],
    };
    if (wake) group.wake = wake;
    out.push(group);
  }
  return out;
}

export function codexGroups(data: unknown, ctx: GroupCtx, account?: string): LimitGroup[] {
  if (!isPlainObject(data)) return [];
  let limits: [string, Obj][] = [];
  if (isPlainObject(data.rateLimitsByLimitId)) {
    // In the order of their ids' bytes, as the native side visits them.
    limits = Object.entries(data.rateLimitsByLimitId)
      .filter((e): e is [string, Obj] => isPlainObject(e[1]))
      .sort((a, b) => byteOrder(a[0], b[0]));
  } else if (isPlainObject(data.rateLimits)) {
    limits = [["codex", data.rateLimits]];
  }
  const tool = codexName(ctx.settings);
  const suffix = account ? "@" + account : "";
  const out: LimitGroup[] = [];
  const cellIds = new IdTaker();
  for (const [limitId, rec] of limits) {
    const cells: LimitCell[] = [];
    for (const w of [rec.primary, rec.secondary]) {
      // A window of unknown length is no window: its cell would have no id of its own.
      const mins = isPlainObject(w) ? windowMins(w.windowDurationMins) : undefined;
      if (!isPlainObject(w) || mins === undefined || !num(w.usedPercent)) continue;
      const id = cellIds.take(`x:${limitId}:${numberText(mins)}`) + suffix;
      const reset = num(w.resetsAt) ? w.resetsAt * 1000 : undefined;
      cells.push(cellWithReset(id, minsToKind(mins), clamp(100 - w.usedPercent), reset, ctx.now));
    }
    if (cells.length === 0) continue;
    const warn: string[] = [];
    const reached = rec.rateLimitReachedType;
    if (reached === "rate_limit_reached") warn.push(t("cxReached", { tool }));
    else if (typeof reached === "string" && reached.endsWith("credits_depleted")) {
      warn.push(t("cxCredits", { tool }));
    } else if (typeof reached === "string" && reached.endsWith("usage_limit_reached")) {
      warn.push(t("cxWorkspace", { tool }));
    }
    if (rec.spendControlReached === true) warn.push(t("cxSpend", { tool }));
    const limitName = typeof rec.limitName === "string" ? rec.limitName : "";
    const group: LimitGroup = {
      id: `x:${limitId}${suffix}`,
      tool,
      toolKey: "x",
      name: limitName,
      short: limitId === "codex" ? tool : `${tool} ${limitName || limitId}`,
      cells,
      warn,
    };
    if (limitId === "codex" && cells.some((c) => c.kind === "5h")) {
      group.wake = account ? `codex@${account}` : "codex";
    }
    if (account) group.acct = account;
    out.push(group);
  }
  return out;
}

function claudeReset(v: unknown): number | undefined {
  if (num(v)) return v * 1000;
  if (typeof v === "string") return parseDate(v);
  return undefined;
}

export function claudeGroups(data: unknown, ctx: GroupCtx, account?: string): LimitGroup[] {
  if (!isPlainObject(data)) return [];
  const suffix = account ? "@" + account : "";
  const cellIds = new IdTaker();
  const groupIds = new IdTaker();
  const cellOf = (w: unknown, id: string, kind: string): LimitCell | undefined => {
    if (!isPlainObject(w) || !num(w.used_percentage)) return undefined;
    const left = clamp(100 - w.used_percentage);
    return cellWithReset(cellIds.take(id) + suffix, kind, left, claudeReset(w.resets_at), ctx.now);
  };
  const tool = t("claude");
  const wake = account ? `claudeCode@${account}` : "claudeCode";
  const make = (id: string, name: string, short: string, cells: LimitCell[]): LimitGroup => {
    const g: LimitGroup = { id: groupIds.take(id) + suffix, tool, toolKey: "c", name, short, cells, warn: [], wake };
    if (account) g.acct = account;
    return g;
  };
  const out: LimitGroup[] = [];
  const main = [cellOf(data.fiveHour, "c:5h", "5h"), cellOf(data.sevenDay, "c:w", "w")].filter(
    (c): c is LimitCell => c !== undefined,
  );
  if (main.length > 0) out.push(make("c:main", "", tool, main));
  if (Array.isArray(data.models)) {
    for (const m of data.models) {
      if (!isPlainObject(m) || typeof m.name !== "string") continue;
      const cell = cellOf(m, `c:m:${m.name}:w`, "w");
      if (cell) out.push(make(`c:m:${m.name}`, m.name, `Claude ${m.name}`, [cell]));
    }
  }
  return out;
}

export function accountGroups(snapshot: unknown, ctx: GroupCtx, tool: Tool): LimitGroup[] {
  const out: LimitGroup[] = [];
  for (const a of extraAccounts(snapshot, tool)) {
    const id = a.id as string;
    if (!isPlainObject(a.data)) continue;
    out.push(...(tool === "codex" ? codexGroups(a.data, ctx, id) : claudeGroups(a.data, ctx, id)));
  }
  return out;
}

export function manusGroups(data: unknown, ctx: GroupCtx): LimitGroup[] {
  if (!isPlainObject(data)) return [];
  // Seconds since the epoch; 0 stands for no time.
  const reset = (v: unknown) => (num(v) && v !== 0 ? v * 1000 : undefined);
  const cells: LimitCell[] = [];
  const maxRefresh = data.max_refresh_credits;
  if (num(maxRefresh) && maxRefresh > 0 && num(data.refresh_credits)) {
    const kind = data.refresh_interval === "weekly" ? "w" : "d";
    const left = clamp((data.refresh_credits / maxRefresh) * 100);
    cells.push(cellWithReset("m:refresh", kind, left, reset(data.next_refresh_time), ctx.now));
  }
  const monthly = data.pro_monthly_credits;
  if (num(monthly) && monthly > 0 && num(data.periodic_credits)) {
    const left = clamp((data.periodic_credits / monthly) * 100);
    cells.push(cellWithReset("m:month", "mo", left, reset(data.current_period_end), ctx.now));
  }
  if (cells.length === 0) return [];
  return [{ id: "m:main", tool: "Manus", toolKey: "m", name: "", short: "Manus", cells, warn: [] }];
}

/** The window kind of a Grok reading. */
export function grokKind(data: Obj): string {
  const p = data.period;
  if (p === "weekly") return "w";
  if (p === "monthly") return "mo";
  if (p === "daily") return "d";
  if (num(data.periodEnd) && num(data.periodStart)) {
    const mins = Math.round((data.periodEnd - data.periodStart) / 60);
    if (mins > 0) return minsToKind(mins);
  }
  return "w";
}

export function grokGroups(data: unknown, ctx: GroupCtx): LimitGroup[] {
  if (!isPlainObject(data) || !num(data.usedPercent)) return [];
  const kind = grokKind(data);
  const reset = num(data.periodEnd) ? data.periodEnd * 1000 : undefined;
  const cell = cellWithReset(`g:${kind}`, kind, clamp(100 - data.usedPercent), reset, ctx.now);
  return [{ id: "g:main", tool: "Grok", toolKey: "g", name: "", short: "Grok", cells: [cell], warn: [] }];
}

export function hostGroups(snapshot: unknown, ctx: GroupCtx): LimitGroup[] {
  const out: LimitGroup[] = [];
  for (const src of activeSources()) {
    if (src.legacy || !shows(ctx.settings, src.id)) continue;
    const view = hostView(snapshot, src.id);
    if (!view) continue;
    const label = src.label();
    const byId = new Map<string, LimitGroup>();
    for (const w of view.windows) {
      let g = byId.get(w.groupId);
      if (!g) {
        const name = w.group ?? "";
        g = {
          id: w.groupId,
          tool: label,
          toolKey: src.id,
          name,
          short: name ? `${label} ${name}` : label,
          cells: [],
          warn: [],
        };
        byId.set(w.groupId, g);
        out.push(g);
      }
      const cell: LimitCell = { id: w.id, kind: w.kind, left: w.left };
      if (w.resetsAt !== undefined) cell.resetsAt = w.resetsAt;
      g.cells.push(cell);
    }
  }
  return out;
}

/** Every limit group of a snapshot, in display order, with the labels of extra accounts. */
export function allGroups(snapshot: unknown, ctx: GroupCtx): LimitGroup[] {
  if (!isPlainObject(snapshot)) return [];
  const s = ctx.settings;
  const has = (key: string) => isPlainObject(snapshot[key]);
  const out: LimitGroup[] = [];
  if (has("antigravity") && shows(s, "a")) out.push(...antigravityGroups(snapshot.antigravity, ctx.now));
  if (has("codex") && shows(s, "x")) out.push(...codexGroups(snapshot.codex, ctx));
  if (shows(s, "x")) out.push(...accountGroups(snapshot, ctx, "codex"));
  if (has("claude") && shows(s, "c")) out.push(...claudeGroups(snapshot.claude, ctx));
  if (shows(s, "c")) out.push(...accountGroups(snapshot, ctx, "claude"));
  if (has("manus") && shows(s, "m")) out.push(...manusGroups(snapshot.manus, ctx));
  if (has("grok") && shows(s, "g")) out.push(...grokGroups(snapshot.grok, ctx));
  out.push(...hostGroups(snapshot, ctx));
  for (const tool of ["claude", "codex"] as const) {
    if (extraAccounts(snapshot, tool).length === 0) continue;
    const key = tool === "claude" ? "c" : "x";
    for (const g of out) {
      if (g.toolKey !== key) continue;
      const label = accountLabel(s, snapshot, tool, g.acct);
      g.tool = `${g.tool} · ${label}`;
      g.short = `${g.short} · ${accountShort(label)}`;
    }
  }
  return out;
}

/** The groups the user has not hidden. */
export function visible(groups: LimitGroup[], settings: Settings): LimitGroup[] {
  const hidden = new Set(textList(settings, "hidden"));
  return groups.filter((g) => !hidden.has(g.id));
}

export function live(g: LimitGroup): LimitCell[] {
  return g.cells.filter((c) => !c.pending);
}

/** The smallest percent left of the group's live cells; 100 when none is live. */
export function groupLeft(g: LimitGroup): number {
  const cells = live(g);
  return cells.length === 0 ? 100 : Math.min(...cells.map((c) => c.left));
}

function accountEntry(snapshot: unknown, id: string): Obj | undefined {
  if (!isPlainObject(snapshot) || !Array.isArray(snapshot.accounts)) return undefined;
  return snapshot.accounts.find((a): a is Obj => isPlainObject(a) && a.id === id);
}

function ageField(o: unknown, key: string): number | undefined {
  if (!isPlainObject(o)) return undefined;
  const v = o[key];
  return num(v) ? v : undefined;
}

export function claudeAgeOf(g: LimitGroup, snapshot: unknown): number {
  if (g.acct) return ageField(accountEntry(snapshot, g.acct), "ageS") ?? 0;
  return ageField(isPlainObject(snapshot) ? snapshot.claude : undefined, "ageSeconds") ?? 0;
}

/** The age of a group's reading in seconds; none when the reading is live. */
export function groupAgeS(g: LimitGroup, snapshot: unknown): number | undefined {
  switch (g.toolKey) {
    case "c":
      return claudeAgeOf(g, snapshot);
    case "a":
      return ageField(snapshot, "antigravityAge");
    case "x":
      return g.acct ? ageField(accountEntry(snapshot, g.acct), "ageS") : ageField(snapshot, "codexAge");
    case "g":
      return ageField(isPlainObject(snapshot) ? snapshot.grok : undefined, "ageSeconds");
    default:
      return undefined;
  }
}

export function groupOld(g: LimitGroup, snapshot: unknown): boolean {
  const age = groupAgeS(g, snapshot);
  return age !== undefined && age > (OLD_AGE_S[g.toolKey] ?? STALE_S);
}

function signedOutText(e: unknown): boolean {
  return typeof e === "string" && e.toLowerCase().includes("not signed in");
}

/** The Claude Code source card of a snapshot. */
export function claudeCard(snapshot: unknown): Obj | undefined {
  const src = sourceOf("c");
  if (!src || !isPlainObject(snapshot) || !Array.isArray(snapshot.providers)) return undefined;
  return snapshot.providers.find(
    (c): c is Obj => isPlainObject(c) && (c.id === src.id || c.name === src.name),
  );
}

/** The Claude Code source card says it is signed out. */
export function claudeSignedOut(snapshot: unknown): boolean {
  const card = claudeCard(snapshot);
  return card !== undefined && signedOutText(card.error);
}

export function groupSignedOut(g: LimitGroup, snapshot: unknown): boolean {
  if (g.acct) return signedOutText(accountEntry(snapshot, g.acct)?.error);
  return g.toolKey === "c" && claudeSignedOut(snapshot);
}
