// What settings.json holds, as the pages read it, and the user's changes made while a page runs
// on the defaults because the file could not be read: each kept as what it does to the settings
// (hiding a group adds it to the stored list, moving a card moves that card beside the one it
// passed, a member of a map sets that member), so that once the file reads they are made again
// over what it holds instead of the page's whole values taking the place of the user's.
import { invoke } from "./bridge";
import { failureText } from "./errorCatch";
import { isPlainObject, loadSettings, type Settings } from "./settings";

/** The settings the file holds, before the legacy fixes, or why the file cannot be read now. */
export async function readStored(): Promise<Settings | string> {
  try {
    return loadSettings(await invoke("settings_read"));
  } catch (e) {
    return failureText(e);
  }
}

/**
 * The lists that hold an order rather than a set (the cards' and the meter's): the entries they
 * name show first, in the list's order, then the others in their natural order. The page writes
 * such a list whole, as it shows it; on the defaults that whole list says nothing of the user's,
 * so it changes only by the moves noted where the user makes them (`orderChanges`).
 */
const ORDER_LISTS = new Set(["cardOrder", "stripOrder"]);

/** One entry of an order list put at a new place in the order the page showed. */
export interface OrderMove {
  entry: string;
  /** The entries it now stands just after and just before; null at an end of the page's order. */
  prev: string | null;
  next: string | null;
  /** It went up, passing `next` last; else down, passing `prev` last. */
  up: boolean;
  /** The page's order before the move, for the entries the stored list does not name. */
  shown: string[];
}

/** One change of a setting: a value set (or dropped), a list's entries, a map's members. */
export type SettingsOp =
  | { key: string; set: unknown; drop: boolean }
  | { key: string; added: unknown[]; removed: unknown[]; order: unknown[] | null }
  | { key: string; members: SettingsOp[] }
  | { key: string; move: OrderMove };

/** Settings values are JSON: a copy of one shares nothing with the page's. */
function copy(v: unknown): unknown {
  return v === undefined ? v : JSON.parse(JSON.stringify(v));
}

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** A list of plain values (no lists or maps in it): one that changes by its entries. */
function entryList(v: unknown): v is unknown[] {
  return Array.isArray(v) && v.every((x) => x === null || typeof x !== "object");
}

function listOp(key: string, before: unknown[], after: unknown[]): SettingsOp {
  const added = after.filter((x) => !before.includes(x));
  const removed = before.filter((x) => !after.includes(x));
  const moved = !same(
    after.filter((x) => before.includes(x)),
    before.filter((x) => after.includes(x)),
  );
  return { key, added, removed, order: moved ? after : null };
}

/**
 * What makes `after` of `before`, member by member; empty when they are the same. The order
 * lists are left to their moves (`orderChanges`).
 */
export function changesOf(
  before: Record<string, unknown>,
  after: Record<string, unknown>,
  top = true,
): SettingsOp[] {
  const ops: SettingsOp[] = [];
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    const was = before[key];
    const now = after[key];
    if (top && ORDER_LISTS.has(key)) continue;
    if (Object.hasOwn(before, key) === Object.hasOwn(after, key) && same(was, now)) continue;
    if (!Object.hasOwn(after, key)) ops.push({ key, set: undefined, drop: true });
    else if (entryList(now) && (was === undefined || entryList(was))) {
      ops.push(listOp(key, was ?? [], now));
    } else if (isPlainObject(now) && isPlainObject(was)) ops.push({ key, members: changesOf(was, now, false) });
    else ops.push({ key, set: copy(now), drop: false });
  }
  return ops;
}

/** Makes the changes again over `held` (the settings the file holds, or a map in them). */
export function changesApply(held: Record<string, unknown>, ops: readonly SettingsOp[]): void {
  for (const op of ops) {
    if ("members" in op) {
      const map = isPlainObject(held[op.key]) ? { ...(held[op.key] as Record<string, unknown>) } : {};
      changesApply(map, op.members);
      held[op.key] = map;
    } else if ("move" in op) {
      held[op.key] = moveApply(Array.isArray(held[op.key]) ? (held[op.key] as unknown[]) : [], op.move);
    } else if ("added" in op) {
      const list = Array.isArray(held[op.key]) ? (held[op.key] as unknown[]) : [];
      const kept = list.filter((x) => !op.removed.includes(x));
      const fresh = op.added.filter((x) => !kept.includes(x));
      const order = op.order;
      held[op.key] = order === null ? [...kept, ...fresh] : [...order, ...kept.filter((x) => !order.includes(x))];
    } else if (op.drop) {
      delete held[op.key];
    } else {
      held[op.key] = copy(op.set);
    }
  }
}

/**
 * The moves that make the page's order `after` of `before` (the order it showed), one entry at
 * a time, for the order list `key`. The entries that keep their order are the most there can
 * be, and never `moved` (the entry the user moved, when the control knows it: one swapped with
 * its neighbour could be either). Entries only one of the two names are not moves.
 */
export function orderChanges(
  key: string,
  before: readonly string[],
  after: readonly string[],
  moved?: string,
): SettingsOp[] {
  const was = before.filter((x) => after.includes(x));
  const now = after.filter((x) => before.includes(x));
  const kept = keptInOrder(was, now, moved);
  const list = [...was];
  const ops: SettingsOp[] = [];
  now.forEach((entry, i) => {
    if (kept.has(entry)) return;
    const shown = [...list];
    const from = list.indexOf(entry);
    list.splice(from, 1);
    // Each moved entry goes just after the one before it in the new order, which is in place.
    const at = i === 0 ? 0 : list.indexOf(now[i - 1]!) + 1;
    list.splice(at, 0, entry);
    if (at === from) return;
    const move = { entry, prev: list[at - 1] ?? null, next: list[at + 1] ?? null, up: at < from, shown };
    ops.push({ key, move });
  });
  return ops;
}

/** The entries of a longest run that `was` and `now` hold in the same order, `moved` left out. */
function keptInOrder(was: readonly string[], now: readonly string[], moved?: string): Set<string> {
  // runs[i][j]: the longest such run in was[i..] and now[j..].
  const runs = Array.from({ length: was.length + 1 }, () => new Array<number>(now.length + 1).fill(0));
  for (let i = was.length - 1; i >= 0; i--) {
    for (let j = now.length - 1; j >= 0; j--) {
      runs[i]![j] =
        was[i] === now[j] && was[i] !== moved
          ? runs[i + 1]![j + 1]! + 1
          : Math.max(runs[i + 1]![j]!, runs[i]![j + 1]!);
    }
  }
  const kept = new Set<string>();
  let i = 0;
  let j = 0;
  while (i < was.length && j < now.length) {
    if (was[i] === now[j] && was[i] !== moved) {
      kept.add(was[i]!);
      i++;
      j++;
    } else if (runs[i + 1]![j]! >= runs[i]![j + 1]!) i++;
    else j++;
  }
  return kept;
}

/**
 * Makes a move again in a stored order list. The list is first taken as it shows: the entries
 * it names, then the page's others in the order the page showed them. Moved to an end of the
 * page's order, the entry goes to that end; else it is put beside the entry it passed (just
 * before it when it went up, just after when it went down) unless it already stands on that
 * side of it, so that the user's other entries, and the moves made before, keep their places.
 */
function moveApply(stored: readonly unknown[], m: OrderMove): unknown[] {
  const list = [...stored, ...m.shown.filter((x) => !stored.includes(x))];
  const rest = list.filter((x) => x !== m.entry);
  if (m.prev === null) return [m.entry, ...rest];
  if (m.next === null) return [...rest, m.entry];
  const passed = m.up ? m.next : m.prev;
  const own = list.indexOf(m.entry);
  const at = list.indexOf(passed);
  if (m.up ? own < at : own > at) return list;
  rest.splice(rest.indexOf(passed) + (m.up ? 0 : 1), 0, m.entry);
  return rest;
}
