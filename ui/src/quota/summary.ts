// The quota summary of the Antigravity language server: groups of model buckets with the
// fraction left and the reset time of each.
import { isPlainObject } from "../settings";
import { parseDate } from "../dates";
import { numberText } from "./ids";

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

/**
 * The fraction left of a bucket. A bucket without the member at all but with a reset time is
 * exhausted and waiting for its reset: 0. A fraction that is there but not a number (null, a
 * text) is unknown, never 0.
 */
export function readRemainingFraction(bucket: unknown): number | undefined {
  if (!isPlainObject(bucket)) return undefined;
  const f = bucket.remainingFraction;
  if (typeof f === "number") return Number.isNaN(f) ? undefined : f;
  if (!("remainingFraction" in bucket) && parseDate(bucket.resetTime) !== undefined) return 0;
  return undefined;
}

/**
 * The name a group goes by in ids: a non-empty text as it is, a number other than 0 in the
 * id number form, true as "true"; anything else (0, false, an empty text, null, a list, an
 * object) as "—".
 */
export function groupNameOf(displayName: unknown): string {
  const d = displayName;
  if (typeof d === "string" && d !== "") return d;
  if (typeof d === "number" && d !== 0 && !Number.isNaN(d)) return numberText(d);
  if (d === true) return "true";
  return "—";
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
    out.push({
      name: groupNameOf(g.displayName),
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
