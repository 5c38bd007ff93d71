// The Sources block of the settings view: one row per source, the ones found on this computer
// with a switch, the others in "More sources"; each row's status word and its guide (why,
// steps, links, the action that sets it up, the last message). The module also keeps the
// stored-key states, runs detection once per page load, opens guides asked for from other
// views and lends the main and welcome views their set-up pieces.
import { invoke } from "../bridge";
import { html, NOTHING, type Html } from "../html";
import { sourceViews, foundNotSetUp, splitFound, onMain, type SourceView } from "../providers/cards";
import { activeSources, sourceOf, type KeyMessage, type Source } from "../providers/registry";
import { isPlainObject, objectOf, type Settings } from "../settings";
import { currentLocale, t, type TextKey } from "../strings";
import { deviceClick, deviceHtml, deviceReset, loadDevice } from "./github";
import { blockHead } from "./settingsBlocks";

/** What the module needs of the panel. */
export interface SourcesCtx {
  settings(): Settings;
  snapshot(): Record<string, unknown> | null;
  /** Draws the current view. */
  render(): void;
  /** Writes the whole settings object. */
  save(): void;
  /**
   * Puts what the settings file holds in place of the page's settings; false when it cannot be
   * read now, and the page keeps its own.
   */
  takeStored(): Promise<boolean>;
}

export interface KeyState {
  set: boolean;
  masked: string | null;
}

/** A message under a key field: its text key and, for a read failure, the error text. */
export interface KeyNote {
  k: TextKey;
  why?: string;
}

/** How long a scroll to the block holds while the panel settles, in ms. */
export const SCROLL_HOLD_MS = 2000;

// Page memory of the block; it lasts until the page is loaded again.
const memory = {
  keyState: new Map<string, KeyState>(),
  keyMsg: new Map<string, KeyNote>(),
  guideOpen: new Set<string>(),
  moreOpen: false,
  reveal: new Set<string>(),
  detectCards: null as unknown[] | null,
  detectAsked: false,
  scrollToSources: false,
  sourcesHoldUntil: 0,
  terminalOpened: new Set<string>(),
  openFailed: new Set<string>(),
  lastCtx: null as SourcesCtx | null,
  /** The number of the last switch change; only its answer is taken. */
  switchSeq: 0,
  /** Switches whose change the native side refused: the way it was switched, and why. */
  switchRefused: new Map<string, { on: boolean; why: string }>(),
};

/** Forgets the module's page memory, as a new page load does. */
export function sourcesReset(): void {
  memory.keyState.clear();
  memory.keyMsg.clear();
  memory.guideOpen.clear();
  memory.moreOpen = false;
  memory.reveal.clear();
  memory.detectCards = null;
  memory.detectAsked = false;
  memory.scrollToSources = false;
  memory.sourcesHoldUntil = 0;
  memory.terminalOpened.clear();
  memory.openFailed.clear();
  memory.lastCtx = null;
  memory.switchSeq = 0;
  memory.switchRefused.clear();
  deviceReset();
}

function redraw(): void {
  memory.lastCtx?.render();
}

// ---- keys ----

export function hasKey(id: string): boolean {
  return memory.keyState.get(id)?.set === true;
}

const GENERIC: Record<KeyMessage, TextKey> = {
  checking: "srcKeyChecking",
  saved: "srcKeySaved",
  removed: "srcKeyRemoved",
  rejected: "srcKeyRejected",
  wrong: "srcKeyWrong",
};

/** The source's own text for a key message, else the generic one. */
export function msgKey(src: Source, m: KeyMessage): TextKey {
  const own = src.action.kind === "key" ? src.action.msgs?.[m] : undefined;
  return own ?? GENERIC[m];
}

/** The message for a failed key save, by the native side's error text. */
export function keySaveNote(src: Source, error: string): KeyNote {
  const e = error.toLowerCase();
  if (e.includes("not an admin key")) return { k: "srcAdminNotAdmin" };
  if (e.includes("not accepted")) return { k: msgKey(src, "rejected") };
  if (e.includes("looks wrong")) return { k: msgKey(src, "wrong") };
  return { k: "readFailed", why: error };
}

function errorOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Reads whether a key source has a key stored; any failure counts as none. */
export async function loadKey(src: Source): Promise<void> {
  if (src.action.kind !== "key") return;
  let state: KeyState = { set: false, masked: null };
  try {
    const a = await invoke(src.action.stateCmd, { id: src.name });
    if (isPlainObject(a) && typeof a.set === "boolean") {
      state = { set: a.set, masked: typeof a.masked === "string" ? a.masked : null };
    }
  } catch {
    // no key known
  }
  memory.keyState.set(src.id, state);
}

/** The key states of every source and the GitHub sign-in, all at once. */
export async function loadKeys(): Promise<void> {
  const jobs: Promise<void>[] = activeSources().map((src) => loadKey(src));
  if (activeSources().some((src) => src.action.kind === "device")) jobs.push(loadDevice(redraw));
  await Promise.all(jobs);
}

// ---- views ----

/** One view per source, with the detection's cards and the stored keys. */
export function views(ctx: SourcesCtx): SourceView[] {
  return sourceViews(ctx.snapshot(), ctx.settings(), memory.detectCards, hasKey);
}

export function viewOf(ctx: SourcesCtx, id: string): SourceView | undefined {
  return views(ctx).find((v) => v.src.id === id);
}

/** The views by source id, for the main view. */
export function viewsById(ctx: SourcesCtx): Map<string, SourceView> {
  return new Map(views(ctx).map((v) => [v.src.id, v]));
}

export function mainShows(ctx: SourcesCtx, id: string): boolean {
  return onMain(viewOf(ctx, id));
}

/** Some source is switched off although it is on this computer. */
export function offButFound(ctx: SourcesCtx): boolean {
  return views(ctx).some((v) => v.visibility === "hide" && v.detected);
}

function keySource(v: SourceView): boolean {
  return v.src.action.kind === "key";
}

/** The text key of a row's status word; a switched-off source says so whatever its state. */
export function statusKey(v: SourceView): TextKey {
  if (v.visibility === "hide") return "srcOff";
  switch (v.state) {
    case "checking":
      return "checking";
    case "ok":
      return v.hasReading ? "srcOk" : "srcWaiting";
    case "auth_needed":
      return "signInNeeded";
    case "format_changed":
      return "srcFormat";
    case "not_running":
      return "srcNotRunning";
    case "detected_not_configured":
      return keySource(v) && !hasKey(v.src.id) ? "srcNeedsKey" : "srcWaiting";
    case "managed_by_org":
      return v.src.org?.status ?? "srcOrg";
    case "error":
      return "srcError";
    default:
      return "notFound";
  }
}

export function statusText(v: SourceView): string {
  return t(statusKey(v));
}

// ---- detection ----

function typingInField(): boolean {
  const el = typeof document === "undefined" ? null : document.activeElement;
  return el instanceof HTMLInputElement && el.type !== "checkbox" && el.value !== "";
}

/** Runs detection once per page load (and once more after `settingsClosed`). */
export function askDetect(ctx: SourcesCtx): void {
  if (memory.detectAsked) return;
  memory.detectAsked = true;
  invoke("providers_detect").then(
    (cards) => {
      if (!Array.isArray(cards)) return;
      memory.detectCards = cards;
      // What the user types is not drawn over; the next drawing shows the result.
      if (!typingInField()) ctx.render();
    },
    () => undefined,
  );
}

/** The settings view went back to the welcome view: detection may run again. */
export function settingsClosed(): void {
  memory.detectAsked = false;
  memory.reveal.clear();
}

// ---- markup ----

const attr = (on: boolean, name: string): Html => (on ? html` ${name}` : NOTHING);

function keyAction(v: SourceView, placeholder: TextKey): Html {
  const id = v.src.id;
  const state = memory.keyState.get(id);
  if (state?.set) {
    return html`<div class="info" data-src-key-in-use>${t("manusKeyInUse", { key: state.masked ?? "" })}</div><div class="chips"><button class="chip" data-do="src-key-remove" data-src="${id}">${t("manusRemove")}</button></div>`;
  }
  const label = t(placeholder);
  return html`<div class="ntfy srckey"><input type="password" data-src-key="${id}" placeholder="${label}" aria-label="${label}" spellcheck="false" autocomplete="off"><button class="chip" data-do="src-key-save" data-src="${id}">${t("manusSave")}</button></div>`;
}

function actionHtml(v: SourceView): Html {
  const a = v.src.action;
  const id = v.src.id;
  switch (a.kind) {
    case "key":
      return keyAction(v, a.placeholder);
    case "terminal": {
      if (!a.when.includes(v.state as never)) return NOTHING;
      const opened = memory.terminalOpened.has(id)
        ? html`<div class="info" data-src-opened>${t(a.opened)}</div>`
        : NOTHING;
      return html`<div class="chips"><button class="chip" data-do="src-terminal" data-src="${id}">${t(a.label)}</button></div>${opened}`;
    }
    case "open":
      if (!a.when.includes(v.state as never)) return NOTHING;
      return html`<div class="chips"><button class="chip" data-do="src-open" data-src="${id}">${t(a.label)}</button></div>${openFailedNote(v.src)}`;
    case "device":
      return deviceHtml(v, a.label);
    default:
      return NOTHING;
  }
}

function openFailedNote(src: Source): Html {
  if (!memory.openFailed.has(src.id)) return NOTHING;
  return html`<div class="info warnline" data-src-open-failed>${t("srcOpenFailed", { name: src.label() })}</div>`;
}

function guideHtml(v: SourceView): Html {
  const src = v.src;
  const keyed = keySource(v) && hasKey(src.id);
  const steps = keyed
    ? NOTHING
    : html`<ol data-src-steps>${src.steps.map((k) => html`<li>${t(k)}</li>`)}</ol>`;
  const note = src.note ? html`<div class="note" data-src-note>${t(src.note)}</div>` : NOTHING;
  const links =
    keyed || src.links.length === 0
      ? NOTHING
      : html`<div class="chips" data-src-links>${src.links.map((l) => html`<button class="chip" data-do="link" data-link="${l.link}">${t(l.label)}</button>`)}</div>`;
  const said = memory.keyMsg.get(src.id);
  const msg = said
    ? html`<div class="info${said.k === "readFailed" ? " warnline" : ""}" data-src-msg>${t(said.k, { name: src.label(), why: said.why ?? "" })}</div>`
    : NOTHING;
  const warn = src.warn ? html`<div class="info warnline" data-src-warn>${t(src.warn)}</div>` : NOTHING;
  return html`<div class="srcg" data-src-guide="${src.id}"><div class="note" data-src-why>${t(src.why)}</div>${steps}${note}${links}${actionHtml(v)}${msg}${warn}</div>`;
}

function rowHtml(v: SourceView, found: boolean): Html {
  const src = v.src;
  const id = src.id;
  const open = memory.guideOpen.has(id);
  const name = html`<span><b>${src.label()}</b> <span class="sub" data-src-status>— ${statusText(v)}</span></span>`;
  const head = found
    ? html`<label class="sname"><input type="checkbox" id="src-${id}" data-src-switch="${id}"${attr(v.visibility !== "hide", "checked")} aria-label="${t("srcSwitchAria", { name: src.label() })}">${name}</label>`
    : html`<span class="sname">${name}</span>`;
  const how = html`<button class="link" data-do="src-how" data-src="${id}" aria-expanded="${open ? "true" : "false"}">${t("srcHow")} ${open ? "▾" : "▸"}</button>`;
  return html`<div class="src" data-src="${id}"${attr(memory.reveal.has(id), "data-src-reveal")} data-src-state="${v.state}" data-src-vis="${v.visibility}"><div class="srow">${head}${how}</div>${switchRefusedNote(src)}${open ? guideHtml(v) : NOTHING}</div>`;
}

function switchRefusedNote(src: Source): Html {
  const refused = memory.switchRefused.get(src.id);
  if (!refused) return NOTHING;
  const said = t(refused.on ? "srcOnRefused" : "srcOffRefused", { name: src.label() });
  return html`<div class="saveno" data-src-refused role="alert"><div class="warnline">${said}</div><div class="detail" data-src-refused-why>${refused.why}</div></div>`;
}

/** The inner markup of the settings block `sources`. */
export function sourcesBlock(ctx: SourcesCtx): Html {
  memory.lastCtx = ctx;
  askDetect(ctx);
  const { found, more } = splitFound(views(ctx));
  if (more.some((v) => memory.reveal.has(v.src.id))) memory.moreOpen = true;
  const head = blockHead("sources", t("srcTitle"), { attr: "data-sources" });
  const foundRows =
    found.length > 0
      ? found.map((v) => rowHtml(v, true))
      : html`<div class="note" data-src-none>${t("srcNoneFound")}</div>`;
  const moreBox =
    more.length > 0
      ? html`<details class="more" data-src-more${attr(memory.moreOpen, "open")}><summary>${t("srcMore")}</summary>${more.map((v) => rowHtml(v, false))}</details>`
      : NOTHING;
  return html`${head}<div class="bdesc">${t("srcIntro")}</div><div class="srch" data-src-found>${t("foundTitle")}</div>${foundRows}${moreBox}`;
}

// ---- pieces for the main and welcome views ----

/** The chip that opens the settings at a source's guide. */
export function setUpChip(id: string): Html {
  return html`<button class="chip" data-do="settings" data-src-open-guides="${id}" data-src-setup="${id}">${t("srcSetUp")}</button>`;
}

/** The chip that opens a source's desktop program while it is closed, with `extra` beside it. */
export function openChip(ctx: SourcesCtx, id: string, extra: Html = NOTHING): Html {
  const v = viewOf(ctx, id);
  if (!v || v.src.action.kind !== "open" || v.state !== "not_running") return NOTHING;
  return html`<div class="chips"><button class="chip" data-do="src-open" data-src="${id}">${t(v.src.action.label)}</button>${extra}</div>${openFailedNote(v.src)}`;
}

function listText(names: string[]): string {
  try {
    return new Intl.ListFormat(currentLocale(), { type: "conjunction" }).format(names);
  } catch {
    return names.join(", ");
  }
}

/** Key sources found here but not set up: one line naming them, with a way to their guides. */
export function alsoLine(ctx: SourcesCtx): Html {
  const list = foundNotSetUp(views(ctx)).filter((v) => !hasKey(v.src.id));
  if (list.length === 0) return NOTHING;
  const names = listText(list.map((v) => v.src.label()));
  const ids = list.map((v) => v.src.id).join(",");
  return html`<div class="info" data-found-also>${t("srcAlso", { names })} <button class="link" data-do="settings" data-src-open-guides="${ids}">${t("srcAlsoSetup")}</button></div>`;
}

// ---- actions ----

function keyMsgSet(id: string, note: KeyNote): void {
  memory.keyMsg.set(id, note);
}

function keyField(id: string): HTMLInputElement | undefined {
  return [...document.querySelectorAll<HTMLInputElement>("input[data-src-key]")].find(
    (el) => el.dataset.srcKey === id,
  );
}

async function saveKey(src: Source, ctx: SourcesCtx): Promise<void> {
  const field = keyField(src.id);
  const text = field?.value ?? "";
  if (field) field.value = "";
  if (text.trim() === "") return;
  keyMsgSet(src.id, { k: msgKey(src, "checking") });
  ctx.render();
  try {
    await invoke("provider_key_save", { id: src.name, key: text });
    keyMsgSet(src.id, { k: msgKey(src, "saved") });
    await loadKey(src);
  } catch (e) {
    keyMsgSet(src.id, keySaveNote(src, errorOf(e)));
  }
  ctx.render();
}

async function removeKey(src: Source, ctx: SourcesCtx): Promise<void> {
  try {
    await invoke("provider_key_remove", { id: src.name });
    keyMsgSet(src.id, { k: msgKey(src, "removed") });
    await loadKey(src);
  } catch (e) {
    keyMsgSet(src.id, { k: "readFailed", why: errorOf(e) });
  }
  ctx.render();
}

async function openApp(src: Source, ctx: SourcesCtx): Promise<void> {
  memory.openFailed.delete(src.id);
  try {
    await invoke("provider_open_app", { id: src.name });
  } catch {
    memory.openFailed.add(src.id);
    ctx.render();
  }
}

function terminal(src: Source, ctx: SourcesCtx): void {
  if (src.action.kind !== "terminal") return;
  memory.terminalOpened.add(src.id);
  ctx.render();
  if (src.action.cmd === "claude_login") invoke("claude_login").catch(() => undefined);
}

/** Handles a clicked `data-do` action that begins with "src-"; answers whether it was one. */
export function sourceClick(b: HTMLElement, ctx: SourcesCtx): boolean {
  const action = b.dataset.do ?? "";
  if (!action.startsWith("src-")) return false;
  memory.lastCtx = ctx;
  if (deviceClick(action, () => ctx.render())) return true;
  const src = sourceOf(b.dataset.src ?? "");
  if (!src) return true;
  switch (action) {
    case "src-how":
      if (memory.guideOpen.has(src.id)) memory.guideOpen.delete(src.id);
      else memory.guideOpen.add(src.id);
      ctx.render();
      break;
    case "src-key-save":
      void saveKey(src, ctx);
      break;
    case "src-key-remove":
      void removeKey(src, ctx);
      break;
    case "src-terminal":
      terminal(src, ctx);
      break;
    case "src-open":
      void openApp(src, ctx);
      break;
    default:
      break;
  }
  return true;
}

/** The keys of the settings that hold a source's visibility. */
const VISIBILITY_KEYS = ["providers", "grok"] as const;

/**
 * Handles the change of a source's switch: ticked is "auto", unticked "hide". The native side
 * writes the same map and answers it; only the answer to the last change is taken, so quick
 * changes end in the state clicked last, in the page and in the file. When it refuses, the
 * switch goes back to what the file holds (the source is read as before) and its row says why.
 */
export function sourceSwitch(el: Element, ctx: SourcesCtx): boolean {
  if (!(el instanceof HTMLInputElement)) return false;
  const id = el.dataset.srcSwitch;
  if (id === undefined) return false;
  const src = sourceOf(id);
  if (!src) return true;
  const visibility = el.checked ? "auto" : "hide";
  const s = ctx.settings();
  const before: Settings = {};
  for (const key of VISIBILITY_KEYS) if (Object.hasOwn(s, key)) before[key] = s[key];
  s.providers = { ...(objectOf(s, "providers") ?? {}), [src.name]: visibility };
  if (src.name === "grok") s.grok = visibility !== "hide";
  memory.switchRefused.delete(src.id);
  ctx.render();
  const seq = ++memory.switchSeq;
  const settle = (answer: unknown) => {
    if (seq !== memory.switchSeq) return;
    if (isPlainObject(answer)) s.providers = answer;
    ctx.save();
    ctx.render();
  };
  const refused = async (e: unknown) => {
    if (seq !== memory.switchSeq) return;
    // What the file holds, or, while it cannot be read, what the page had before the change.
    const taken = await ctx.takeStored();
    if (seq !== memory.switchSeq) return;
    if (!taken) {
      for (const key of VISIBILITY_KEYS) {
        if (Object.hasOwn(before, key)) s[key] = before[key];
        else delete s[key];
      }
    }
    memory.switchRefused.set(src.id, { on: visibility !== "hide", why: errorOf(e) });
    ctx.render();
  };
  invoke("provider_visibility_set", { id: src.name, visibility }).then(settle, refused);
  return true;
}

// ---- guides opened from elsewhere, and the scroll to them ----

/** Opens the guides an element asks for (before the click opens the settings view). */
export function openGuides(el: HTMLElement): void {
  memory.reveal.clear();
  memory.guideOpen.clear();
  for (const entry of (el.dataset.srcOpenGuides ?? "").split(",")) {
    const src = sourceOf(entry.trim());
    if (!src) continue;
    memory.guideOpen.add(src.id);
    memory.reveal.add(src.id);
  }
  memory.scrollToSources = true;
  memory.sourcesHoldUntil = 0;
}

/** Whether the list is to be scrolled to the block now; holds for 2 s after the first yes. */
export function takeSourcesScroll(now = Date.now()): boolean {
  if (!memory.scrollToSources) return false;
  if (typeof document === "undefined" || !document.querySelector("[data-sources]")) return false;
  if (memory.sourcesHoldUntil === 0) memory.sourcesHoldUntil = now + SCROLL_HOLD_MS;
  if (now < memory.sourcesHoldUntil) return true;
  memory.scrollToSources = false;
  memory.sourcesHoldUntil = 0;
  memory.reveal.clear();
  return false;
}

/**
 * Scrolls the list to the Sources block's head, or to the first revealed row when that row
 * would end below the visible part; answers whether it scrolled.
 */
export function scrollSources(list: HTMLElement, now = Date.now()): boolean {
  if (!takeSourcesScroll(now)) return false;
  const head = list.querySelector<HTMLElement>("[data-sources]");
  if (!head) return false;
  const top = list.getBoundingClientRect().top;
  const offset = (el: HTMLElement) => el.getBoundingClientRect().top - top + list.scrollTop;
  const headAt = offset(head);
  const row = list.querySelector<HTMLElement>("[data-src-reveal]");
  if (row && offset(row) + row.offsetHeight > headAt + list.clientHeight) {
    list.scrollTop = offset(row);
  } else {
    list.scrollTop = headAt;
  }
  return true;
}

function onCaptureClick(ev: MouseEvent): void {
  if (!(ev.target instanceof Element)) return;
  const el = ev.target.closest<HTMLElement>("[data-src-open-guides]");
  if (el && !el.hasAttribute("disabled")) openGuides(el);
}

function onToggle(ev: Event): void {
  const el = ev.target;
  if (el instanceof HTMLDetailsElement && el.hasAttribute("data-src-more")) memory.moreOpen = el.open;
}

/** Enter in a key field saves it, as the Save chip beside it does. */
function onKey(ev: KeyboardEvent): void {
  if (ev.key !== "Enter" || !(ev.target instanceof HTMLInputElement)) return;
  const id = ev.target.dataset.srcKey;
  if (id === undefined || !memory.lastCtx) return;
  const save = [...document.querySelectorAll<HTMLElement>('[data-do="src-key-save"]')].find(
    (b) => b.dataset.src === id,
  );
  if (!save) return;
  ev.preventDefault();
  sourceClick(save, memory.lastCtx);
}

/** The document listeners of the module; installed once when the page's script loads. */
export function installSourcesListeners(): void {
  document.addEventListener("click", onCaptureClick, true);
  document.addEventListener("toggle", onToggle, true);
  document.addEventListener("keydown", onKey);
}
