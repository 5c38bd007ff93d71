// The quota summary of the Antigravity language server: groups of model buckets with the
// fraction left and the reset time of each.
import { isPlainObject } from "../settings";
import { parseDate } from "../dates";

type Obj = Record<string, unknown>;

export interface SummaryGroup {
  name: string;
  description: unknown;
  weekly: Obj | undefined;
  fiveHour: Obj | undefined;
  weeklyPct: number | undefined;
  fiveHourPct: number | undefined;
  weeklyReset: unknown;
  fiveHourReset: unknown;
}

/** The fraction left of a bucket; an exhausted bucket waiting for its reset reads 0. */
export function readRemainingFraction(bucket: unknown): number | undefined {
  if (!isPlainObject(bucket)) return undefined;
  const f = bucket.remainingFraction;
  if (typeof f === "number") return Number.isNaN(f) ? undefined : f;
  if ((f === undefined || f === null) && parseDate(bucket.resetTime) !== undefined) return 0;
  return undefined;
}

function pct(bucket: Obj | undefined): number | undefined {
  const f = readRemainingFraction(bucket);
  return f === undefined ? undefined : Math.round(f * 100);
}

export function processQuotaSummaryGroups(quotaSummary: unknown): SummaryGroup[] {
  if (!isPlainObject(quotaSummary) || !Array.isArray(quotaSummary.groups)) return [];
  const out: SummaryGroup[] = [];
  for (const g of quotaSummary.groups) {
    if (!isPlainObject(g)) continue;
    const buckets = (Array.isArray(g.buckets) ? g.buckets : []).filter(isPlainObject);
    const weekly =
      buckets.find((b) => b.window === "weekly") ?? buckets.find((b) => b.window === undefined);
    const fiveHour = buckets.find((b) => b.window === "5h");
    const name = typeof g.displayName === "string" ? g.displayName : String(g.displayName ?? "");
    out.push({
      name: name === "" ? "—" : name,
      description: g.description,
      weekly,
      fiveHour,
      weeklyPct: pct(weekly),
      fiveHourPct: pct(fiveHour),
      weeklyReset: weekly?.resetTime,
      fiveHourReset: fiveHour?.resetTime,
    });
  }
  return out;
}
