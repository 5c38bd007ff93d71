// The settings view: one scrolling list of titled blocks under the page title, and a footer
// that leads back or quits. Each block's module builds its own markup; a block with nothing to
// show leaves no trace. The clicks and changes of the view's own controls come here from the
// page's listeners.
import { html, type Html } from "../html";
import { t } from "../strings";
import { accountsBlock } from "./accounts";
import { autoStartBlock } from "./autostart";
import { aboutBlock, aboutChange, aboutClick } from "./settingsAbout";
import { alertsBlock, alertsChange, testNotify } from "./settingsAlerts";
import { refusedNote, topNotes } from "./saveNotice";
import { block, type BlockKey } from "./settingsBlocks";
import { autostartChange, generalBlock } from "./settingsGeneral";
import { phoneBlock, phoneChange, phoneClick } from "./settingsPhone";
import { limitsBlock, menubarBlock, meterBlock, picksChange, picksClick } from "./settingsPicks";
import { settingsView, type SettingsCtx } from "./settingsState";
import { sourcesBlock } from "./sources";

export type { SettingsCtx } from "./settingsState";
export { languageClick } from "./settingsGeneral";

const autostartBlock = (ctx: SettingsCtx): Html => autoStartBlock(ctx.autostart);
const sourcesBlockOf = (ctx: SettingsCtx): Html => sourcesBlock(ctx.sources);

/** A block with, at its end, the refused save when the user acted in it. */
function blockSaid(key: BlockKey, inner: Html): Html {
  return block(key, inner.text.trim() === "" ? inner : html`${inner}${refusedNote(key)}`);
}

/** The scroll area and the footer of the settings view, after the drag bar. */
export function settingsBody(ctx: SettingsCtx): Html {
  const blocks = [
    blockSaid("menubar", menubarBlock(ctx)),
    blockSaid("meter", meterBlock(ctx)),
    blockSaid("limits", limitsBlock(ctx)),
    blockSaid("autostart", autostartBlock(ctx)),
    blockSaid("alerts", alertsBlock(ctx)),
    blockSaid("phone", phoneBlock(ctx)),
    blockSaid("general", generalBlock(ctx)),
    blockSaid("sources", sourcesBlockOf(ctx)),
    blockSaid("accounts", accountsBlock(ctx.accounts)),
    blockSaid("about", aboutBlock(ctx)),
  ];
  const quit = settingsView.quitAsked
    ? html`<button class="iconb" data-do="quit-yes">${t("quitYes")}</button>`
    : html`<button class="iconb" data-do="quit">${t("quit")}</button>`;
  return html`<div class="scroll sbs"><h2 class="ptitle">${t("settings")}</h2>${topNotes(true)}${blocks}</div><footer><span class="sub"></span><button class="iconb" data-do="back">${t("back")}</button>${quit}</footer>`;
}

/** A button of the view's own controls (the test notification is also the welcome view's). */
export function settingsClick(b: HTMLElement, ctx: SettingsCtx): boolean {
  if (b.dataset.do === "test-notify") {
    testNotify(ctx);
    return true;
  }
  return phoneClick(b, ctx) || picksClick(b, ctx) || aboutClick(b, ctx);
}

/** A change of one of the view's own inputs; answers whether it was one. */
export function settingsChange(el: Element, ctx: SettingsCtx): boolean {
  if (!(el instanceof HTMLInputElement)) return false;
  if (el.dataset.auto !== undefined) {
    void autostartChange(el, ctx);
    return true;
  }
  return phoneChange(el, ctx) || picksChange(el, ctx) || alertsChange(el, ctx) || aboutChange(el, ctx);
}

/** Leaving the view: the quit question is forgotten. */
export function settingsLeft(): void {
  settingsView.quitAsked = false;
}
