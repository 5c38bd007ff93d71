// The usage history's points in memory and the decoder of the history the native side reads.

export interface HistoryPoint {
  at: number;
  id: string;
  left: number;
}

export const FUTURE_MS = 300000;
export const HISTORY_DAY_MS = 86400000;
/** How long a point is kept: the history's reader drops the points older than this. */
export const HISTORY_KEEP_MS = 90 * HISTORY_DAY_MS;
export const HISTORY_RANGES = [7, 30, 90] as const;

/** Whether a value is a finite number. */
export function finite(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** A cell's levels: one byte each while every level is a whole number, doubles otherwise. */
export type Levels = Uint8Array | Float64Array;

const FIRST_ROOM = 16;

/** Whether more than a quarter of an array's room is unused: worth a copy to give it back. */
function mostlyUnused(used: number, room: number): boolean {
  return room - used > room / 4;
}

/**
 * The room an array of `room` grows to for `size`: twice as much, or a quarter more than asked
 * when that is more (many points at once: the points that come next need no copy of them all
 * again, and a trim leaves that much in place).
 */
function roomFor(room: number, size: number): number {
  return Math.max(FIRST_ROOM, room * 2, size + (size >> 2));
}

/** Growable storage of one cell's points: times and levels side by side, no object per point. */
class CellSeries {
  at = new Float64Array(FIRST_ROOM);
  // Snapshots write whole levels, so a byte holds each; the first level that is not whole
  // widens the cell to doubles, so that every level is kept exactly as it was read.
  left: Levels = new Uint8Array(FIRST_ROOM);
  n = 0;
  /** Where the points still there begin: those before it were taken from the head (the held
   * points, see `HeldPoints`); always 0 in the store proper, which only loses its tail. */
  head = 0;

  constructor(readonly id: string) {}

  push(at: number, left: number): void {
    if (this.n === this.at.length) this.resize(roomFor(this.n, this.n + 1));
    if (this.left instanceof Uint8Array && !Number.isInteger(left)) this.widen();
    this.at[this.n] = at;
    this.left[this.n] = left;
    this.n++;
  }

  /** Moves the points from `head` to `end` to the end of `to`, in one copy; answers how many. */
  moveHead(to: CellSeries, end: number): number {
    const count = end - this.head;
    if (end === this.n && to.n <= count && this.at.length >= to.n + count && to.fitsIn(this.left)) {
      // Many points onto few, all there are: these arrays take the few in front of them where
      // they have the room, rather than a new pair of arrays for them all.
      this.at.copyWithin(to.n, this.head, end);
      this.left.copyWithin(to.n, this.head, end);
      this.at.set(to.at.subarray(0, to.n));
      this.left.set(to.left.subarray(0, to.n));
      [to.at, to.left, this.at, this.left] = [this.at, this.left, to.at, to.left];
      to.n += count;
      this.n = this.head = 0;
      return count;
    }
    if (to.n + count > to.at.length) to.resize(roomFor(to.n, to.n + count));
    if (to.left instanceof Uint8Array && !(this.left instanceof Uint8Array)) to.widen();
    to.at.set(this.at.subarray(this.head, end), to.n);
    to.left.set(this.left.subarray(this.head, end), to.n);
    to.n += count;
    this.head = end;
    return count;
  }

  /** Whether these levels can go into `left`: a byte holds them only while every one is whole. */
  private fitsIn(left: Levels): boolean {
    return !(left instanceof Uint8Array) || this.left instanceof Uint8Array;
  }

  /** Gives back the room no point uses (the points taken from the head included), when it is a
   * good part of it, keeping `spare` more. */
  trim(spare = 0): void {
    if (this.head > 0) {
      this.at.copyWithin(0, this.head, this.n);
      this.left.copyWithin(0, this.head, this.n);
      this.n -= this.head;
      this.head = 0;
    }
    if (mostlyUnused(this.n + spare, this.at.length)) this.resize(this.n + spare);
  }

  /** In a cell whose times only rise: the index of its first point from `head` on that lies
   * after `limit`. */
  after(limit: number): number {
    let lo = this.head;
    let hi = this.n;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.at[mid]! <= limit) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  widen(): void {
    const wide = new Float64Array(this.at.length);
    wide.set(this.left);
    this.left = wide;
  }

  resize(size: number): void {
    const at = new Float64Array(size);
    at.set(this.at.subarray(this.head, this.n));
    this.at = at;
    const left = this.left instanceof Uint8Array ? new Uint8Array(size) : new Float64Array(size);
    left.set(this.left.subarray(this.head, this.n));
    this.left = left;
    this.n -= this.head;
    this.head = 0;
  }
}

/** `order` with room for `size` cells at least. */
function orderRoom(order: Uint16Array<ArrayBuffer>, size: number): Uint16Array<ArrayBuffer> {
  if (size <= order.length) return order;
  const grown = new Uint16Array(Math.max(64, roomFor(order.length, size)));
  grown.set(order);
  return grown;
}

/**
 * The points held aside for lying ahead of the clock, by the cell numbers of the store that
 * holds them, kept in time order (points of the same time in the order they were held): the
 * points a clock reaches are always a head, which goes back to the store in one copy per cell,
 * and the rest stay where they are. A point held before the latest one held waits apart until
 * the next look, which merges all such in one pass.
 */
class HeldPoints {
  private cells: (CellSeries | undefined)[] = [];
  /** The cell of each point, in time order, from `head` to `count`. */
  private order = new Uint16Array(64);
  private head = 0;
  private count = 0;
  /** The time of the latest point held in order. */
  private last = -Infinity;
  /** The points held out of time order, in the order they came: cells, times and levels. */
  private lateCell = new Uint16Array(0);
  private lateAt = new Float64Array(0);
  private lateLeft = new Float64Array(0);
  private lateCount = 0;
  private lateFirst = Infinity;

  constructor(private ids: (c: number) => string) {}

  /** The earliest time held; Infinity when none is. */
  first(): number {
    let first = this.lateFirst;
    if (this.head < this.count) {
      const cell = this.cells[this.order[this.head]!]!;
      first = Math.min(first, cell.at[cell.head]!);
    }
    return first;
  }

  push(c: number, at: number, left: number): void {
    if (at >= this.last) {
      this.order = orderRoom(this.order, this.count + 1);
      this.order[this.count++] = c;
      (this.cells[c] ??= new CellSeries(this.ids(c))).push(at, left);
      this.last = at;
      return;
    }
    if (this.lateCount === this.lateAt.length) {
      const size = Math.max(16, this.lateCount * 2);
      const cell = new Uint16Array(size);
      const at = new Float64Array(size);
      const left = new Float64Array(size);
      cell.set(this.lateCell);
      at.set(this.lateAt);
      left.set(this.lateLeft);
      [this.lateCell, this.lateAt, this.lateLeft] = [cell, at, left];
    }
    this.lateCell[this.lateCount] = c;
    this.lateAt[this.lateCount] = at;
    this.lateLeft[this.lateCount++] = left;
    this.lateFirst = Math.min(this.lateFirst, at);
  }

  /**
   * Moves the points at or before `limit` to the end of `cells` (a cell's points in one copy)
   * and their cells, in time order, to the end of `order` (of `count` cells): the order then,
   * or null when there were none.
   */
  takeUpTo(limit: number, cells: readonly CellSeries[], order: Uint16Array<ArrayBuffer>, count: number): Uint16Array<ArrayBuffer> | null {
    if (!(this.first() <= limit)) return null;
    this.settle();
    let total = 0;
    for (let c = 0; c < this.cells.length; c++) {
      const held = this.cells[c];
      if (held === undefined) continue;
      const end = held.after(limit);
      if (end > held.head) total += held.moveHead(cells[c]!, end);
    }
    const from = this.head;
    this.head += total;
    if (this.head === this.count && count <= total && this.order.length >= count + total) {
      // As for a cell's points: these take the few in front of them.
      this.order.copyWithin(count, from, this.head);
      this.order.set(order.subarray(0, count));
      order = this.order;
    } else {
      order = orderRoom(order, count + total);
      order.set(this.order.subarray(from, this.head), count);
    }
    if (this.head === this.count) {
      this.cells = [];
      this.order = new Uint16Array(64);
      this.head = this.count = 0;
      this.last = -Infinity;
    }
    return order;
  }

  /**
   * Gives back the room of the points taken and of the arrays' unused ends, but for a
   * sixteenth more: room for the points of a while with the clock behind, which the held points
   * then take in front of them when they come back (see `moveHead`).
   */
  trim(): void {
    this.settle();
    for (const cell of this.cells) cell?.trim((cell.n - cell.head) >> 4);
    const size = this.count - this.head;
    if (this.head > 0 || mostlyUnused(size + (size >> 4), this.order.length)) {
      const order = new Uint16Array(size + (size >> 4));
      order.set(this.order.subarray(this.head, this.count));
      this.order = order;
      this.count = size;
      this.head = 0;
    }
  }

  /** Merges the points held out of time order into their places, in one pass. */
  private settle(): void {
    const n = this.lateCount;
    if (n === 0) return;
    const lateAt = this.lateAt;
    // Those of the same time in the order they came.
    const late = new Uint32Array(n);
    for (let j = 0; j < n; j++) late[j] = j;
    late.sort((a, b) => lateAt[a]! - lateAt[b]! || a - b);
    // Each cell's arrays made once, of their final size.
    const sizes: number[] = [];
    const wide: boolean[] = [];
    for (let c = 0; c < this.cells.length; c++) {
      const cell = this.cells[c];
      if (cell === undefined) continue;
      sizes[c] = cell.n - cell.head;
      wide[c] = !(cell.left instanceof Uint8Array);
    }
    for (let j = 0; j < n; j++) {
      const c = this.lateCell[j]!;
      sizes[c] = (sizes[c] ?? 0) + 1;
      if (!Number.isInteger(this.lateLeft[j]!)) wide[c] = true;
    }
    const cells: (CellSeries | undefined)[] = [];
    sizes.forEach((size, c) => {
      const cell = new CellSeries(this.ids(c));
      cell.at = new Float64Array(size);
      cell.left = wide[c] ? new Float64Array(size) : new Uint8Array(size);
      cells[c] = cell;
    });
    const order = new Uint16Array(this.count - this.head + n);
    let k = 0;
    let j = 0;
    for (let i = this.head; i < this.count; i++) {
      const c = this.order[i]!;
      const from = this.cells[c]!;
      const at = from.at[from.head]!;
      // Those held in order go before those held late of the same time.
      while (j < n && lateAt[late[j]!]! < at) k = this.place(cells, order, k, late[j++]!);
      const to = cells[c]!;
      to.at[to.n] = at;
      to.left[to.n++] = from.left[from.head++]!;
      order[k++] = c;
    }
    while (j < n) k = this.place(cells, order, k, late[j++]!);
    this.cells = cells;
    this.order = order;
    this.head = 0;
    this.count = k;
    this.last = Math.max(this.last, lateAt[late[n - 1]!]!);
    this.lateCell = new Uint16Array(0);
    this.lateAt = new Float64Array(0);
    this.lateLeft = new Float64Array(0);
    this.lateCount = 0;
    this.lateFirst = Infinity;
  }

  /** Puts the late point `j` at `k` of `order` and at the end of its cell: the next `k`. */
  private place(cells: (CellSeries | undefined)[], order: Uint16Array, k: number, j: number): number {
    const c = this.lateCell[j]!;
    const to = cells[c]!;
    to.at[to.n] = this.lateAt[j]!;
    to.left[to.n++] = this.lateLeft[j]!;
    order[k] = c;
    return k + 1;
  }
}

/** A cell's points over a stretch of time: times and levels in recorded order. */
export interface Series {
  at: Float64Array;
  left: Levels;
  length: number;
}

const EMPTY_SERIES: Series = { at: new Float64Array(0), left: new Float64Array(0), length: 0 };
const MAX_CELLS = 0xffff;

/**
 * The points in the order they were recorded, kept by cell id: per cell its times and levels in
 * typed arrays, and the cell of each point in recorded order (so that the points can be walked
 * in that order). Recording keeps the list close to time order: no point lies more than
 * five minutes after a later one, because a snapshot from a clock set back first holds aside
 * every point more than five minutes after it (see `hold`). Points held aside are kept, but
 * nothing that reads the store sees them until the clock reaches them.
 */
export class HistoryStore {
  private cells: CellSeries[] = [];
  private byId = new Map<string, number>();
  private order = new Uint16Array(64);
  private count = 0;
  /** The points held aside for lying ahead of the clock. */
  private held = new HeldPoints((c) => this.cells[c]!.id);

  constructor(points: readonly HistoryPoint[] = []) {
    this.add(points);
  }

  /** Every point in recorded order, as objects (a copy). */
  get points(): HistoryPoint[] {
    const out: HistoryPoint[] = [];
    const next = new Uint32Array(this.cells.length);
    for (let k = 0; k < this.count; k++) {
      const c = this.order[k]!;
      const cell = this.cells[c]!;
      const i = next[c]!++;
      out.push({ at: cell.at[i]!, id: cell.id, left: cell.left[i]! });
    }
    return out;
  }

  get size(): number {
    return this.count;
  }

  add(points: readonly HistoryPoint[]): void {
    for (const p of points) this.push(p.at, p.id, p.left);
  }

  /** Adds one point; false (and nothing added) past the number of cells a store can tell apart. */
  push(at: number, id: string, left: number): boolean {
    const c = this.cellOf(id);
    if (c < 0) return false;
    this.pushTo(c, at, left);
    return true;
  }

  /** The index of a cell, made when new; -1 past the number of cells a store can tell apart. */
  cellOf(id: string): number {
    let c = this.byId.get(id);
    if (c === undefined) {
      if (this.cells.length >= MAX_CELLS) return -1;
      c = this.cells.length;
      this.cells.push(new CellSeries(id));
      this.byId.set(id, c);
    }
    return c;
  }

  /** Adds one point to the cell of that index (from `cellOf`). */
  pushTo(c: number, at: number, left: number): void {
    this.order = orderRoom(this.order, this.count + 1);
    this.order[this.count++] = c;
    this.cells[c]!.push(at, left);
  }

  /** Holds a point of the cell of that index (from `cellOf`) aside: it lies ahead of the clock. */
  pushAhead(c: number, at: number, left: number): void {
    this.held.push(c, at, left);
  }

  /**
   * Holds aside every point after `limit` (the snapshot's time and five minutes, when the clock
   * went back) and brings back those held at or before it (the clock has reached them), after
   * the points there, in time order. A point is never dropped for lying ahead: the clock may be
   * what is wrong (a hardware clock in local time before the time service sets it), and once it
   * is right they are all there again; but the points after `limit` whose times `drop` names
   * are dropped instead (the page's own, written with a clock that went back since). Only the
   * tail after `limit` and the held points it reaches are touched. Answers whether any point
   * moved.
   */
  hold(limit: number, drop?: (at: number) => boolean): boolean {
    const out = this.holdAfter(limit, drop);
    const order = this.held.takeUpTo(limit, this.cells, this.order, this.count);
    if (order === null) return out;
    // The cells' points and their order grew by the same count.
    let count = 0;
    for (const cell of this.cells) count += cell.n;
    this.order = order;
    this.count = count;
    return true;
  }

  /** Gives back the room the arrays hold beyond their points where it is a good part of them
   * (a long history loads into arrays that double as they fill). */
  trim(): void {
    this.held.trim();
    for (const cell of this.cells) cell.trim();
    if (mostlyUnused(this.count, this.order.length)) this.order = this.order.slice(0, this.count);
  }

  /**
   * A cell's points with `at` at or after `cut`, in recorded order: views of the stored arrays,
   * copied only when a point from before the cut sits among them.
   */
  series(id: string, cut: number): Series {
    const c = this.byId.get(id);
    if (c === undefined) return EMPTY_SERIES;
    const cell = this.cells[c]!;
    let i = cell.n;
    // Walking back, a point more than five minutes before the cut ends the search: every
    // earlier point lies at most five minutes after it.
    while (i > 0 && cell.at[i - 1]! >= cut - FUTURE_MS) i--;
    let inside = 0;
    for (let k = i; k < cell.n; k++) if (cell.at[k]! >= cut) inside++;
    if (inside === cell.n - i) {
      return { at: cell.at.subarray(i, cell.n), left: cell.left.subarray(i, cell.n), length: inside };
    }
    const at = new Float64Array(inside);
    const left = new Float64Array(inside);
    for (let k = i, j = 0; k < cell.n; k++) {
      if (cell.at[k]! < cut) continue;
      at[j] = cell.at[k]!;
      left[j++] = cell.left[k]!;
    }
    return { at, left, length: inside };
  }

  /** The points of a cell with `at` at or after `cut`, in recorded order, as objects. */
  since(id: string, cut: number): HistoryPoint[] {
    const s = this.series(id, cut);
    const out: HistoryPoint[] = [];
    for (let k = 0; k < s.length; k++) out.push({ at: s.at[k]!, id, left: s.left[k]! });
    return out;
  }

  /**
   * Holds aside the points after `limit`, in the order they were recorded, but those `drop`
   * names, which go; answers whether there were any. Only the tail that may hold them is
   * walked: walking back in recorded order, a point more than five minutes before `limit` ends
   * it, as every point before it lies at most five minutes after it.
   */
  private holdAfter(limit: number, drop?: (at: number) => boolean): boolean {
    // Each cell's index of the tail's first point, found walking back: the cell of each point
    // gives its time.
    const from = new Uint32Array(this.cells.length);
    for (let c = 0; c < this.cells.length; c++) from[c] = this.cells[c]!.n;
    let start = this.count;
    let out = false;
    while (start > 0) {
      const c = this.order[start - 1]!;
      const at = this.cells[c]!.at[from[c]! - 1]!;
      if (at < limit - FUTURE_MS) break;
      if (at > limit) out = true;
      from[c]!--;
      start--;
    }
    if (!out) return false;
    // The tail's points at or before `limit` stay, closed up in their order; the others go.
    const kept = from.slice();
    let k = start;
    for (let i = start; i < this.count; i++) {
      const c = this.order[i]!;
      const cell = this.cells[c]!;
      const at = cell.at[from[c]!]!;
      const left = cell.left[from[c]!++]!;
      if (at > limit) {
        if (drop === undefined || !drop(at)) this.held.push(c, at, left);
      } else {
        cell.at[kept[c]!] = at;
        cell.left[kept[c]!++] = left;
        this.order[k++] = c;
      }
    }
    for (let c = 0; c < this.cells.length; c++) this.cells[c]!.n = kept[c]!;
    this.count = k;
    return true;
  }

  /** The ids of the cells that have points. */
  ids(): string[] {
    return [...this.byId.keys()];
  }
}

/*
 * The history as the native side answers it: it reads the file, keeps the points the page
 * keeps and says whether the file must be written again, and sends them as ASCII records.
 * Numbers are unsigned, in groups of 5 bits, lowest first: '@'..'_' for every group but the
 * last, '`'..DEL for the last. A record begins with a number h; h % 4 is its kind and
 * floor(h / 4) its argument. A point held aside for lying ahead of the clock costs what a
 * point in place costs:
 *   0  a point of whole numbers in cell `arg`: the zigzag of its time less the time of the
 *      last such point, held or not (0 at first), then its level;
 *   2  the same for a point of cell `arg` held aside;
 *   1  with `arg` 0, a new cell with its id as a JSON string of ASCII; cells are numbered from
 *      0 in the order they come, each before its first point. With `arg` 2c + 1, any other
 *      point of cell c: its time and level as JavaScript writes them, "," and ";" after each;
 *      with 2c + 2, the same for a point held aside;
 *   3  the end, `arg` 1 when the file must be written again, 0 when not; nothing follows it.
 */

/** A record that goes on past the end of the text at hand. */
const CUT = -1;
/** Text that is no record of the answer. */
const BAD = -2;

const GROUP = 0x40;
const LAST_GROUP = 0x60;
/** Eleven groups hold 55 bits: every number up to 2^53 - 1. */
const GROUPS_MAX = 11;
const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;
const SEMICOLON = 59;
const LEVEL_MAX = 100;

/** Where the number `numberAt` read last ends, or CUT or BAD. A position is a small integer,
 * which the engine keeps without making an object; the number itself is the function's value. */
let numberEnd = 0;

/** Reads the number at `i`: its value, with `numberEnd` put after it (CUT or BAD, and 0, when
 * there is none). */
function numberAt(s: string, i: number): number {
  let value = 0;
  let scale = 1;
  // Never read past the end: a read there costs every later read its speed.
  const end = Math.min(s.length, i + GROUPS_MAX);
  for (let k = i; k < end; k++) {
    const c = s.charCodeAt(k);
    if (c >= LAST_GROUP && c <= 0x7f) {
      // Arithmetic, not bit operations: times go beyond 2^31.
      value += (c - LAST_GROUP) * scale;
      numberEnd = value > Number.MAX_SAFE_INTEGER ? BAD : k + 1;
      return value;
    }
    if (!(c >= GROUP && c < LAST_GROUP)) {
      numberEnd = BAD;
      return 0;
    }
    value += (c - GROUP) * scale;
    scale *= 32;
  }
  numberEnd = end - i < GROUPS_MAX ? CUT : BAD;
  return 0;
}

/** Where a number written out by JavaScript, starting at `i`, meets `end`; or CUT or BAD. */
function writtenEnd(s: string, i: number, end: number): number {
  for (let k = i; ; k++) {
    const c = s.charCodeAt(k);
    if (c === end) return k;
    // Digits, ".", "e", "+" and "-": what JavaScript writes a finite number with.
    if (!((c >= 48 && c <= 57) || c === 46 || c === 101 || c === 43 || c === 45)) return c === c ? BAD : CUT;
  }
}

/** The number written from `from` to `to` when it is written as JavaScript writes it; NaN if not. */
function writtenNumber(s: string, from: number, to: number): number {
  const text = s.slice(from, to);
  const n = Number(text);
  return Number.isFinite(n) && String(n) === text ? n : NaN;
}

/** The characters escaped by their own letter, by that letter. */
const SHORT_ESCAPES: Record<number, number> = { 34: 34, 92: 92, 98: 8, 102: 12, 110: 10, 114: 13, 116: 9 };

/** Whether a character of an id goes as "\u" and hex digits: a control without a letter of its
 * own, or anything beyond ASCII. */
function hexOnly(v: number): boolean {
  return v >= 0x80 || (v < 0x20 && v !== 8 && v !== 9 && v !== 10 && v !== 12 && v !== 13);
}

/** The value of the lower-case hex digit `c`, -1 for any other character. */
function hexDigit(c: number): number {
  if (c >= 48 && c <= 57) return c - 48;
  if (c >= 97 && c <= 102) return c - 87;
  return -1;
}

/** The record's look at whether to stop comes after this many records (or pieces begun). */
const RECORDS_PER_LOOK = 64;

/**
 * Decodes the native side's history answer as its pieces arrive (pieces may end inside a
 * record: only that record is held until the next piece) straight into a `HistoryStore`.
 * `take` only queues a piece; `read` decodes what is queued and can stop between records, so
 * that a long history is read in slices between which the page does other work. An answer
 * that holds anything but records, or anything after its end, or lacks its end, is no
 * history: `finish` then gives nothing.
 */
export class HistoryDecoder {
  private history = new HistoryStore();
  /** The cells introduced so far; the store numbers its cells alike. */
  private cells = 0;
  /** The time of the last point of whole numbers. */
  private prev = 0;
  private ended = false;
  private rewrite = false;
  private failed = false;
  /** The start of a record the last piece ended inside. */
  private carry = "";
  /** Pieces taken and not yet begun. */
  private queue: string[] = [];
  private queueHead = 0;
  /** The piece being read, and where in it the reading stands. */
  private piece = "";
  private from = 0;

  /** Queues a piece for `read`. */
  take(piece: string): void {
    if (piece.length > 0 && !this.failed) this.queue.push(piece);
  }

  /**
   * Decodes the pieces taken, in order, until all are read (true) or `enough`, asked every few
   * records, says to stop (false); the next call goes on from there.
   */
  read(enough: () => boolean): boolean {
    let records = 0;
    for (;;) {
      if (this.from === this.piece.length) {
        if (this.queueHead === this.queue.length) {
          this.queue = [];
          this.queueHead = 0;
          return true;
        }
        if (++records % RECORDS_PER_LOOK === 0 && enough()) return false;
        const piece = this.queue[this.queueHead]!;
        this.queue[this.queueHead++] = "";
        // Only a record the last piece left open is joined to the next one.
        this.piece = this.carry + piece;
        this.carry = "";
        this.from = 0;
      }
      const s = this.piece;
      let i = this.from;
      while (i < s.length) {
        if (++records % RECORDS_PER_LOOK === 0 && enough()) {
          this.from = i;
          return false;
        }
        const next = this.ended ? BAD : this.record(s, i);
        if (next === BAD) {
          this.fail();
          return true;
        }
        if (next === CUT) {
          this.carry = s.slice(i);
          break;
        }
        i = next;
      }
      this.piece = "";
      this.from = 0;
    }
  }

  /** How many pieces are taken and not yet begun. */
  get waiting(): number {
    return this.queue.length - this.queueHead;
  }

  /** The cells of the points read so far. */
  ids(): string[] {
    return this.history.ids();
  }

  /** How much of a record left open at the end of the last piece the decoder holds. */
  get held(): number {
    return this.carry.length;
  }

  /**
   * Ends the reading (of every piece taken): the points, and whether the file must be written
   * again with them; null when the answer is no history.
   */
  finish(): { history: HistoryStore; rewrite: boolean } | null {
    this.read(() => false);
    if (this.failed || !this.ended) return null;
    this.history.trim();
    return { history: this.history, rewrite: this.rewrite };
  }

  private fail(): void {
    this.failed = true;
    this.history = new HistoryStore();
    this.queue = [];
    this.queueHead = 0;
    this.piece = "";
    this.from = 0;
    this.carry = "";
  }

  /**
   * Decodes the record at `i`: where it ends, or CUT or BAD. Nothing changes before its end.
   * Points of whole numbers, nearly every record, are decoded here; the rest apart, so that
   * this stays short enough for the engine to take into the reading loop.
   */
  private record(s: string, i: number): number {
    const h = numberAt(s, i);
    let j = numberEnd;
    if (j < 0) return j;
    // The kind is the low two bits of the first group, and so of its character ('@' and '`'
    // are multiples of 4): no remainder of a double, which costs a call into the runtime.
    const kind = s.charCodeAt(i) & 3;
    const arg = (h - kind) / 4;
    if ((kind & 1) === 0) {
      if (arg >= this.cells) return BAD;
      const z = numberAt(s, j);
      const k = numberEnd;
      if (k < 0) return k;
      // Zigzag: odd for a step back (its parity is its first character's).
      const at = this.prev + ((s.charCodeAt(j) & 1) === 0 ? z / 2 : -(z + 1) / 2);
      const left = numberAt(s, k);
      j = numberEnd;
      if (j < 0) return j;
      if (at < 0 || at > Number.MAX_SAFE_INTEGER || left > LEVEL_MAX) return BAD;
      this.prev = at;
      if (kind === 0) this.history.pushTo(arg, at, left);
      else this.history.pushAhead(arg, at, left);
      return j;
    }
    return this.otherRecord(s, j, kind, arg);
  }

  /** Decodes the rest of a record of kind 1 or 3 from `j`: where it ends, or CUT or BAD. */
  private otherRecord(s: string, j: number, kind: number, arg: number): number {
    if (kind === 1 && arg === 0) return this.cell(s, j);
    if (kind === 1) {
      // Odd for a point in place, even for one held aside.
      const c = Math.floor((arg - 1) / 2);
      if (c >= this.cells) return BAD;
      const atEnd = writtenEnd(s, j, COMMA);
      if (atEnd < 0) return atEnd;
      const leftEnd = writtenEnd(s, atEnd + 1, SEMICOLON);
      if (leftEnd < 0) return leftEnd;
      const at = writtenNumber(s, j, atEnd);
      const left = writtenNumber(s, atEnd + 1, leftEnd);
      if (at !== at || !(left >= 0 && left <= LEVEL_MAX)) return BAD;
      if (arg % 2 === 1) this.history.pushTo(c, at, left);
      else this.history.pushAhead(c, at, left);
      return leftEnd + 1;
    }
    if (arg > 1) return BAD;
    this.ended = true;
    this.rewrite = arg === 1;
    return j;
  }

  /** Decodes the id of a new cell, a JSON string at `i`: where it ends, or CUT or BAD. */
  private cell(s: string, i: number): number {
    const open = s.charCodeAt(i);
    if (open !== QUOTE) return open === open ? BAD : CUT;
    let id = "";
    let from = i + 1;
    let k = from;
    for (;;) {
      const c = s.charCodeAt(k);
      if (c === QUOTE) break;
      if (c === BACKSLASH) {
        const e = s.charCodeAt(k + 1);
        let v = SHORT_ESCAPES[e] ?? -1;
        let length = 2;
        if (e === 117) {
          // "\u" and four lower-case hex digits.
          v = 0;
          for (let d = 2; d < 6; d++) {
            const h = s.charCodeAt(k + d);
            if (h !== h) return CUT;
            const x = hexDigit(h);
            if (x < 0) return BAD;
            v = v * 16 + x;
          }
          length = 6;
          if (!hexOnly(v)) return BAD;
        } else if (e !== e) return CUT;
        else if (v < 0) return BAD;
        id += s.slice(from, k) + String.fromCharCode(v);
        k += length;
        from = k;
        continue;
      }
      if (!(c >= 0x20 && c <= 0x7f)) return c === c ? BAD : CUT;
      k++;
    }
    id += s.slice(from, k);
    // An id introduced before, or one cell more than a store holds, is no answer.
    if (this.history.cellOf(id) !== this.cells) return BAD;
    this.cells++;
    return k + 1;
  }
}
