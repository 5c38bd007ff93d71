// The Accounts block of the settings view: the usual sign-in and the extra accounts of each
// tool, a nickname for each, adding an account (the native side opens a sign-in terminal),
// signing one in again, and removing one after a question.
import {
  accountNumber,
  accountsKnown,
  emailOf,
  parseAccountsState,
  setAccountsKnown,
  TOOLS,
  type ListedAccount,
  type Tool,
} from "../accounts";
import { invoke } from "../bridge";
import { html, NOTHING, type Html } from "../html";
import { isPlainObject, objectOf, textMap, type Settings } from "../settings";
import { t, type TextKey } from "../strings";
import { blockHead } from "./settingsBlocks";

/** The longest nickname kept, in characters. */
export const NICK_MAX = 40;

/** What the block needs of the panel. */
export interface AccountsCtx {
  settings(): Settings;
  /** Writes the whole settings object. */
  save(): void;
  snapshot(): Record<string, unknown> | null;
  /** Draws the current view when it is the settings or the main view. */
  render(): void;
  toolName(tool: Tool): string;
  /** The clean-up after an account was removed. */
  removed(id: string): void;
}

// Page memory of the block. `said` maps a row key (an account id, a tool name for the usual
// sign-in, or "add:<tool>" for the add line) to the text key of the message under it; `busy`
// holds the rows whose add or remove command has not answered yet.
const view = {
  removeAsk: "",
  said: new Map<string, TextKey>(),
  busy: new Set<string>(),
};

/** Forgets the block's page memory, as a new page load does. */
export function accountsViewReset(): void {
  view.removeAsk = "";
  view.said.clear();
  view.busy.clear();
  setAccountsKnown(null);
}

/** Asks the native side for the accounts again; draws when the answer differs from the last. */
export async function refreshAccounts(ctx: AccountsCtx): Promise<void> {
  let answer: unknown;
  try {
    answer = await invoke("accounts_state");
  } catch {
    return;
  }
  const next = parseAccountsState(answer);
  const before = JSON.stringify(accountsKnown());
  setAccountsKnown(next);
  if (JSON.stringify(next) !== before) ctx.render();
}

/**
 * What a command that failed says: the native side refuses every change while the accounts file
 * cannot be read, which the answer fetched after the failure tells.
 */
async function failedSaid(ctx: AccountsCtx): Promise<TextKey> {
  await refreshAccounts(ctx);
  return accountsKnown()?.unreadable ? "acctRefused" : "acctFailed";
}

function message(ctx: AccountsCtx, key: string, tool: Tool): Html {
  const said = view.said.get(key);
  if (!said) return NOTHING;
  const warn = said === "acctFailed" || said === "acctRefused" ? " warnline" : "";
  return html`<div class="info${warn}" data-acct-msg>${t(said, { name: ctx.toolName(tool) })}</div>`;
}

function statusOf(a: ListedAccount): string {
  if (a.signedIn === false) return t("acctSignedOut");
  if (!a.email && a.signedIn !== true) return t("acctWaiting");
  return "";
}

function chip(label: string, act: string, id: string, disabled = false): Html {
  const off = disabled ? html` disabled aria-busy="true"` : NOTHING;
  return html`<button class="chip" data-do="${act}" data-acct="${id}"${off}>${label}</button>`;
}

/** One row: the usual sign-in of a tool (no account given) or one extra account. */
function rowHtml(ctx: AccountsCtx, tool: Tool, a: ListedAccount | null): Html {
  const key = a ? a.id : tool;
  const head = a ? t("acctNumber", { n: accountNumber(a.id) }) : t("acctDefault");
  const email = a ? a.email : (emailOf(ctx.snapshot(), tool) ?? null);
  const plan = a?.plan ? t("plan", { plan: a.plan }) : "";
  const sub = [email ?? "", plan, a ? statusOf(a) : ""].filter((x) => x !== "").join(" · ");
  const nick = textMap(ctx.settings(), "accountNicks")[key] ?? "";
  const field = html`<div class="ntfy"><input type="text" data-acct-nick="${key}" value="${nick}" maxlength="${NICK_MAX}" placeholder="${t("acctNick")}" aria-label="${head}: ${t("acctNick")}" spellcheck="false" autocomplete="off"></div>`;
  const asking = view.removeAsk === key;
  const ask = asking ? html`<div class="note" data-acct-ask>${t("acctRemoveAsk")}</div>` : NOTHING;
  let chips: Html = NOTHING;
  if (a) {
    const busy = view.busy.has(a.id);
    const signIn = a.signedIn !== true ? chip(t("acctSignIn"), "acct-login", a.id) : NOTHING;
    const remove = asking
      ? html`${chip(t("acctRemoveYes"), "acct-remove-yes", a.id)}${chip(t("acctKeep"), "acct-remove-no", a.id)}`
      : chip(t("acctRemove"), "acct-remove", a.id, busy);
    chips = html`<div class="chips">${signIn}${remove}</div>`;
  }
  return html`<div class="acct" data-acct-row="${key}"><div class="acct-top"><b>${head}</b> <span class="sub" data-acct-email>${sub}</span></div>${field}${ask}${chips}${message(ctx, key, tool)}</div>`;
}

function toolHtml(ctx: AccountsCtx, tool: Tool, list: ListedAccount[], max: number): Html {
  const mine = list.filter((a) => a.tool === tool);
  const rows = [rowHtml(ctx, tool, null), ...mine.map((a) => rowHtml(ctx, tool, a))];
  const adding = view.busy.has(`add:${tool}`);
  const more =
    mine.length >= max
      ? html`<div class="note" data-acct-max>${t("acctMax", { n: max })}</div>`
      : html`<div class="chips"><button class="chip" data-do="acct-add" data-tool="${tool}"${adding ? html` disabled aria-busy="true"` : NOTHING}>${t("acctAdd")}</button></div>`;
  return html`<div class="acct-tool" data-acct-tool="${tool}"><div class="seth">${ctx.toolName(tool)}</div>${rows}${more}${message(ctx, `add:${tool}`, tool)}</div>`;
}

/** Why the accounts file cannot be read, while it cannot: the list is empty for that reason. */
function unreadableNote(why: string | null): Html {
  if (why === null) return NOTHING;
  return html`<div class="saveno" data-acct-unreadable role="alert"><div class="warnline">${t("acctUnreadable")}</div><div class="detail" data-acct-why>${why}</div></div>`;
}

/** The inner markup of the settings block `accounts`; empty until the first valid answer. */
export function accountsBlock(ctx: AccountsCtx): Html {
  const state = accountsKnown();
  if (!state) return NOTHING;
  const tools = TOOLS.filter((tool) => state.installed[tool] || state.list.some((a) => a.tool === tool));
  if (tools.length === 0 && state.unreadable === null) return NOTHING;
  const head = blockHead("accounts", t("acctTitle"), { attr: "data-acct-title" });
  return html`${head}<div class="bdesc">${t("acctHelp")}</div>${unreadableNote(state.unreadable)}${tools.map((tool) => toolHtml(ctx, tool, state.list, state.max))}`;
}

// ---- actions ----

async function add(b: HTMLElement, ctx: AccountsCtx): Promise<void> {
  const tool: Tool = b.dataset.tool === "codex" ? "codex" : "claude";
  const key = `add:${tool}`;
  // A second click while the first add runs would open a second terminal for a second account.
  if (view.busy.has(key)) return;
  view.busy.add(key);
  view.said.delete(key);
  ctx.render();
  try {
    const answer = await invoke("account_add", { tool });
    const id = isPlainObject(answer) && typeof answer.id === "string" ? answer.id : "";
    if (id) view.said.set(id, "acctOpened");
    await refreshAccounts(ctx);
  } catch {
    view.said.set(key, await failedSaid(ctx));
  } finally {
    view.busy.delete(key);
  }
  ctx.render();
}

async function login(id: string, ctx: AccountsCtx): Promise<void> {
  try {
    await invoke("account_login", { id });
    view.said.set(id, "acctOpened");
  } catch {
    view.said.set(id, await failedSaid(ctx));
  }
  ctx.render();
}

async function remove(id: string, ctx: AccountsCtx): Promise<void> {
  view.removeAsk = "";
  if (view.busy.has(id)) return;
  view.busy.add(id);
  ctx.render();
  try {
    await invoke("account_remove", { id });
  } catch {
    view.busy.delete(id);
    view.said.set(id, await failedSaid(ctx));
    ctx.render();
    return;
  }
  view.busy.delete(id);
  view.said.delete(id);
  const s = ctx.settings();
  const nicks = { ...(objectOf(s, "accountNicks") ?? {}) };
  delete nicks[id];
  s.accountNicks = nicks;
  ctx.removed(id);
  ctx.save();
  await refreshAccounts(ctx);
  ctx.render();
}

/** Handles a click on one of the block's buttons; answers whether it was one. */
export function accountsClick(b: HTMLElement, ctx: AccountsCtx): boolean {
  const id = b.dataset.acct ?? "";
  switch (b.dataset.do) {
    case "acct-add":
      void add(b, ctx);
      return true;
    case "acct-login":
      void login(id, ctx);
      return true;
    case "acct-remove":
      view.removeAsk = id;
      ctx.render();
      return true;
    case "acct-remove-no":
      view.removeAsk = "";
      ctx.render();
      return true;
    case "acct-remove-yes":
      void remove(id, ctx);
      return true;
    default:
      return false;
  }
}

/** Handles the change of a nickname field; answers whether it was one. */
export function accountsChange(el: Element, ctx: AccountsCtx): boolean {
  if (!(el instanceof HTMLInputElement)) return false;
  const key = el.dataset.acctNick;
  if (key === undefined || key === "") return false;
  const value = Array.from(el.value.trim()).slice(0, NICK_MAX).join("");
  const s = ctx.settings();
  const nicks = { ...(objectOf(s, "accountNicks") ?? {}) };
  if (value === "") delete nicks[key];
  else nicks[key] = value;
  s.accountNicks = nicks;
  ctx.save();
  ctx.render();
  return true;
}
