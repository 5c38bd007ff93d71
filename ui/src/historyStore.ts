// The usage history's points in memory and the reader of its file.

export interface HistoryPoint {
  at: number;
  id: string;
  left: number;
}

export const HISTORY_KEEP_DAYS = 90;
/**
 * The longest line the history reader takes, in UTF-16 units, without its line feed. A point's
 * line is its time and its level (JSON numbers: at most 24 characters each), 23 characters of
 * keys and punctuation, and its id: a source's key, a group, model or bucket name of its answer
 * and a window's length, a few dozen characters. Lines as the page writes them stay under 100;
 * this leaves room for forty times that, escapes and blanks included. A longer line is no point:
 * the reader drops it as it arrives, without holding it.
 */
export const POINT_LINE_MAX = 4096;
export const FUTURE_MS = 300000;
export const HISTORY_DAY_MS = 86400000;
export const HISTORY_RANGES = [7, 30, 90] as const;

/** Whether a value is a finite number. */
export function finite(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** A parsed line as a point, when it is one: an object with a time, an id and a level. */
export function asPoint(v: unknown): HistoryPoint | null {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  if (!finite(o.at) || typeof o.id !== "string" || !finite(o.left)) return null;
  if (o.left < 0 || o.left > 100) return null;
  // Adding zero turns a minus zero into zero, as the file will hold it.
  return { at: o.at + 0, id: o.id, left: o.left + 0 };
}

export function pointLine(p: HistoryPoint): string {
  return JSON.stringify({ at: p.at, id: p.id, left: p.left });
}

/** A cell's levels: one byte each while every level is a whole number, doubles otherwise. */
export type Levels = Uint8Array | Float64Array;

const FIRST_ROOM = 16;

/** Whether more than a quarter of an array's room is unused: worth a copy to give it back. */
function mostlyUnused(used: number, room: number): boolean {
  return room - used > room / 4;
}

/** Growable storage of one cell's points: times and levels side by side, no object per point. */
class CellSeries {
  at = new Float64Array(FIRST_ROOM);
  // Snapshots write whole levels, so a byte holds each; the first level that is not whole
  // widens the cell to doubles, so the file is written back exactly as it was read.
  left: Levels = new Uint8Array(FIRST_ROOM);
  n = 0;

  constructor(readonly id: string) {}

  push(at: number, left: number): void {
    if (this.n === this.at.length) this.resize(Math.max(FIRST_ROOM, this.n * 2));
    if (this.left instanceof Uint8Array && !Number.isInteger(left)) {
      const wide = new Float64Array(this.at.length);
      wide.set(this.left);
      this.left = wide;
    }
    this.at[this.n] = at;
    this.left[this.n] = left;
    this.n++;
  }

  /** Gives back the room no point uses, when it is a good part of it. */
  trim(): void {
    if (mostlyUnused(this.n, this.at.length)) this.resize(this.n);
  }

  private resize(size: number): void {
    const at = new Float64Array(size);
    at.set(this.at.subarray(0, this.n));
    this.at = at;
    const left = this.left instanceof Uint8Array ? new Uint8Array(size) : new Float64Array(size);
    left.set(this.left.subarray(0, this.n));
    this.left = left;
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
 * typed arrays, and the cell of each point in recorded order (so that the file can be written
 * again line for line). Recording keeps the list close to time order: no point lies more than
 * five minutes after a later one, because a snapshot from a clock set back first drops every
 * point more than five minutes after it.
 */
export class HistoryStore {
  private cells: CellSeries[] = [];
  private byId = new Map<string, number>();
  private order = new Uint16Array(64);
  private count = 0;

  constructor(points: readonly HistoryPoint[] = []) {
    this.add(points);
  }

  /** Every point in recorded order, as objects (a copy: for writing and for tests). */
  get points(): HistoryPoint[] {
    const out: HistoryPoint[] = [];
    this.each((at, id, left) => void out.push({ at, id, left }));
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
    if (this.count === this.order.length) {
      const order = new Uint16Array(Math.max(64, this.count * 2));
      order.set(this.order);
      this.order = order;
    }
    this.order[this.count++] = c;
    this.cells[c]!.push(at, left);
  }

  /** Gives back the room the arrays hold beyond their points where it is a good part of them
   * (a long history loads into arrays that double as they fill). */
  trim(): void {
    for (const cell of this.cells) cell.trim();
    if (mostlyUnused(this.count, this.order.length)) this.order = this.order.slice(0, this.count);
  }

  /** Calls `f` for every point in recorded order. */
  private each(f: (at: number, id: string, left: number) => void): void {
    const next = new Uint32Array(this.cells.length);
    for (let k = 0; k < this.count; k++) {
      const cell = this.cells[this.order[k]!]!;
      const i = next[this.order[k]!]!++;
      f(cell.at[i]!, cell.id, cell.left[i]!);
    }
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

  /** Whether some point lies after `limit`. */
  hasAfter(limit: number): boolean {
    // Walking back in recorded order: the cell of each point gives its time.
    const back = new Uint32Array(this.cells.length);
    for (let c = 0; c < this.cells.length; c++) back[c] = this.cells[c]!.n;
    for (let k = this.count - 1; k >= 0; k--) {
      const c = this.order[k]!;
      const at = this.cells[c]!.at[--back[c]!]!;
      if (at > limit) return true;
      if (at < limit - FUTURE_MS) return false;
    }
    return false;
  }

  /** Drops every point after `limit`; answers whether any went. */
  dropAfter(limit: number): boolean {
    if (!this.hasAfter(limit)) return false;
    const old = this.points;
    this.cells = [];
    this.byId.clear();
    this.count = 0;
    for (const p of old) if (p.at <= limit) this.push(p.at, p.id, p.left);
    return true;
  }

  /** The ids of the cells that have points. */
  ids(): string[] {
    return [...this.byId.keys()];
  }

  /** The file's text: one line per point, each ended by a line feed; "" without points. */
  fileText(): string {
    return [...this.fileBlocks()].join("");
  }

  /**
   * The file's text in blocks of whole lines of about FILE_BLOCK_CHARS characters, each ended by
   * a line feed, so that no list of a million lines is ever held and a caller can stop or send
   * between blocks. The store must not change while they are taken.
   */
  *fileBlocks(): Generator<string> {
    const next = new Uint32Array(this.cells.length);
    let block: string[] = [];
    let chars = 0;
    for (let k = 0; k < this.count; k++) {
      const c = this.order[k]!;
      const cell = this.cells[c]!;
      const i = next[c]!++;
      const line = pointLine({ at: cell.at[i]!, id: cell.id, left: cell.left[i]! });
      block.push(line);
      chars += line.length + 1;
      if (chars >= FILE_BLOCK_CHARS) {
        yield block.join("\n") + "\n";
        block = [];
        chars = 0;
      }
    }
    if (block.length > 0) yield block.join("\n") + "\n";
  }
}

/** About how long a block of the file's text is, in characters: a block ends with the line
 * that reaches it. */
export const FILE_BLOCK_CHARS = 1 << 18;

const OPEN = 123; // "{"
const CLOSE = 125; // "}"
const NL = 10;
const QUOTE = 34;
const BACKSLASH = 92;
const KNOWN_IDS_MAX = 256;
const MAX_DIGITS = 15;

/** What the line scanner last read; one record for the whole scan, so no object per line. */
const scanned = { next: 0, at: 0, id: "", left: 0, known: -1 };

/**
 * The whole number written as JSON writes it ("0" or no leading zero) at `from`, with
 * `scanned.next` put after it; -1 when there is none.
 */
function numberAt(text: string, from: number): number {
  let c = text.charCodeAt(from);
  if (!(c >= 48 && c <= 57)) return -1;
  let n = c - 48;
  let i = from;
  for (;;) {
    c = text.charCodeAt(++i);
    if (!(c >= 48 && c <= 57) || i - from > MAX_DIGITS) break;
    n = n * 10 + (c - 48);
  }
  if (i - from > MAX_DIGITS || (i - from > 1 && text.charCodeAt(from) === 48)) return -1;
  scanned.next = i;
  return n;
}

/** The lengths of a point line's fixed parts, which the three checks below compare. */
const HEAD_LENGTH = '{"at":'.length;
const ID_SEP_LENGTH = ',"id":"'.length;
const LEFT_SEP_LENGTH = '","left":'.length;

/** '{"at":' at `i`. */
function headAt(t: string, i: number): boolean {
  return (
    t.charCodeAt(i) === 123 &&
    t.charCodeAt(i + 1) === 34 &&
    t.charCodeAt(i + 2) === 97 &&
    t.charCodeAt(i + 3) === 116 &&
    t.charCodeAt(i + 4) === 34 &&
    t.charCodeAt(i + 5) === 58
  );
}

/** ',"id":"' at `i`. */
function idSepAt(t: string, i: number): boolean {
  return (
    t.charCodeAt(i) === 44 &&
    t.charCodeAt(i + 1) === 34 &&
    t.charCodeAt(i + 2) === 105 &&
    t.charCodeAt(i + 3) === 100 &&
    t.charCodeAt(i + 4) === 34 &&
    t.charCodeAt(i + 5) === 58 &&
    t.charCodeAt(i + 6) === 34
  );
}

/** '","left":' at `i`. */
function leftSepAt(t: string, i: number): boolean {
  return (
    t.charCodeAt(i) === 34 &&
    t.charCodeAt(i + 1) === 44 &&
    t.charCodeAt(i + 2) === 34 &&
    t.charCodeAt(i + 3) === 108 &&
    t.charCodeAt(i + 4) === 101 &&
    t.charCodeAt(i + 5) === 102 &&
    t.charCodeAt(i + 6) === 116 &&
    t.charCodeAt(i + 7) === 34 &&
    t.charCodeAt(i + 8) === 58
  );
}

/** JSON's blanks but the line feed, which never is inside a line. */
function blankAt(text: string, i: number): boolean {
  const c = text.charCodeAt(i);
  return c === 32 || c === 9 || c === 13;
}

/**
 * Whether the line from `start` to `end` can be a JSON object: "{" and "}" at its ends, blanks
 * aside. Any other line is no point, and is dropped without the JSON parser, whose failures are
 * slow: a file of junk lines would cost seconds.
 */
function mayBeObject(text: string, start: number, end: number): boolean {
  let i = start;
  let j = end - 1;
  while (i < j && blankAt(text, i)) i++;
  while (j > i && blankAt(text, j)) j--;
  return i < j && text.charCodeAt(i) === OPEN && text.charCodeAt(j) === CLOSE;
}

interface KnownIds {
  ids: string[];
  /** The store's index of each known id's cell, once it has one. */
  cells: number[];
  next: number;
}

/**
 * Reads the line that starts at `from` into `scanned` when it is exactly what `pointLine`
 * writes for whole numbers, up to and with its "}" (`scanned.next` is the position after it),
 * without the JSON parser and without cutting the line out: a history holds about a million
 * lines. False for any other line, which then takes the slow way. Nothing it accepts spans a
 * line feed. Ids seen before are shared.
 */
function compactPointAt(text: string, from: number, known: KnownIds): boolean {
  // The fixed parts are compared as written out, character by character, and the numbers read
  // where they stand: this runs for every line of the file.
  if (!headAt(text, from)) return false;
  const at = numberAt(text, from + HEAD_LENGTH);
  if (at < 0 || !idSepAt(text, scanned.next)) return false;
  const idFrom = scanned.next + ID_SEP_LENGTH;
  let id: string | null = null;
  let which = -1;
  // Snapshots write their cells in the same order each time: try the one after the last first.
  // Ids hold no quote, so only one of them can end where the text has one.
  const ids = known.ids;
  for (let n = 0, k = known.next; n < ids.length; n++, k = k + 1 === ids.length ? 0 : k + 1) {
    const cand = ids[k]!;
    const length = cand.length;
    if (text.charCodeAt(idFrom + length) !== QUOTE) continue;
    let j = 0;
    while (j < length && text.charCodeAt(idFrom + j) === cand.charCodeAt(j)) j++;
    if (j < length) continue;
    if (!leftSepAt(text, idFrom + length)) return false;
    id = cand;
    which = k;
    known.next = k + 1 === ids.length ? 0 : k + 1;
    break;
  }
  if (id === null) {
    // Ids that JSON writes as they are: printable ASCII without the quote and the backslash;
    // a line that runs on past the longest a point can be is no point.
    let i = idFrom;
    for (;;) {
      const c = text.charCodeAt(i);
      if (c === QUOTE || !(c >= 0x20 && c <= 0x7e) || c === BACKSLASH) break;
      if (i - from >= POINT_LINE_MAX) return false;
      i++;
    }
    if (!leftSepAt(text, i)) return false;
    id = text.slice(idFrom, i);
    if (ids.length < KNOWN_IDS_MAX) {
      which = ids.length;
      ids.push(id);
      known.cells.push(-1);
    }
  }
  const left = numberAt(text, idFrom + id.length + LEFT_SEP_LENGTH);
  if (left < 0 || text.charCodeAt(scanned.next) !== CLOSE) return false;
  scanned.next++;
  scanned.at = at;
  scanned.id = id;
  scanned.left = left;
  scanned.known = which;
  return true;
}

export interface LoadedHistory {
  history: HistoryStore;
  /** The text to write back when the file must be rewritten. */
  rewrite: string | null;
}

/**
 * Reads the file's text: keeps the points from the last 90 days that are not more than five
 * minutes ahead, and asks for a rewrite when a line was dropped for being bad, out of place or
 * ahead, a line was not written compactly, or the last line lacks its line feed (the next
 * append would glue onto it). Expired lines at the head of the file are only skipped: the file
 * is written in time order, so the oldest minutes fall out there at every start, and rewriting
 * the whole file for them would cost a full write per start. They go with the next rewrite,
 * or once they take up more of the file than the points kept.
 */
export function parseHistory(text: string, now: number): LoadedHistory {
  const reader = new HistoryReader(now);
  reader.feed(text);
  return reader.end();
}

/** The reader's look at whether to stop comes after this many lines (or pieces begun). */
const LINES_PER_LOOK = 64;

/**
 * Reads the file's text piece by piece as it arrives (pieces may end inside a line), so the
 * whole text never has to be held at once; `end` gives what `parseHistory` gives for the
 * pieces joined. `take` only queues a piece; `read` reads what is queued and can stop between
 * lines, so that a long history is read in slices between which the page does other work.
 */
export class HistoryReader {
  private cut: number;
  private ahead: number;
  private history = new HistoryStore();
  private keptLength = 0;
  private headLength = 0;
  private total = 0;
  private same = true;
  private carry = "";
  /** Whether the line being read is longer than a point can be: dropped up to its line feed. */
  private dropping = false;
  private lastChar = "";
  private known: KnownIds = { ids: [], cells: [], next: 0 };
  /** Pieces taken and not yet begun. */
  private queue: string[] = [];
  private queueHead = 0;
  /** The piece being read, and where in it the reading stands. */
  private piece = "";
  private from = 0;

  constructor(now: number) {
    this.cut = now - HISTORY_KEEP_DAYS * HISTORY_DAY_MS;
    this.ahead = now + FUTURE_MS;
  }

  /** Takes a piece and reads it through. */
  feed(piece: string): void {
    this.take(piece);
    this.read(() => false);
  }

  /** Queues a piece for `read`. */
  take(piece: string): void {
    if (piece.length > 0) this.queue.push(piece);
  }

  /**
   * Reads the pieces taken, in order, until all are read (true) or `enough`, asked every few
   * lines, says to stop (false); the next call goes on from there.
   */
  read(enough: () => boolean): boolean {
    let lines = 0;
    for (;;) {
      if (this.from === this.piece.length) {
        if (this.queueHead === this.queue.length) {
          this.queue = [];
          this.queueHead = 0;
          return true;
        }
        if (++lines % LINES_PER_LOOK === 0 && enough()) return false;
        this.piece = this.queue[this.queueHead]!;
        this.queue[this.queueHead++] = "";
        this.from = this.begin(this.piece);
      }
      const piece = this.piece;
      let from = this.from;
      for (;;) {
        if (++lines % LINES_PER_LOOK === 0 && enough()) {
          this.from = from;
          return false;
        }
        // Most lines are compact: read in one go, their line feed found where they end.
        const compact = compactPointAt(piece, from, this.known) && piece.charCodeAt(scanned.next) === NL;
        if (compact && scanned.next - from <= POINT_LINE_MAX) {
          this.point(scanned.at, scanned.id, scanned.left, scanned.next - from, scanned.known);
          from = scanned.next + 1;
          continue;
        }
        const end = piece.indexOf("\n", from);
        if (end < 0) break;
        if (end - from > POINT_LINE_MAX) this.same = false;
        else this.line(piece, from, end);
        from = end + 1;
      }
      if (from < piece.length) {
        if (piece.length - from > POINT_LINE_MAX) this.drop();
        else this.carry = piece.slice(from);
      }
      this.piece = "";
      this.from = 0;
    }
  }

  /**
   * Begins a piece: ends the line the last piece left open, if this piece holds its end.
   * Answers where the piece's own lines begin (its length when it holds none).
   */
  private begin(piece: string): number {
    this.total += piece.length;
    this.lastChar = piece[piece.length - 1]!;
    if (!this.dropping && this.carry.length === 0) return 0;
    // Only the line the last piece left open is joined: the piece itself is read where it
    // is, not copied behind the carried text. A line that grows past the longest a point
    // can be is let go up to its line feed, so no more of it than that is ever held.
    const end = piece.indexOf("\n");
    const open = this.carry.length + (end < 0 ? piece.length : end);
    if (this.dropping || open > POINT_LINE_MAX) {
      this.drop();
      if (end < 0) return piece.length;
      this.dropping = false;
    } else if (end < 0) {
      this.carry += piece;
      return piece.length;
    } else {
      const first = this.carry + piece.slice(0, end);
      this.carry = "";
      this.line(first, 0, first.length);
    }
    return end + 1;
  }

  /** How many pieces are taken and not yet begun. */
  get waiting(): number {
    return this.queue.length - this.queueHead;
  }

  /** The cells of the points read so far. */
  ids(): string[] {
    return this.history.ids();
  }

  /** How much of the line still open at the end of the last piece the reader holds. */
  get held(): number {
    return this.carry.length;
  }

  /** Drops the open line: it is longer than a point can be, and read no further. */
  private drop(): void {
    this.carry = "";
    this.dropping = true;
    this.same = false;
  }

  /**
   * Ends the reading (of every piece taken): the points kept, and whether the file must be
   * written again as `HistoryStore.fileText` gives it.
   */
  finish(): { history: HistoryStore; rewrite: boolean } {
    this.read(() => false);
    // A last line without its line feed still counts; the rewrite then adds the line feed.
    if (this.carry.length > 0) this.line(this.carry, 0, this.carry.length);
    this.carry = "";
    this.history.trim();
    const whole =
      this.same &&
      this.keptLength + this.headLength === this.total &&
      (this.total === 0 || this.lastChar === "\n") &&
      this.headLength <= this.keptLength;
    return { history: this.history, rewrite: !whole };
  }

  end(): LoadedHistory {
    const { history, rewrite } = this.finish();
    return { history, rewrite: rewrite ? history.fileText() : null };
  }

  private line(text: string, start: number, end: number): void {
    if (end === start) {
      this.same = false;
      return;
    }
    if (compactPointAt(text, start, this.known) && scanned.next === end) {
      this.point(scanned.at, scanned.id, scanned.left, end - start, scanned.known);
      return;
    }
    if (!mayBeObject(text, start, end)) {
      this.same = false;
      return;
    }
    const line = text.slice(start, end);
    let p: HistoryPoint | null;
    try {
      p = asPoint(JSON.parse(line));
    } catch {
      p = null;
    }
    if (!p) {
      this.same = false;
      return;
    }
    const written = pointLine(p);
    if (written !== line) this.same = false;
    this.point(p.at, p.id, p.left, written.length, -1);
  }

  /**
   * A point read from a line that takes `length` characters when written compactly; `known`
   * is the scanner's index of its id, -1 when it has none.
   */
  private point(at: number, id: string, left: number, length: number, known: number): void {
    if (left > 100) {
      this.same = false;
      return;
    }
    if (at < this.cut && this.history.size === 0) {
      this.headLength += length + 1;
      return;
    }
    if (at < this.cut || at > this.ahead) {
      this.same = false;
      return;
    }
    // The scanner's ids remember their cells, so most lines need no lookup by id.
    let c = known >= 0 ? this.known.cells[known]! : -1;
    if (c < 0) {
      c = this.history.cellOf(id);
      if (c < 0) {
        this.same = false;
        return;
      }
      if (known >= 0) this.known.cells[known] = c;
    }
    this.history.pushTo(c, at, left);
    this.keptLength += length + 1;
  }
}
