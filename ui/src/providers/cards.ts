// Source views: one view per source from a snapshot (state, visibility, detected, reading,
// error), the view of a host source's card (windows and lines), and number texts.
import { isPlainObject } from "../settings";
import { stateOfError } from "../quota/model";
import {
  activeSources,
  NATIVE_STATES,
  sourceOf,
  visibilityOf,
  type Source,
  type SourceState,
  type Visibility,
} from "./registry";
import type { TextKey } from "../strings";
import { numberFormat } from "../intl";

export type ViewState = SourceState | "checking";

export interface SourceView {
  src: Source;
  state: ViewState;
  visibility: Visibility;
  detected: boolean;
  hasReading: boolean;
  error: string | null;
}

type Obj = Record<string, unknown>;

function nativeState(v: unknown): SourceState {
  return NATIVE_STATES.includes(v as SourceState) ? (v as SourceState) : "error";
}

function nonEmptyText(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}

/** The first card of the snapshot's `providers` list for a row. */
export function hostCardOf(snapshot: unknown, src: Source): Obj | undefined {
  if (!isPlainObject(snapshot) || !Array.isArray(snapshot.providers)) return undefined;
  for (const c of snapshot.providers) {
    if (isPlainObject(c) && (c.id === src.id || c.name === src.name)) return c;
  }
  return undefined;
}

function detectCardOf(detect: unknown[] | null, src: Source): Obj | undefined {
  if (!detect) return undefined;
  for (const c of detect) {
    if (isPlainObject(c) && (c.id === src.id || c.name === src.name)) return c;
  }
  return undefined;
}

const UNSET = new Set<SourceState>(["not_detected", "detected_not_configured"]);

/** One view per active source, in table order. */
export function sourceViews(
  snapshot: unknown,
  settings: Record<string, unknown>,
  detect: unknown[] | null,
  keySet: (id: string) => boolean,
): SourceView[] {
  return activeSources().map((src) => {
    const visibility = visibilityOf(src.name, settings);
    if (!isPlainObject(snapshot)) {
      return { src, state: "checking", visibility, detected: false, hasReading: false, error: null };
    }
    const card = hostCardOf(snapshot, src);
    if (card) {
      let state = nativeState(card.state);
      const hasReading = isPlainObject(card.reading);
      const d = detectCardOf(detect, src);
      const dState = d ? d.state : undefined;
      let detected: boolean;
      if (!hasReading && UNSET.has(state) && d && UNSET.has(dState as SourceState)) {
        state = dState as SourceState;
        detected = state === "detected_not_configured" || d.detected === true;
      } else {
        detected = card.detected === true || hasReading || state !== "not_detected";
      }
      return { src, state, visibility, detected, hasReading, error: nonEmptyText(card.error) };
    }
    const legacy = src.legacy;
    const data = legacy && isPlainObject(snapshot[legacy.data]) ? snapshot[legacy.data] : null;
    const error = legacy ? nonEmptyText(snapshot[legacy.error]) : null;
    let state: SourceState = error ? stateOfError(error) : data ? "ok" : "not_detected";
    const key = keySet(src.id);
    if (state === "not_detected" && !error && key) state = "detected_not_configured";
    const detected = data !== null || key || state !== "not_detected";
    return { src, state, visibility, detected, hasReading: data !== null, error };
  });
}

/** Whether a source gets a card in the main view. */
export function onMain(view: SourceView | undefined): boolean {
  if (!view) return true;
  if (view.visibility === "hide") return false;
  if (
    view.state === "not_detected" ||
    view.state === "detected_not_configured" ||
    view.state === "managed_by_org"
  ) {
    return view.visibility === "show" || view.hasReading;
  }
  return true;
}

export function foundNotSetUp(views: SourceView[]): SourceView[] {
  return views.filter(
    (v) =>
      v.visibility !== "hide" &&
      v.state === "detected_not_configured" &&
      !v.hasReading &&
      v.src.action.kind === "key",
  );
}

export function splitFound(views: SourceView[]): { found: SourceView[]; more: SourceView[] } {
  const found = views.filter((v) => v.detected || v.visibility === "hide");
  return { found, more: views.filter((v) => !found.includes(v)) };
}

export interface HostWindow {
  id: string;
  kind: string;
  left: number;
  resetsAt?: number;
  group: string | null;
  groupId: string;
}

export type LineKind = "credits" | "keyLeft" | "balance" | "month" | "used" | "count";

export interface HostLine {
  kind: LineKind;
  key: TextKey;
  amount: number;
  currency: string | null;
}

export interface HostView {
  state: SourceState;
  windows: HostWindow[];
  lines: HostLine[];
  plan: string | null;
  depleted: boolean;
  empty: boolean;
  hasReading: boolean;
  error: string | null;
  ageS: number | null;
}

const CURRENCY = /^[A-Z]{3}$/;

/** The window kind of a card window: "d", "w", "mo", "5h" or minutes as text; none drops it. */
export function cellKind(w: Obj): string | null {
  const k = w.kind;
  if (k === "d" || k === "w" || k === "mo") return k;
  if (k === "s") {
    const mins = w.mins;
    return typeof mins === "number" && mins > 0 && mins !== 300 ? String(mins) : "5h";
  }
  return null;
}

function listOf(o: Obj, key: string): Obj[] {
  const v = o[key];
  return Array.isArray(v) ? v.filter(isPlainObject) : [];
}

function finite(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function endsWith(id: unknown, tail: string): boolean {
  return typeof id === "string" && id.endsWith(tail);
}

/** The view of a host source's card, or null without a row, a snapshot or a card. */
export function hostView(snapshot: unknown, idOrName: string): HostView | null {
  const src = sourceOf(idOrName);
  if (!src) return null;
  const card = hostCardOf(snapshot, src);
  if (!card) return null;
  const reading = isPlainObject(card.reading) ? card.reading : null;
  const windows: HostWindow[] = [];
  const lines: HostLine[] = [];
  if (reading) {
    for (const w of listOf(reading, "windows")) {
      const kind = cellKind(w);
      const left = w.leftPct;
      if (!kind || typeof w.id !== "string" || !finite(left) || left < 0 || left > 100) continue;
      const hw: HostWindow = {
        id: w.id,
        kind,
        left: Math.floor(left),
        group: nonEmptyText(w.group),
        groupId: nonEmptyText(w.groupId) ?? `${src.id}:main`,
      };
      if (finite(w.resetsAt)) hw.resetsAt = w.resetsAt;
      windows.push(hw);
    }
    for (const b of listOf(reading, "balances")) {
      if (!finite(b.amount) || typeof b.id !== "string") continue;
      if (b.unit === "credits") {
        const key: TextKey = endsWith(b.id, ":bonus")
          ? "srcBonusLeft"
          : endsWith(b.id, ":topup")
            ? "srcTopUpLeft"
            : "srcCreditsLeft";
        lines.push({ kind: "credits", key, amount: b.amount, currency: null });
      } else if (b.unit === "money" && typeof b.currency === "string" && CURRENCY.test(b.currency)) {
        const keyLeft = endsWith(b.id, ":key-left");
        lines.push({
          kind: keyLeft ? "keyLeft" : "balance",
          key: keyLeft ? "srcKeyLeft" : "srcBalance",
          amount: b.amount,
          currency: b.currency,
        });
      }
    }
    for (const s of listOf(reading, "spend")) {
      if (!finite(s.amount) || typeof s.currency !== "string" || !CURRENCY.test(s.currency)) continue;
      if (s.period === "mo") {
        lines.push({ kind: "month", key: "srcSpendMonth", amount: s.amount, currency: s.currency });
      } else if (windows.length === 0) {
        lines.push({ kind: "used", key: "srcUsedAll", amount: s.amount, currency: s.currency });
      }
    }
    const COUNT_KEYS: Record<string, TextKey> = {
      ai_credits: "srcCpAiCredits",
      premium_requests: "srcCpPremium",
      credits: "srcExtraCredits",
    };
    for (const u of listOf(reading, "used")) {
      const key = typeof u.unit === "string" ? COUNT_KEYS[u.unit] : undefined;
      if (!finite(u.amount) || !key) continue;
      lines.push({ kind: "count", key, amount: u.amount, currency: null });
    }
  }
  const detail = reading && Array.isArray(reading.detail) ? reading.detail : [];
  return {
    state: nativeState(card.state),
    windows,
    lines,
    plan: reading ? nonEmptyText(reading.plan) : null,
    depleted: detail.includes("credits_depleted"),
    empty: reading !== null && windows.length === 0 && lines.length === 0,
    hasReading: reading !== null,
    error: nonEmptyText(card.error),
    ageS: reading && finite(card.ageS) ? card.ageS : null,
  };
}

/** A count with at most two fraction digits in the locale's format. */
export function count(n: number, locale?: string): string {
  try {
    return numberFormat(locale, { maximumFractionDigits: 2 }).format(n);
  } catch {
    return String(Math.round(n * 100) / 100);
  }
}

/** An amount with exactly two fraction digits, a blank and the currency code. */
export function money(amount: number, currency: string, locale?: string): string {
  let s: string;
  try {
    s = numberFormat(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(amount);
  } catch {
    s = amount.toFixed(2);
  }
  return `${s} ${currency}`;
}
