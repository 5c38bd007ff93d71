// The About block of the settings view, the update line it shares with the main view, the
// update check (on request, after start-up and every 6 hours) and the install.
import { invoke } from "../bridge";
import { html, NOTHING, type Html } from "../html";
import { errorReportsOn, isPlainObject } from "../settings";
import { t } from "../strings";
import { blockHead } from "./settingsBlocks";
import { checkLine, dataAttr } from "./settingsPicks";
import { settingsView, type Said, type SettingsCtx } from "./settingsState";

export const UPDATE_EVERY_MS = 6 * 60 * 60 * 1000;

const MAKER = "Kestrelwick";

/** The update line in the language of the moment; empty when there is none. */
export function updateText(): string {
  const u = settingsView.update;
  return u ? t(u.key, u.vars) : "";
}

/** A version text of the answer, else empty. */
function versionOf(v: unknown): string {
  return typeof v === "string" ? v : "";
}

/**
 * How `install_update` refuses a program file that the user may not replace: such a program
 * is updated by the system's package manager, so no install is offered for it.
 */
export const BY_PACKAGE_MANAGER = "Tallymere was installed by the system's package manager; update it with the package manager";

/**
 * Why the announced package is not offered: it was installed and the program restarted as
 * another version. That release is not offered again until the manifest announces another, so
 * the line says so instead of asking for a later try.
 */
function failedOf(a: Record<string, unknown>): string {
  return typeof a.failed === "string" ? a.failed.trim() : "";
}

/** The line that a `check_update` answer gives, and whether an install is offered. */
export function checkOutcome(answer: unknown): { said: Said; newer: boolean } {
  const a = isPlainObject(answer) ? answer : {};
  const failed = failedOf(a);
  if (failed !== "") return { said: { key: "updateNotOffered", why: failed }, newer: false };
  if (a.newer === true && a.managed === true) return { said: { key: "updateManaged", vars: { v: versionOf(a.latest) } }, newer: false };
  if (a.newer === true) return { said: { key: "updateReady", vars: { v: versionOf(a.latest) } }, newer: true };
  if (a.noBuild === true) return { said: { key: "updateNoBuild" }, newer: false };
  return { said: { key: "upToDate", vars: { v: versionOf(a.current) } }, newer: false };
}

export function aboutBlock(ctx: SettingsCtx): Html {
  const s = ctx.settings();
  const b = ctx.build();
  const reports = b.reportsAvailable
    ? html`${checkLine(t("errorReports"), { attr: dataAttr("data-err-reports"), checked: errorReportsOn(s), solo: true })}<div class="note">${t("errorReportsHelp")}</div>`
    : NOTHING;
  const check = b.store ? NOTHING : html`<button class="chip" data-do="check-update">${t("checkUpdates")}</button>`;
  const line = updateText();
  const why = settingsView.update?.why;
  const update =
    line !== ""
      ? html`<div class="note" data-update>${line}${
          settingsView.updateNewer ? html` <button class="link" data-do="install-update">${t("updateNow")}</button>` : NOTHING
        }</div>${why ? html`<div class="note updwhy" data-update-why>${t("updateWhy", { why })}</div>` : NOTHING}`
      : NOTHING;
  const quit = settingsView.quitAsked ? html`<div class="note warnline" data-quit-ask>${t("quitAsk")}</div>` : NOTHING;
  const facts = html`<div class="note" data-about><div>Tallymere · ${t("version", { v: b.version })}</div><div>${t("madeBy", { name: MAKER })}</div><div>${t(b.reportsAvailable ? "localOnlyReports" : "localOnly")}</div></div>`;
  return html`${blockHead("about", t("about"))}${facts}${reports}<div class="chips"><button class="chip" data-do="link" data-link="website">${t("website")}</button><button class="chip" data-do="link" data-link="support">${t("reportProblem")}</button>${check}</div>${update}${quit}`;
}

async function checkNow(ctx: SettingsCtx): Promise<void> {
  settingsView.update = { key: "checking" };
  settingsView.updateNewer = false;
  settingsView.installing = false;
  ctx.render();
  try {
    const { said, newer } = checkOutcome(await invoke("check_update"));
    settingsView.update = said;
    settingsView.updateNewer = newer;
  } catch {
    settingsView.update = { key: "updateFailed" };
    settingsView.updateNewer = false;
  }
  ctx.render();
}

async function install(ctx: SettingsCtx): Promise<void> {
  settingsView.installing = true;
  settingsView.update = { key: "updating" };
  settingsView.updateNewer = false;
  ctx.render();
  try {
    // On success the program restarts and this page goes with it.
    await invoke("install_update");
  } catch (e) {
    settingsView.installing = false;
    const why = e instanceof Error ? e.message.trim() : "";
    // The package manager's refusal is said in the user's language; any other reason is shown
    // as the native side gave it, so that a failure that no retry mends says what it is.
    settingsView.update =
      why === BY_PACKAGE_MANAGER ? { key: "updateByPackageManager" } : { key: "updateInstallFailed", ...(why !== "" ? { why } : {}) };
    ctx.render();
  }
}

/**
 * The automatic check: tells of each new version once per page load, and of an installed update
 * that the restarted program found to be another version (in the view only); silent otherwise.
 */
export async function autoCheckUpdate(ctx: SettingsCtx): Promise<void> {
  let answer: unknown;
  try {
    answer = await invoke("check_update");
  } catch {
    return;
  }
  if (!isPlainObject(answer)) return;
  const failed = failedOf(answer);
  if (answer.newer !== true && failed === "") return;
  const v = versionOf(answer.latest);
  const told = failed !== "" ? `failed: ${failed}` : v;
  if (told === "" || told === settingsView.announced) return;
  settingsView.announced = told;
  const { said, newer } = checkOutcome(answer);
  settingsView.updateNewer = newer;
  settingsView.update = said;
  // A program the package manager keeps is not told to update from the settings.
  if (newer) invoke("notify", { title: "Tallymere", body: t("updateAuto", { v }) }).catch(() => undefined);
  if (ctx.view() === "settings" || ctx.view() === "main") ctx.render();
}

/** The About block's buttons and the footer's Quit; answers whether the button was one. */
export function aboutClick(b: HTMLElement, ctx: SettingsCtx): boolean {
  switch (b.dataset.do) {
    case "check-update":
      void checkNow(ctx);
      return true;
    case "install-update":
      if (!settingsView.installing) void install(ctx);
      return true;
    case "quit":
      settingsView.quitAsked = true;
      ctx.render();
      return true;
    case "quit-yes":
      invoke("quit").catch(() => undefined);
      return true;
    default:
      return false;
  }
}

/** The error-report box; answers whether the element was it. */
export function aboutChange(el: HTMLInputElement, ctx: SettingsCtx): boolean {
  if (el.dataset.errReports === undefined) return false;
  ctx.settings().errorReports = el.checked;
  ctx.save();
  return true;
}
