// What the tray icons and the floating meter show: one item per limit group, the choice of
// groups for each place, the "left" / "used" words around the list, and the tooltips.
import { fmtRemaining, fullKind, kindLabel, pctText, resetText, showsUsed } from "./display";
import {
  allGroups,
  claudeAgeOf,
  groupAgeS,
  groupLeft,
  groupOld,
  groupSignedOut,
  live,
  visible,
  type LimitCell,
  type LimitGroup,
} from "./groups";
import { HISTORY_DAY_MS } from "./history";
import { cellPace, counts, markPos, windowMs } from "./pace";
import { barShown, optTextList, type Settings } from "./settings";
import { isWindows, t } from "./strings";

export const STRIP_ROOM_FOR_FIVE = 1240;
export const STRIP_SMALL_MAX = 4;

export interface Gauge {
  letter: "S" | "W" | "D" | "M";
  level: number;
  pace: number | null;
  mark: number | null;
  text: string;
  reset?: string;
}

export interface TrayItem {
  title: string;
  level: number | null;
  pace: number | null;
  tip?: string;
  used?: boolean;
  grey?: boolean;
  gauges?: Gauge[];
  name?: string;
  left?: number;
  key?: string;
  lead?: string;
  tail?: string;
  id?: string;
  start?: Record<string, unknown>;
}

/** Everything the items are built from. */
export interface TrayCtx {
  settings: Settings;
  snapshot: Record<string, unknown> | null;
  now: number;
  /** The start-button state of a group's start target, when it can be started. */
  startOf?: (g: LimitGroup) => Record<string, unknown> | undefined;
}

export function groupPace(g: LimitGroup, now: number): number | null {
  const cells = live(g);
  return cells.length === 0 ? null : Math.max(...cells.map((c) => cellPace(c, now)));
}

export function letterOf(kind: string): Gauge["letter"] {
  if (kind === "w") return "W";
  if (kind === "d") return "D";
  if (kind === "mo") return "M";
  return "S";
}

/** The live cells, shortest window first; equal lengths keep the group's order. */
function byLength(cells: LimitCell[]): LimitCell[] {
  const len = (c: LimitCell) => windowMs(c.kind) ?? Infinity;
  return cells
    .map((c, i) => ({ c, i }))
    .sort((a, b) => len(a.c) - len(b.c) || a.i - b.i)
    .map((x) => x.c);
}

export function tipKind(kind: string): string {
  return isWindows() ? kindLabel(kind) : fullKind(kind);
}

export function tipLine(g: LimitGroup): string {
  const name = [g.tool, g.name].filter((x) => x !== "").join(" · ");
  const cells = g.cells
    .map((c) =>
      c.pending
        ? `${tipKind(c.kind)}: ${t("renewedWaiting")}`
        : t("tipCell", { kind: tipKind(c.kind), left: c.left, used: 100 - c.left }),
    )
    .join(t("tipJoin"));
  return t("tipHead", { name, cells });
}

function gaugeOf(c: LimitCell, g: LimitGroup, ctx: TrayCtx): Gauge {
  const used = showsUsed(ctx.settings, g.toolKey);
  const gauge: Gauge = {
    letter: letterOf(c.kind),
    level: c.left,
    pace: cellPace(c, ctx.now),
    mark: markPos(c, ctx.settings, ctx.now),
    text: `${used ? 100 - c.left : c.left}%`,
  };
  const at = c.resetsAt;
  if (at !== undefined && counts(c, ctx.now)) {
    if (at - ctx.now < HISTORY_DAY_MS || ctx.settings.stripWeekReset !== false) {
      gauge.reset = resetText(ctx.settings, at, ctx.now);
    }
  }
  return gauge;
}

export function trayItem(g: LimitGroup, ctx: TrayCtx): TrayItem {
  const cells = live(g);
  if (cells.length === 0) {
    return { title: `${g.short} …`, level: null, pace: null, tip: `${g.short} — ${t("renewedWaiting")}` };
  }
  const used = showsUsed(ctx.settings, g.toolKey);
  const old = groupOld(g, ctx.snapshot);
  if (old && groupSignedOut(g, ctx.snapshot)) {
    const age = fmtRemaining(claudeAgeOf(g, ctx.snapshot) * 1000);
    const word = t("signInShort");
    return {
      title: `${g.short} ${word}`,
      level: null,
      pace: null,
      tip: `${g.short} — ${t("agoSignedOut", { age })}`,
      used,
      grey: true,
      gauges: [{ letter: letterOf(byLength(cells)[0]!.kind), level: 0, pace: null, mark: null, text: word }],
      name: g.short,
      key: g.toolKey,
    };
  }
  const left = groupLeft(g);
  const tip = old
    ? `${t("ago", { age: fmtRemaining((groupAgeS(g, ctx.snapshot) ?? 0) * 1000) })} — ${tipLine(g)}`
    : tipLine(g);
  return {
    title: `${g.short} ${used ? 100 - left : left}%`,
    level: left,
    pace: groupPace(g, ctx.now),
    tip,
    used,
    grey: old,
    gauges: byLength(cells)
      .slice(0, 2)
      .map((c) => gaugeOf(c, g, ctx)),
    name: g.short,
    left,
    key: g.toolKey,
  };
}

export function stripItem(g: LimitGroup, ctx: TrayCtx): TrayItem {
  const item: TrayItem = { ...trayItem(g, ctx), id: g.id };
  const start = ctx.startOf?.(g);
  if (start) item.start = start;
  return item;
}

/** Copies of the items with the "left" / "used" words of the language. */
export function saysLeft(items: readonly TrayItem[], settings: Settings): TrayItem[] {
  if (items.length === 0 || !items.some((i) => i.level !== null)) return [...items];
  const out = items.map((i) => ({ ...i, gauges: i.gauges?.map((g) => ({ ...g })) }));
  for (const i of out) if (i.gauges === undefined) delete i.gauges;
  const usedCount = out.filter((i) => i.used === true).length;
  if (usedCount > 0 && usedCount < out.length) {
    for (const i of out) {
      if (i.name !== undefined && i.left !== undefined && i.key !== undefined) {
        i.title = `${i.name} ${pctText(settings, i.left, i.key)}`;
      }
      if (i.key !== undefined && i.gauges && i.left !== undefined) {
        for (const g of i.gauges) g.text = pctText(settings, g.level, i.key);
      }
    }
    return out;
  }
  const used = out[0]!.used === true;
  const lead = t(used ? "barLeadUsed" : "barLead");
  const tail = t(used ? "barTailUsed" : "barTail");
  if (lead !== "") out[0]!.lead = lead;
  if (tail !== "") {
    const last = out[out.length - 1]!;
    last.title = `${last.title} ${tail}`;
    last.tail = tail;
  }
  return out;
}

/** The meter selection before ordering and capping. */
export function stripIds(all: readonly LimitGroup[], settings: Settings): string[] {
  const chosen = optTextList(settings, "stripBar");
  if (chosen !== undefined) {
    const ids = new Set(all.map((g) => g.id));
    return chosen.filter((id) => ids.has(id));
  }
  return visible([...all], settings).map((g) => g.id);
}

/** How many items the meter shows: all when stacked or when the screen is wide enough. */
export function stripMax(settings: Settings, availWidth: number): number {
  if (settings.stripVertical === true) return Infinity;
  if (!(availWidth > 0) || availWidth >= STRIP_ROOM_FOR_FIVE) return Infinity;
  return STRIP_SMALL_MAX;
}

/** The meter's groups in the meter's order, capped. */
export function stripShown(all: readonly LimitGroup[], settings: Settings, availWidth: number): LimitGroup[] {
  const ids = new Set(stripIds(all, settings));
  const order = optTextList(settings, "stripOrder") ?? [];
  const rank = (id: string) => {
    const at = order.indexOf(id);
    return at >= 0 ? at : 1000000;
  };
  return all
    .filter((g) => ids.has(g.id))
    .map((g, n) => ({ g, n, r: rank(g.id) }))
    .sort((a, b) => a.r - b.r || a.n - b.n)
    .slice(0, stripMax(settings, availWidth))
    .map((x) => x.g);
}

/** Records groups the meter has not seen and adds them to the user's own meter selection. */
export function addNewToStrip(all: readonly LimitGroup[], settings: Settings): boolean {
  const recorded = optTextList(settings, "stripKnown");
  const known = recorded ?? all.filter((g) => g.toolKey !== "m").map((g) => g.id);
  const knownSet = new Set(known);
  const fresh = all.map((g) => g.id).filter((id) => !knownSet.has(id));
  if (fresh.length === 0 && recorded !== undefined) return false;
  settings.stripKnown = [...known, ...fresh];
  const bar = optTextList(settings, "stripBar");
  if (bar !== undefined) settings.stripBar = [...bar, ...fresh.filter((id) => !bar.includes(id))];
  return true;
}

export const FALLBACK_ITEM: Readonly<TrayItem> = { title: "–", level: null, pace: null, tip: "Tallymere" };

export interface TrayLists {
  tray: TrayItem[];
  strip: TrayItem[];
  /** The settings gained groups the meter had not seen, and must be written. */
  settingsChanged: boolean;
}

/** Both lists as they are sent, with the meter selection's bookkeeping done first. */
export function trayLists(ctx: TrayCtx, availWidth: number): TrayLists {
  return listsOf(groupsOf(ctx), ctx, availWidth);
}

/** The groups of the context's snapshot, hidden ones included; none without a snapshot. */
function groupsOf(ctx: TrayCtx): LimitGroup[] {
  const s = ctx.snapshot;
  return s ? allGroups(s, { settings: ctx.settings, now: ctx.now }) : [];
}

/**
 * Records in the settings the groups of the snapshot (not a demo one) that the meter has not
 * seen; answers whether the settings changed.
 */
function stripRecordOf(all: readonly LimitGroup[], ctx: TrayCtx): boolean {
  const snapshot = ctx.snapshot;
  return snapshot !== null && snapshot.demo !== true && all.length > 0 && addNewToStrip(all, ctx.settings);
}

/** `stripRecordOf` over the groups of the context's snapshot. */
export function stripRecord(ctx: TrayCtx): boolean {
  return stripRecordOf(groupsOf(ctx), ctx);
}

/** The lists for the groups of the last snapshot (`all`, hidden ones included). */
export function listsOf(all: LimitGroup[], ctx: TrayCtx, availWidth: number): TrayLists {
  const settingsChanged = stripRecordOf(all, ctx);
  let tray: TrayItem[];
  const ticked = barShown(ctx.settings, all);
  if (ticked.length > 0) {
    tray = ticked.map((id) => trayItem(all.find((g) => g.id === id)!, ctx));
  } else {
    const shown = visible(all, ctx.settings);
    if (shown.length === 0) {
      tray = [{ ...FALLBACK_ITEM }];
    } else {
      let low = shown[0]!;
      for (const g of shown) if (groupLeft(g) < groupLeft(low)) low = g;
      tray = [trayItem(low, ctx)];
    }
  }
  const meter = stripShown(all, ctx.settings, availWidth).map((g) => stripItem(g, ctx));
  return {
    tray: saysLeft(tray, ctx.settings),
    strip: saysLeft(meter.length > 0 ? meter : tray, ctx.settings),
    settingsChanged,
  };
}
