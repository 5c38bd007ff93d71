// How percentages, window kinds, durations and reset times read in the views.
import { toolKeyOf } from "./providers/registry";
import { textList, type Settings } from "./settings";
import { dateFormat } from "./intl";
import { currentLocale, t, type TextKey } from "./strings";

export const STALE_S = 600;

/** An age that is known and at least ten minutes. */
export function stale(age: unknown): boolean {
  return typeof age === "number" && Number.isFinite(age) && age >= STALE_S;
}

/** The tool of a cell id, group id or tool key shows used shares instead of what is left. */
export function showsUsed(settings: Settings, key: string): boolean {
  return textList(settings, "used").includes(toolKeyOf(key));
}

export function shownPct(settings: Settings, left: number, key: string): number {
  return showsUsed(settings, key) ? 100 - left : left;
}

export function pctText(settings: Settings, left: number, key: string): string {
  return showsUsed(settings, key) ? t("usedPct", { pct: 100 - left }) : t("leftPct", { pct: left });
}

export function fmtRemaining(ms: number): string {
  const m = Math.max(0, Math.round(ms / 60000));
  const d = Math.floor(m / 1440);
  const h = Math.floor((m % 1440) / 60);
  const mm = m % 60;
  if (d > 0) return t("durDays", { d, h });
  if (h > 0) return t("durHours", { h, m: mm });
  return t("durMins", { m: mm });
}

function format(at: number, options: Intl.DateTimeFormatOptions): string {
  try {
    return dateFormat(currentLocale(), options).format(at);
  } catch {
    return dateFormat(undefined, options).format(at);
  }
}

/** The time of day, hour and minute with two digits each. */
export function clock2(at: number): string {
  return format(at, { hour: "2-digit", minute: "2-digit" });
}

/** The time of day, with the short date in front when it is more than 20 hours away. */
export function clockOrDay(at: number, now: number): string {
  if (at - now > 20 * 3600000) return `${format(at, { month: "short", day: "numeric" })} ${clock2(at)}`;
  return clock2(at);
}

export function resetText(settings: Settings, at: number, now: number): string {
  return settings.resetAs === "left" ? fmtRemaining(at - now) : clockOrDay(at, now);
}

function kindKeys(kind: string): [TextKey, TextKey] {
  switch (kind) {
    case "5h":
      return ["h5", "fiveHour"];
    case "w":
      return ["weekShort", "week"];
    case "d":
      return ["dayShort", "day"];
    case "mo":
      return ["monthShort", "month"];
    default:
      return ["windowShort", "window"];
  }
}

export function kindLabel(kind: string): string {
  return t(kindKeys(kind)[0], { mins: kind });
}

export function fullKind(kind: string): string {
  return t(kindKeys(kind)[1], { mins: kind });
}
