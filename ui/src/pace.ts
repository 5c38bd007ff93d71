// Whether a limit's level is good news: the pace against the share of the window's time that has
// begun, the time mark in the bar, the run-out forecast from the recent history, and the
// sparklines of that history.
import { clockOrDay, shownPct, showsUsed } from "./display";
import { groupOld, type LimitCell, type LimitGroup } from "./groups";
import { html, NOTHING, type Html } from "./html";
import { HISTORY_DAY_MS, linePath, type HistoryStore } from "./history";
import type { Settings } from "./settings";
import { t, type TextKey } from "./strings";

export const HOUR_MS = 3600000;
const SPARK_MIN_POINTS = 3;
const SPARK_MIN_SPAN_MS = 15 * 60000;
const FORECAST_WEEK_BACK_MS = HISTORY_DAY_MS;
const FORECAST_BACK_MS = 45 * 60000;
const FORECAST_MIN_POINTS = 3;
const FORECAST_MIN_SPAN_MS = 10 * 60000;

const WINDOW_MS: Record<string, number> = {
  w: 7 * HISTORY_DAY_MS,
  "5h": 5 * HOUR_MS,
  d: HISTORY_DAY_MS,
  mo: 30 * HISTORY_DAY_MS,
};

/** The length of a window kind; any other kind is a number of minutes, else there is none. */
export function windowMs(kind: string): number | null {
  const known = WINDOW_MS[kind];
  if (known !== undefined) return known;
  if (kind.trim() === "") return null;
  const mins = Number(kind);
  return Number.isFinite(mins) && mins > 0 ? mins * 60000 : null;
}

/** One part a day for a week, fifths for every other window. */
export function windowParts(kind: string): number {
  return kind === "w" ? 7 : 5;
}

/** The cell has a reset ahead that means something (an untouched Antigravity window has not). */
export function counts(cell: LimitCell, now: number): boolean {
  if (cell.resetsAt === undefined || !(cell.resetsAt > now)) return false;
  return !(cell.id.startsWith("a:") && cell.left >= 100);
}

/** How many parts of the window the usage stands above (or below) the allowance so far. */
export function paceOverNorm(cell: LimitCell, now: number): number | null {
  const len = windowMs(cell.kind);
  if (len === null || !counts(cell, now)) return null;
  const parts = windowParts(cell.kind);
  const norm = 100 / parts;
  const remaining = (cell.resetsAt as number) - now;
  const begun = Math.floor((len - remaining) / (len / parts)) + 1;
  const started = Math.min(parts, Math.max(1, begun));
  return (100 - cell.left - started * norm) / norm;
}

/** The lowest pace a cell with this much left may show. */
export function levelFloor(left: number): number {
  if (left <= 15) return 1;
  if (left >= 30) return -1;
  return (30 - left) / 15;
}

export function cellPace(cell: LimitCell, now: number): number {
  if (cell.left <= 0) return 1;
  const p = Math.max(paceOverNorm(cell, now) ?? -1, levelFloor(cell.left));
  return Math.min(1, Math.max(-1, p));
}

/** The percentage of the window's time still to run. */
export function timeLeft(cell: LimitCell, now: number): number | null {
  const len = windowMs(cell.kind);
  if (cell.resetsAt === undefined || len === null) return null;
  return Math.min(100, Math.max(0, Math.round(((cell.resetsAt - now) / len) * 100)));
}

/** The time mark on the bar's own scale: time left, or time passed when the tool shows used. */
export function markPos(cell: LimitCell, settings: Settings, now: number): number | null {
  if (!counts(cell, now)) return null;
  const left = timeLeft(cell, now);
  if (left === null) return null;
  return showsUsed(settings, cell.id) ? 100 - left : left;
}

export type Forecast = number | "lasts" | null;

/** When the cell runs out at its recent rate, "lasts" when it makes it to its reset. */
export function runsOut(cell: LimitCell, history: HistoryStore, now: number): Forecast {
  if (cell.resetsAt === undefined || cell.left <= 0) return null;
  const back = cell.kind === "w" ? FORECAST_WEEK_BACK_MS : FORECAST_BACK_MS;
  let pts = history.since(cell.id, now - back);
  let refill = -1;
  for (let i = 1; i < pts.length; i++) if (pts[i]!.left > pts[i - 1]!.left) refill = i;
  if (refill > 0) pts = pts.slice(refill);
  if (pts.length < FORECAST_MIN_POINTS) return null;
  const first = pts[0]!;
  const last = pts[pts.length - 1]!;
  if (last.at - first.at < FORECAST_MIN_SPAN_MS) return null;
  const rate = (first.left - last.left) / (last.at - first.at);
  if (rate <= 0) return "lasts";
  const at = now + cell.left / rate;
  return at < cell.resetsAt ? at : "lasts";
}

/** The forecast line under a group: the earliest run-out, or that every limit lasts. */
export function forecastLine(
  g: LimitGroup,
  snapshot: unknown,
  history: HistoryStore,
  now: number,
): Html {
  if (groupOld(g, snapshot)) return NOTHING;
  const forecasts = g.cells.map((c) => ({ c, f: runsOut(c, history, now) }));
  const times = forecasts.map((x) => x.f).filter((f): f is number => typeof f === "number");
  if (times.length > 0) {
    const clock = clockOrDay(Math.min(...times), now);
    return html`<div class="info warnline" data-forecast>${t("runsOut", { clock })}</div>`;
  }
  const open = forecasts.filter((x) => x.c.resetsAt !== undefined && x.c.left > 0);
  if (open.length > 0 && open.every((x) => x.f === "lasts")) {
    return html`<div class="info" data-forecast="lasts">${t("lastsLine")}</div>`;
  }
  return NOTHING;
}

/** The sparkline of one cell id over the last `span` ms; empty without enough history. */
export function spark(
  id: string,
  history: HistoryStore,
  settings: Settings,
  now: number,
  span = HISTORY_DAY_MS,
  label = t("history"),
): Html {
  const pts = history.series(id, now - span);
  if (pts.length < SPARK_MIN_POINTS) return NOTHING;
  const x0 = pts.at[0]!;
  const width = pts.at[pts.length - 1]! - x0;
  if (!(width >= SPARK_MIN_SPAN_MS)) return NOTHING;
  const d = linePath(
    pts,
    (at) => ((at - x0) / width) * 100,
    (left) => 26 - (shownPct(settings, left, id) / 100) * 24,
  );
  return html`<svg class="spark" viewBox="0 0 100 26" preserveAspectRatio="none" aria-label="${label}"><path d="${d}" fill="none" stroke="currentColor" stroke-width="1" vector-effect="non-scaling-stroke" opacity="0.55"/></svg>`;
}

function captioned(
  id: string,
  key: TextKey,
  span: number,
  history: HistoryStore,
  settings: Settings,
  now: number,
): Html {
  const label = t(key);
  const line = spark(id, history, settings, now, span, label);
  if (line === NOTHING) return NOTHING;
  return html`<div class="info">${label}</div>${line}`;
}

export function history24(id: string, history: HistoryStore, settings: Settings, now: number): Html {
  return captioned(id, "history", HISTORY_DAY_MS, history, settings, now);
}

export function history7days(id: string, history: HistoryStore, settings: Settings, now: number): Html {
  return captioned(id, "history7", 7 * HISTORY_DAY_MS, history, settings, now);
}
