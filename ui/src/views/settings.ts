// The settings view: one scrolling list of titled blocks under the page title, and a footer
// that leads back. Each block's module builds its own markup; a block with nothing to show
// leaves no trace.
import { html, type Html } from "../html";
import { t } from "../strings";
import { accountsBlock, type AccountsCtx } from "./accounts";
import { block } from "./settingsBlocks";
import { sourcesBlock, type SourcesCtx } from "./sources";

export interface SettingsCtx {
  accounts: AccountsCtx;
  sources: SourcesCtx;
}

/** The scroll area and the footer of the settings view, after the drag bar. */
export function settingsBody(ctx: SettingsCtx): Html {
  const blocks = [block("sources", sourcesBlock(ctx.sources)), block("accounts", accountsBlock(ctx.accounts))];
  return html`<div class="scroll sbs"><h2 class="ptitle">${t("settings")}</h2>${blocks}</div><footer><span class="sub"></span><button class="iconb" data-do="back">${t("back")}</button></footer>`;
}
