// What settings.json holds, as the pages read it, and the user's changes made while a page runs
// on the defaults because the file could not be read: each kept as what it does to the settings
// (hiding a group adds it to the stored list, a new card order puts its keys first before the
// stored rest, a member of a map sets that member), so that once the file reads they are made
// again over what it holds instead of the page's whole values taking the place of the user's.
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
 * The lists that hold an order rather than a set: a change of one is the new order's entries
 * first, then the stored entries it does not name.
 */
const ORDER_LISTS = new Set(["cardOrder", "stripOrder"]);

/** One change of a setting: a value set (or dropped), a list's entries, a map's members. */
export type SettingsOp =
  | { key: string; set: unknown; drop: boolean }
  | { key: string; added: unknown[]; removed: unknown[]; order: unknown[] | null }
  | { key: string; members: SettingsOp[] };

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

function listOp(key: string, before: unknown[], after: unknown[], ordered: boolean): SettingsOp {
  const added = after.filter((x) => !before.includes(x));
  const removed = before.filter((x) => !after.includes(x));
  const moved = !same(
    after.filter((x) => before.includes(x)),
    before.filter((x) => after.includes(x)),
  );
  return { key, added, removed, order: ordered || moved ? after : null };
}

/** What makes `after` of `before`, member by member; empty when they are the same. */
export function changesOf(
  before: Record<string, unknown>,
  after: Record<string, unknown>,
  top = true,
): SettingsOp[] {
  const ops: SettingsOp[] = [];
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    const was = before[key];
    const now = after[key];
    if (Object.hasOwn(before, key) === Object.hasOwn(after, key) && same(was, now)) continue;
    if (!Object.hasOwn(after, key)) ops.push({ key, set: undefined, drop: true });
    else if (entryList(now) && (was === undefined || entryList(was))) {
      ops.push(listOp(key, was ?? [], now, top && ORDER_LISTS.has(key)));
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
