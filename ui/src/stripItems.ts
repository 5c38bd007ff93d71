// The meter's items as the native side forwards them, and their markup: ring gauges, numbers,
// reset times and names. Pure functions of the item list; the page module draws and fits them.
import { paceRgb } from "./colors";
import { html, NOTHING, type Html } from "./html";

export interface StripGauge {
  letter: string;
  level: number;
  pace: number | null;
  mark: number | null;
  text?: string;
  reset?: string;
}

export interface StripItem {
  title: string;
  level: number | null;
  pace: number | null;
  tip: string | null;
  lead: string | null;
  used: boolean | null;
  grey: boolean | null;
  gauges?: StripGauge[];
  name?: string;
  tail?: string;
  id?: string;
  start?: unknown;
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const flag = (v: unknown): boolean | null => (typeof v === "boolean" ? v : null);

function asGauge(v: unknown): StripGauge | null {
  if (!v || typeof v !== "object") return null;
  const g = v as Record<string, unknown>;
  const letter = text(g.letter);
  const level = num(g.level);
  if (letter === null || level === null) return null;
  const out: StripGauge = { letter, level, pace: num(g.pace), mark: num(g.mark) };
  const t = text(g.text);
  if (t !== null) out.text = t;
  const r = text(g.reset);
  if (r !== null) out.reset = r;
  return out;
}

/** The item list of a `strip-items` payload; anything that is not a list gives none. */
export function asItems(payload: unknown): StripItem[] {
  if (!Array.isArray(payload)) return [];
  const items: StripItem[] = [];
  for (const v of payload) {
    if (!v || typeof v !== "object") continue;
    const o = v as Record<string, unknown>;
    const item: StripItem = {
      title: text(o.title) ?? "",
      level: num(o.level),
      pace: num(o.pace),
      tip: text(o.tip),
      lead: text(o.lead),
      used: flag(o.used),
      grey: flag(o.grey),
    };
    if (Array.isArray(o.gauges)) {
      item.gauges = o.gauges.map(asGauge).filter((g): g is StripGauge => g !== null);
    }
    for (const k of ["name", "tail", "id"] as const) {
      const s = text(o[k]);
      if (s !== null) item[k] = s;
    }
    if (o.start !== undefined && o.start !== null) item.start = o.start;
    items.push(item);
  }
  return items;
}

/** A percent left to its colour: green when full, amber at half, red when empty. */
export function levelRgb(level: number): string {
  return paceRgb(1 - (2 * Math.min(100, level)) / 100);
}

const R = 8.6;
const STROKE = 2.8;
const CIRCUMFERENCE = 2 * Math.PI * R;
const GREY = "rgb(150,150,160)";

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const fixed2 = (v: number) => v.toFixed(2);

/**
 * One 22 by 22 ring: the filled share of the level (or of the used amount), coloured by the
 * pace or else by the level, a dark disc inside, an optional time mark and letter.
 */
export function ring(
  level: number | null,
  pace: number | null,
  used: boolean | null,
  grey: boolean | null,
  mark: number | null,
  letter: string | null,
): Html {
  const lv = clamp(level ?? 0, 0, 100);
  const share = level === null ? 0 : used ? 100 - lv : lv;
  const colour = grey || level === null ? GREY : pace !== null ? paceRgb(pace) : levelRgb(lv);
  const hotTrack = !grey && level !== null && pace !== null && pace >= 0.5;
  const track = hotTrack
    ? html`<circle class="tr" cx="11" cy="11" r="${R}" fill="none" stroke="${colour}" stroke-width="${STROKE}" opacity="0.6"/>`
    : html`<circle class="tr" cx="11" cy="11" r="${R}" fill="none" stroke="rgb(96,96,108)" stroke-width="${STROKE}" opacity="0.62"/>`;
  const dash = (CIRCUMFERENCE * share) / 100;
  let tick: Html = NOTHING;
  if (mark !== null) {
    const a = (clamp(mark, 0, 100) / 100) * 2 * Math.PI;
    const r1 = R - STROKE / 2 - 1;
    const r2 = R + STROKE / 2 + 0.6;
    const p = (r: number) => [fixed2(11 + r * Math.sin(a)), fixed2(11 - r * Math.cos(a))];
    const [x1, y1] = p(r1);
    const [x2, y2] = p(r2);
    tick = html`<line class="mk" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="rgb(20,20,24)" stroke-width="2.6" opacity=".8"/><line class="mk" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="#fff" stroke-width="1.3"/>`;
  }
  const mid = letter
    ? html`<text x="11" y="11.4" text-anchor="middle" dominant-baseline="central" font-size="9" font-weight="800" fill="#fff">${letter}</text>`
    : NOTHING;
  return html`<svg class="rg" viewBox="0 0 22 22" width="22" height="22" aria-hidden="true" focusable="false"><circle class="disc" cx="11" cy="11" r="${fixed2(R - STROKE / 2 - 0.3)}" fill="rgb(26,26,32)" opacity=".92"/>${track}<circle class="arc" cx="11" cy="11" r="${R}" fill="none" stroke="${colour}" stroke-width="${STROKE}" stroke-dasharray="${dash.toFixed(3)} 999" transform="rotate(-90 11 11)"/>${tick}${mid}</svg>`;
}

/** The rings of an item: one per gauge, else one from the item's own level, else a grey one. */
export function gauge(item: StripItem): Html[] {
  if (item.gauges && item.gauges.length > 0) {
    return item.gauges.map((g) => ring(g.level, g.pace, item.used, item.grey, g.mark, g.letter));
  }
  if (item.level === null) return [ring(null, null, false, true, null, null)];
  return [ring(item.level, item.pace, item.used, item.grey, null, null)];
}

const FAR = new Set(["W", "M"]);

/**
 * One item: the full form (name, then a ring, number and reset time per gauge) when it has a
 * name and every gauge a number; the simple form (rings and title) otherwise. The start button
 * is drawn by `startButton` when the page has one for the item; without it the full form keeps
 * a spacer so that stacked rings line up.
 */
export function itemHtml(item: StripItem, last: boolean, startButton: (item: StripItem) => Html | null): Html {
  const id = item.id !== undefined ? html` data-id="${item.id}"` : NOTHING;
  const tip = item.tip ?? item.title;
  const go = item.start !== undefined ? startButton(item) : null;
  const gauges = item.gauges ?? [];
  const full = item.name !== undefined && gauges.length > 0 && gauges.every((g) => g.text !== undefined);
  if (full) {
    const parts = gauges.map(
      (g) =>
        html`${ring(g.level, g.pace, item.used, item.grey, g.mark, g.letter)}<span class="n">${g.text}</span>${
          g.reset !== undefined ? html`<span class="rs${FAR.has(g.letter) ? " far" : ""}">${g.reset}</span>` : NOTHING
        }`,
    );
    const tail = last && item.tail ? html`<span class="tl">${item.tail}</span>` : NOTHING;
    const lead = go ?? html`<span class="gosp" aria-hidden="true"></span>`;
    return html`<span class="it"${id} title="${tip}"><span class="nm">${item.name}</span>${lead}${parts}${tail}</span>`;
  }
  return html`<span class="it"${id} title="${tip}">${gauge(item)}<span class="tt">${item.title}</span>${go}</span>`;
}

/** The content of `#items`: the lead word of the first item, then every item. */
export function itemsHtml(items: StripItem[], startButton: (item: StripItem) => Html | null): Html {
  const lead = items[0]?.lead ? html`<span class="it lead">${items[0].lead}</span>` : NOTHING;
  return html`${lead}${items.map((it, i) => itemHtml(it, i === items.length - 1, startButton))}`;
}
