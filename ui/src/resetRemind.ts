// The bookkeeping of the 5-hour reset reminders: which resets are due to be told, the resets
// seen ahead of time, and the record of those already told (kept in the settings as
// `resetSeen`, cell id to reset time in ms).

/** A reset that lies this far back or less is still worth a reminder. */
export const RECENT_MS = 3600000;
/** Reset times of one cell closer together than this belong to the same window. */
export const SAME_WINDOW_MS = 4 * 3600000;
/** Told resets are forgotten after a week. */
export const KEEP_MS = 7 * 86400000;

/** One 5-hour cell as the reminders see it. */
export interface ResetCell {
  id: string;
  label: string;
  left: number;
  reset?: number;
}

export interface DueReset {
  id: string;
  label: string;
  reset: number;
}

/**
 * The reminders due now, in cell order. Updates `upcoming` (resets seen ahead while the cell
 * had something used) and `seen` (the reset last told per cell).
 */
export function dueResets(
  cells: readonly ResetCell[],
  upcoming: Map<string, number>,
  seen: Record<string, unknown>,
  now: number,
): DueReset[] {
  const due: DueReset[] = [];
  for (const cell of cells) {
    const tell = (reset: number) => {
      const last = seen[cell.id];
      if (typeof last === "number" && reset < last + SAME_WINDOW_MS) return;
      seen[cell.id] = reset;
      due.push({ id: cell.id, label: cell.label, reset });
    };
    const ahead = upcoming.get(cell.id);
    if (ahead !== undefined && ahead <= now) {
      upcoming.delete(cell.id);
      tell(ahead);
    }
    const reset = cell.reset;
    if (reset === undefined || !Number.isFinite(reset)) continue;
    if (reset > now) {
      if (cell.left < 100) upcoming.set(cell.id, reset);
      else upcoming.delete(cell.id);
    } else if (cell.left < 100 && now - reset <= RECENT_MS) {
      tell(reset);
    }
  }
  return due;
}

/** Drops entries that are not numbers or older than a week; answers whether any went. */
export function pruneSeen(seen: Record<string, unknown>, now: number): boolean {
  let dropped = false;
  for (const [id, at] of Object.entries(seen)) {
    if (typeof at !== "number" || !Number.isFinite(at) || at < now - KEEP_MS) {
      delete seen[id];
      dropped = true;
    }
  }
  return dropped;
}
