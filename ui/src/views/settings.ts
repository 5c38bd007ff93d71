// The settings view: one scrolling list of titled blocks under the page title, and a footer
// that leads back. Each block's module builds its own markup; a block with nothing to show
// leaves no trace.
import { html, type Html } from "../html";
import { t } from "../strings";
import { accountsBlock, type AccountsCtx } from "./accounts";
import { autoStartBlock, type AutoCtx } from "./autostart";
import { block } from "./settingsBlocks";

export interface SettingsCtx {
  accounts: AccountsCtx;
  autostart: AutoCtx;
}

/** The scroll area and the footer of the settings view, after the drag bar. */
export function settingsBody(ctx: SettingsCtx): Html {
  const blocks = [block("autostart", autoStartBlock(ctx.autostart)), block("accounts", accountsBlock(ctx.accounts))];
  return html`<div class="scroll sbs"><h2 class="ptitle">${t("settings")}</h2>${blocks}</div><footer><span class="sub"></span><button class="iconb" data-do="back">${t("back")}</button></footer>`;
}
