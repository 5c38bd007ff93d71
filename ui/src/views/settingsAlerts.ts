// The Notifications block of the settings view: the usage thresholds that raise a limit alert,
// the 5-hour reset reminder, and a test notification with a hint when none appears.
import { invoke } from "../bridge";
import { html, NOTHING, type Html } from "../html";
import { numberFormat } from "../intl";
import { resetRemindOn, type Settings } from "../settings";
import { currentLocale, isWindows, t } from "../strings";
import { blockHead } from "./settingsBlocks";
import { checkLine, dataAttr } from "./settingsPicks";
import { settingsView, type SettingsCtx } from "./settingsState";

/** The used-percentages a limit alert can be set at. */
export const ALERT_CHOICES = [75, 90, 95] as const;

/** The thresholds that are set (numbers only; the list keeps its order). */
export function alertsOf(s: Settings): number[] {
  return Array.isArray(s.alerts) ? s.alerts.filter((n): n is number => typeof n === "number") : [];
}

function percent(n: number): string {
  try {
    return numberFormat(currentLocale(), { style: "percent" }).format(n / 100);
  } catch {
    return `${n}%`;
  }
}

export function alertsBlock(ctx: SettingsCtx): Html {
  const s = ctx.settings();
  const set = alertsOf(s);
  const lines = ALERT_CHOICES.map((n) =>
    checkLine(percent(n), { attr: dataAttr("data-alert", String(n)), id: `al-${n}`, checked: set.includes(n) }),
  );
  const remind = checkLine(t("resetRemind"), { attr: dataAttr("data-reset-remind"), checked: resetRemindOn(s), solo: true });
  // This desktop has no notification settings page that a link could open, so the chip shows
  // only where the Windows wording applies.
  const settingsChip = isWindows()
    ? html`<button class="chip" data-do="link" data-link="notifications">${t("notifySettings")}</button>`
    : NOTHING;
  const note = settingsView.notifyAsked
    ? html`<div class="note" data-notify-note>${t("notifySent")} ${t("notifyHelp")}</div>`
    : NOTHING;
  return html`${blockHead("alerts", t("sbAlerts"))}<div class="seth">${t("alertsTitle")}</div><div class="ilist">${lines}</div>${remind}<div class="note">${t("resetRemindHelp")}</div><div class="chips"><button class="chip" data-do="test-notify">${t("testNotify")}</button>${settingsChip}</div>${note}`;
}

/** A test notification (also offered by the welcome view); its answer is not awaited. */
export function testNotify(ctx: { render(): void }): void {
  settingsView.notifyAsked = true;
  invoke("notify", { title: "Tallymere", body: t("testBody") }).catch(() => undefined);
  ctx.render();
}

/** Handles a change of the block's boxes; answers whether it was one. */
export function alertsChange(el: HTMLInputElement, ctx: SettingsCtx): boolean {
  const s = ctx.settings();
  if (el.dataset.alert !== undefined) {
    const n = Number(el.dataset.alert);
    if (!(ALERT_CHOICES as readonly number[]).includes(n)) return true;
    const rest = alertsOf(s).filter((x) => x !== n);
    s.alerts = el.checked ? [...rest, n] : rest;
  } else if (el.dataset.resetRemind !== undefined) {
    s.resetRemind = el.checked;
  } else {
    return false;
  }
  ctx.save();
  return true;
}
