// Desktop notices raised from the readings: limit alerts when a window falls through one of
// the user's thresholds (and a notice when a window that had dipped is full again), a one-time
// notice when Claude Code signs out, and a reminder when a 5-hour window has reset. Limit
// alerts and the sign-out notice are also copied to the phone when an ntfy topic is set.
import { invoke } from "./bridge";
import { fullKind, showsUsed } from "./display";
import { reportFailure } from "./errorCatch";
import { claudeCard, claudeSignedOut, live, type LimitGroup } from "./groups";
import { dueResets, pruneSeen, type ResetCell } from "./resetRemind";
import { isPlainObject, resetRemindOn, shows, text, type Settings } from "./settings";
import { t } from "./strings";

/** A mark is re-armed once the cell climbs more than this many points above it. */
export const REARM = 5;
/** A cell at this share left or below has dipped; its return to 100 % is told. */
export const DIPPED = 90;
/** The title of the reset reminders: the product's name, never translated. */
const REMIND_TITLE = "Tallymere";

/** What the alerts need of the page. */
export interface AlertsCtx {
  settings(): Settings;
  /** Saves the whole settings object (not awaited). */
  save(): void;
}

/**
 * The usable thresholds of `alerts` (percent used): finite numbers from 0 to 100. 100 alerts
 * when a window runs out; 0 gives a mark no window can fall through. Anything else in the
 * list (texts, null, numbers out of range) is left out.
 */
export function alertThresholds(s: Settings): number[] {
  const v = s.alerts;
  if (!Array.isArray(v)) return [];
  return v.filter((x): x is number => typeof x === "number" && Number.isFinite(x) && x >= 0 && x <= 100);
}

/** The thresholds as percent left, lowest first. */
export function alertMarks(s: Settings): number[] {
  return alertThresholds(s)
    .map((x) => 100 - x)
    .sort((a, b) => a - b);
}

/** `resetSeen` as a plain object; any other value is replaced by an empty one. */
function resetSeenOf(s: Settings): Record<string, unknown> {
  if (!isPlainObject(s.resetSeen)) s.resetSeen = {};
  return s.resetSeen as Record<string, unknown>;
}

function joined(parts: string[], sep: string): string {
  return parts.filter((p) => p !== "").join(sep);
}

/** The alert state of one page life; it starts empty with every start of the program. */
export class Alerts {
  /** Cell id to the share left at the previous check. */
  readonly seen = new Map<string, number>();
  /** Cell id to the marks already alerted. */
  readonly told = new Map<string, Set<number>>();
  /** Cells that have been at `DIPPED` or below since their last back-to-full notice. */
  readonly dipped = new Set<string>();
  /** Cell id to a reset time that lay ahead while the cell had something used. */
  readonly upcomingResets = new Map<string, number>();

  constructor(private readonly ctx: AlertsCtx) {}

  /** A desktop notice, copied to the phone when a topic is set. */
  sendAlert(title: string, body: string): void {
    invoke("notify", { title, body }).catch(reportFailure);
    const topic = text(this.ctx.settings(), "ntfyTopic", "");
    if (topic !== "") {
      // A failed phone copy is not the page's concern: the settings view tests the channel.
      invoke("ntfy_send", { topic, title, message: body }).catch(() => undefined);
    }
  }

  /** The limit alerts over the visible groups of a snapshot. */
  checkAlerts(groups: readonly LimitGroup[]): void {
    const settings = this.ctx.settings();
    const marks = alertMarks(settings);
    for (const g of groups) {
      for (const cell of live(g)) {
        const prev = this.seen.get(cell.id);
        const done = this.told.get(cell.id) ?? new Set<number>();
        for (const m of [...done]) if (cell.left > m + REARM) done.delete(m);
        if (prev !== undefined) {
          const title = t("lowTitle", { tool: g.tool, label: joined([g.name, fullKind(cell.kind)], ", ") });
          const used = showsUsed(settings, g.toolKey);
          const crossed = marks.find((m) => prev > m && cell.left <= m && !done.has(m));
          if (crossed !== undefined) {
            const body = used ? t("lowBodyUsed", { pct: 100 - cell.left }) : t("lowBody", { pct: cell.left });
            this.sendAlert(title, body);
            for (const m of marks) if (m >= crossed) done.add(m);
          } else if (cell.left === 100 && prev < 100 && this.dipped.has(cell.id)) {
            this.sendAlert(title, t(used ? "fullBodyUsed" : "fullBody"));
            this.dipped.delete(cell.id);
          }
        }
        if (cell.left <= DIPPED) this.dipped.add(cell.id);
        this.told.set(cell.id, done);
        this.seen.set(cell.id, cell.left);
      }
    }
  }

  /** The notice that Claude Code signed out: once, until a reading without error re-arms it. */
  checkClaudeOut(snapshot: Record<string, unknown>): void {
    const settings = this.ctx.settings();
    if (!shows(settings, "c") || !isPlainObject(snapshot.claude)) return;
    const out = claudeSignedOut(snapshot);
    if (out && settings.claudeOutTold !== true) {
      settings.claudeOutTold = true;
      if (alertThresholds(settings).length > 0 || resetRemindOn(settings)) {
        this.sendAlert(t("claudeOutTitle"), t("claudeOutBody"));
      }
      this.ctx.save();
    } else if (!out && settings.claudeOutTold === true && !cardError(snapshot)) {
      settings.claudeOutTold = false;
      this.ctx.save();
    }
  }

  /** The reminders of 5-hour windows that have reset; desktop only. */
  checkResets(groups: readonly LimitGroup[], now: number): void {
    const settings = this.ctx.settings();
    const cells: ResetCell[] = [];
    for (const g of groups) {
      for (const c of g.cells) {
        if (c.kind !== "5h") continue;
        const reset = c.pending ? c.passed : c.resetsAt;
        const cell: ResetCell = { id: c.id, label: joined([g.tool, g.name], " · "), left: c.left };
        if (reset !== undefined) cell.reset = reset;
        cells.push(cell);
      }
    }
    const seen = resetSeenOf(settings);
    const due = dueResets(cells, this.upcomingResets, seen, now);
    if (resetRemindOn(settings)) {
      for (const r of due) {
        invoke("notify", { title: REMIND_TITLE, body: t("resetBody", { tool: r.label }) }).catch(reportFailure);
      }
    }
    const pruned = pruneSeen(seen, now);
    if (pruned || due.length > 0) this.ctx.save();
  }
}

/** The Claude Code card carries an error text of any kind. */
function cardError(snapshot: Record<string, unknown>): boolean {
  const e = claudeCard(snapshot)?.error;
  return typeof e === "string" && e !== "";
}
