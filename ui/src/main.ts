// The panel page: page state, start-up, the views and their one `render`, fitting the window to
// the content, the drag bar, the routing of clicks, and what the page does with each snapshot.
import { Alerts } from "./alerts";
import { catchErrors, failureText, reportFailure } from "./errorCatch";
import { bridgeInit, emit, invoke, listen, windowOp } from "./bridge";
import type { CommandArgs, CommandName } from "./commands";
import { installCardDrag, renderAllowed } from "./cardDrag";
import { dragBar } from "./frame";
import { allGroups, visible, type LimitGroup } from "./groups";
import {
  finite,
  historyBody,
  historyClock,
  HistoryStore,
  historyUnreadNote,
  HistoryWriter,
  loadHistory,
  snapshotPoints,
  type ArrivedPoints,
} from "./history";
import { html, type Html } from "./html";
import { mainBody, type MainCtx } from "./mainView";
import { setStoreEdition } from "./providers/registry";
import {
  codexName,
  defaultSettings,
  forgetAccount,
  isPlainObject,
  migrateSettings,
  textList,
  trayHidden,
  type Settings,
} from "./settings";
import { changesApply, changesOf, orderChanges, readStored, type SettingsOp } from "./storedSettings";
import { setLanguage, t } from "./strings";
import { applyTheme, asTheme, flipped, type Theme } from "./theme";
import { stripRecord, trayLists } from "./tray";
import { accountsChange, accountsClick, refreshAccounts, type AccountsCtx } from "./views/accounts";
import {
  autoStartChange,
  autoStartClick,
  refresh as refreshAutoStart,
  remindNotice,
  targetLabel,
  type AutoCtx,
} from "./views/autostart";
import { consentBody } from "./views/consent";
import { isStartTarget } from "./views/startButton";
import {
  consentGiven,
  fitStartMsgs,
  refreshStartStates,
  revealStartWhy,
  startButton,
  startInfo,
  startName,
  startNow,
  startWhyLine,
  startWhyReset,
  type StartCtx,
} from "./views/startNow";
import { fieldCommitted, redraw } from "./views/fieldKeep";
import {
  languageClick,
  settingsBody,
  settingsChange,
  settingsClick,
  settingsLeft,
  type SettingsCtx,
} from "./views/settings";
import { autoCheckUpdate, updateText, UPDATE_EVERY_MS } from "./views/settingsAbout";
import { readAutostart } from "./views/settingsGeneral";
import { qrToggle } from "./views/settingsPhone";
import { settingsView } from "./views/settingsState";
import { noteActed, saveNotice, setAsideAdd, setAsideOf, topNotes, type RefusedKind } from "./views/saveNotice";
import {
  installSourcesListeners,
  loadKeys,
  scrollSources,
  settingsClosed,
  sourceClick,
  sourceSwitch,
  viewsById,
  type SourcesCtx,
} from "./views/sources";
import { welcomeBody } from "./views/welcome";

catchErrors("main");

export const REFRESH_WAIT_MS = 45000;
export const PANEL_MARGIN = 6;
const PIN_RENDER_MS = 800;
const SCREEN_WATCH_MS = 1000;
const MIN_HEIGHT = 120;
/** How often the reset reminders look again without waiting for a new reading. */
export const REMIND_TICK_MS = 60000;

export type ViewName = "main" | "settings" | "history" | "welcome" | "consent";

/** The page state that every part of the panel reads and writes. */
export const state = {
  settings: defaultSettings() as Settings,
  last: null as Record<string, unknown> | null,
  /**
   * The usage history; empty until the file has loaded (`historyLoaded`), so that what draws
   * from it (forecasts, sparklines, charts, tools known from it) shows nothing meanwhile
   * rather than what a part of the file would give.
   */
  history: new HistoryStore(),
  historyLoaded: false,
  /** Why the history file cannot be read, when it cannot: nothing is written to it meanwhile. */
  historyUnread: null as string | null,
  /** The settings are the file's: false while the page runs on defaults, the file unread. */
  settingsRead: false,
  /** While the history loads, the cells it has shown points of so far (tools used before). */
  historyIds: [] as string[],
  historyDays: 7,
  historyGroup: "",
  view: "main" as ViewName,
  lastRendered: "",
  refreshing: false,
  settingsFromWelcome: false,
  pinned: false,
  traySent: null as boolean | null,
  reportsAvailable: false,
  storeBuild: false,
  appVersion: "",
  /** The ntfy server's host, as the build names it. */
  ntfyHost: "",
  consentFor: null as string | null,
  opened: new Set<string>(),
  signInOpened: false,
  accountsTold: null as boolean | null,
};

/** Writes of the history file, in the order they are asked for. */
const historyWriter = new HistoryWriter({ invoke }, (e) =>
  reportFailure(e),
);

/**
 * The points of the snapshots that come while the history loads, or while its file cannot be read;
 * they join it once it is loaded.
 */
const arrivedPoints: ArrivedPoints[] = [];

/** The limit alerts, the sign-out notice and the reset reminders of this page life. */
export const alerts = new Alerts({
  settings: () => state.settings,
  save: () => saveSettings("page").catch(reportFailure),
});

/** Renderers of the views other than the main view, added by the modules that draw them. */
const VIEWS = new Map<ViewName, () => Html>([
  ["history", renderHistory],
  ["settings", renderSettings],
  ["consent", renderConsent],
  ["welcome", renderWelcome],
]);

function app(): HTMLElement | null {
  return document.getElementById("app");
}

/** What the Sources block, the welcome view and the main view's set-up pieces reach of the page. */
export const sourcesCtx: SourcesCtx = {
  settings: () => state.settings,
  snapshot: () => state.last,
  render: () => render(),
  save,
  takeStored: async () => (await takeStored()) === null,
};

/** What the main and welcome views show at the top: the files' notices. */
function viewNotices(): Html {
  return html`${topNotes()}${historyUnreadNote(state.historyUnread)}`;
}

function mainCtx(): MainCtx {
  const s = state.settings;
  const now = Date.now();
  return {
    settings: s,
    snapshot: state.last,
    now,
    groups: visible(allGroups(state.last, { settings: s, now }), s),
    views: viewsById(sourcesCtx),
    sources: sourcesCtx,
    opened: state.opened,
    signInOpened: state.signInOpened,
    refreshing: state.refreshing,
    history: state.history,
    historyIds: state.historyLoaded ? undefined : state.historyIds,
    update: {
      text: updateText(),
      newer: settingsView.updateNewer,
      installing: settingsView.installing,
      store: state.storeBuild,
    },
    mac: typeof navigator !== "undefined" && navigator.platform.includes("Mac"),
    start: { button: startButton, why: startWhyLine },
    notices: viewNotices(),
  };
}

export function renderMain(): Html {
  startWhyReset();
  return html`${dragBar({ settings: state.settings, pinned: state.pinned })}${mainBody(mainCtx())}`;
}

/** The groups of the last snapshot, hidden ones included. */
function lastGroups() {
  return state.last ? allGroups(state.last, { settings: state.settings, now: Date.now() }) : [];
}

export function renderHistory(): Html {
  const body = historyBody({
    groups: lastGroups(),
    groupId: state.historyGroup,
    days: state.historyDays,
    history: state.history,
    loading: !state.historyLoaded,
    unread: state.historyUnread,
    settings: state.settings,
    now: Date.now(),
  });
  return html`${dragBar({ settings: state.settings, pinned: state.pinned })}${body}`;
}

/** What the Accounts block of the settings view reaches of the page. */
export const accountsCtx: AccountsCtx = {
  settings: () => state.settings,
  save,
  snapshot: () => state.last,
  render: () => {
    if (state.view === "settings" || state.view === "main") render();
  },
  toolName: (tool) => (tool === "claude" ? t("claude") : codexName(state.settings)),
  removed: (id) => {
    forgetAccount(state.settings, id);
    // Its cards leave at once, before the next snapshot.
    const last = state.last;
    if (last && Array.isArray(last.accounts)) {
      last.accounts = last.accounts.filter((a) => !(isPlainObject(a) && a.id === id));
    }
    updateTray();
  },
};

/** What the Auto-Starter block reaches of the page. */
export const autoCtx: AutoCtx = {
  settings: () => state.settings,
  save: () => saveSettings().catch(reportFailure),
  render: () => {
    if (state.view === "settings") render();
  },
  label: (x) => targetLabel(x, state.settings, state.last),
};

/** What the settings view reaches of the page. */
export const settingsCtx: SettingsCtx = {
  settings: () => state.settings,
  save,
  render: () => render(),
  view: () => state.view,
  fit: () => fit(0),
  groups: lastGroups,
  availWidth: () => (typeof screen === "undefined" ? 0 : screen.availWidth),
  applyTray: () => applyTray(),
  setTheme: (theme) => setTheme(theme),
  applyLanguage: (code) => applyLanguage(code),
  build: () => ({
    version: state.appVersion,
    reportsAvailable: state.reportsAvailable,
    store: state.storeBuild,
    ntfyHost: state.ntfyHost,
  }),
  accounts: accountsCtx,
  autostart: autoCtx,
  sources: sourcesCtx,
};

export function renderSettings(): Html {
  return html`${dragBar({ settings: state.settings, pinned: state.pinned })}${settingsBody(settingsCtx)}`;
}

export function renderConsent(): Html {
  return html`${dragBar({ settings: state.settings, pinned: state.pinned })}${consentBody()}`;
}

// ---- starting a 5-hour window ----

/** A target: the consent view asks for it; null: back to the main view. */
function askConsent(x: string | null): void {
  state.consentFor = x;
  state.view = x === null ? "main" : "consent";
  render();
}

/** Starts asked for in the panel. */
export const startCtx: StartCtx = {
  settings: () => state.settings,
  save: () => saveSettings().catch(reportFailure),
  render: () => {
    if (state.view === "main" || state.view === "consent") render();
    // The meter's items carry the start words too.
    if (state.last) updateTray();
  },
  consent: askConsent,
};

/** Starts asked for on the meter: a needed consent brings the panel up for the question. */
export const meterStartCtx: StartCtx = {
  ...startCtx,
  consent: (x) => {
    askConsent(x);
    if (x !== null) invoke("strip_show_panel").catch(() => undefined);
  },
};

/** The start field of a group's meter item. */
function startOf(g: LimitGroup): Record<string, unknown> | undefined {
  const info = g.wake ? startInfo(g.wake, startName(g)) : undefined;
  return info ? { ...info } : undefined;
}

/** The meter's start-why: the panel comes up at the reason of that target's last start. */
export function showStartWhy(x: string): void {
  if (state.view !== "main") {
    state.view = "main";
    render();
  }
  invoke("strip_show_panel").catch(() => undefined);
  requestAnimationFrame(() => {
    const root = app();
    if (root) revealStartWhy(root, x);
  });
}

export function renderWelcome(): Html {
  const body = welcomeBody({
    sources: sourcesCtx,
    notifyAsked: settingsView.notifyAsked,
    store: state.storeBuild,
    notices: viewNotices(),
  });
  return html`${dragBar({ settings: state.settings, pinned: state.pinned })}${body}`;
}

/** Draws the current view and fits the window to it. */
export function render(): void {
  if (!renderAllowed(Date.now())) return;
  const root = app();
  if (!root) return;
  const same = state.lastRendered === state.view;
  const keep = same ? (root.querySelector<HTMLElement>(".scroll")?.scrollTop ?? 0) : 0;
  const draw = VIEWS.get(state.view) ?? renderMain;
  redraw(root, draw().text);
  if (draw === renderMain) fitStartMsgs(root);
  state.lastRendered = state.view;
  fit(keep);
}

function heightOf(sel: string): number {
  return document.querySelector<HTMLElement>(sel)?.offsetHeight ?? 0;
}

function chrome(): number {
  return heightOf("#app > footer") + heightOf("#app > .grab") + heightOf("[data-update-main]") + 2;
}

/**
 * Caps the scrolling list to the window; answers false when the page has none. The cap is held
 * by the page's root, which a redraw never changes: on the list itself, every redraw that
 * changes a text would take it away until it is set again, and a layout in between (a
 * measure of the view) drops the list's scroll bar and brings it back, which shows the engine's
 * overlay scroll bar and fades it out again, repainting the panel for seconds each minute.
 */
function capList(): boolean {
  const root = app();
  if (!root?.querySelector(":scope > .scroll")) return false;
  const cap = `${Math.max(0, window.innerHeight - chrome())}px`;
  if (root.style.getPropertyValue("--list-cap") !== cap) root.style.setProperty("--list-cap", cap);
  return true;
}

/** How long the list's cap follows the window after the native side answered a resize. */
const FOLLOW_MS = 1500;
const FOLLOW_STEP_MS = 15;

/**
 * Re-caps the list once the window's height is no longer `before`, looking every few
 * milliseconds for at most FOLLOW_MS. The window takes its new height a moment after the
 * resize answer, and the web engine's resize event (and its next frame) can come a second
 * after that: until then the list would keep its old cap, cut short in a grown window.
 */
let following: ReturnType<typeof setInterval> | undefined;
function capFollowing(before: number): void {
  clearInterval(following);
  const until = Date.now() + FOLLOW_MS;
  const step = (): void => {
    if (window.innerHeight === before && Date.now() < until) return;
    clearInterval(following);
    capList();
  };
  following = setInterval(step, FOLLOW_STEP_MS);
  step();
}

/** Sizes the panel window to its content; a non-zero `keep` is the scroll offset to restore. */
export function fit(keep = 0): void {
  capList();
  requestAnimationFrame(() => {
    if (!capList()) return;
    const list = document.querySelector<HTMLElement>("#app > .scroll")!;
    if (keep) list.scrollTop = keep;
    const avail = screen.availHeight;
    const room = avail > 0 ? Math.max(MIN_HEIGHT, avail - 2 * PANEL_MARGIN) : Infinity;
    const height = Math.min(list.scrollHeight + chrome(), room);
    const before = window.innerHeight;
    const restore = () => {
      if (Math.abs(height - before) >= 1) capFollowing(before);
      requestAnimationFrame(() => {
        if (!scrollSources(list) && keep) list.scrollTop = keep;
      });
    };
    invoke("resize_popover", { height }).then(restore, restore);
  });
}

/** Who asks for a write: the user, for a change, or the page, for what it keeps for itself. */
type SaveCause = "user" | "page";

/** Writes the whole settings object, then tells the tray and the meter what to show. */
export async function saveSettings(cause: SaveCause = "user"): Promise<void> {
  await writeSettings(cause);
  updateTray();
}

/**
 * Writes the whole settings object, and only settings read from the file: a page that began on
 * the defaults because the file could not be read notes the user's change and reads the file
 * first (`readFirst`). When the native side refuses, the page says why where the user acted
 * and, in the same drawing, shows what the file holds: it goes back to the file's settings, or
 * keeps its own while the file cannot be read. The notice stays until a write goes through.
 */
async function writeSettings(cause: SaveCause): Promise<void> {
  if (!state.settingsRead) {
    changeNote(cause);
    const unread = await readFirst();
    if (unread !== null) return refused(cause, unread, false);
  }
  try {
    await invoke("settings_write", { text: JSON.stringify(state.settings) });
  } catch (e) {
    const unread = await takeStored();
    refused(cause, unread ?? failureText(e), unread === null);
    return;
  }
  ownSettings = true;
  // The save may have kept a file that was not settings aside first.
  void takeSetAside();
  if (saveNotice.refused === null) return;
  saveNotice.refused = null;
  redrawn();
}

/**
 * Says that a write did not go through, in the same drawing as the settings the file holds,
 * which the page has `taken`; not taken: the file cannot be read now (`why` says why), and the
 * page keeps its own and makes the write once it reads. A change of the user's that was not
 * saved stays said as such until a write goes through.
 */
function refused(cause: SaveCause, why: string, taken: boolean): void {
  const kind: RefusedKind = !taken ? "unread" : cause === "user" ? "change" : "settings";
  if (!taken && owed !== "user") owed = cause;
  const changeSaid = saveNotice.refused !== null && saveNotice.refusedKind === "change";
  if (!(kind === "settings" && changeSaid)) saveNotice.refusedKind = kind;
  saveNotice.refused = why;
  redrawn();
}

/**
 * While the page runs on the defaults because the file could not be read: the settings as of
 * its last write, and the user's changes since it began, each as what it does to the settings.
 */
let unreadBase: Settings = {};
const userChanges: SettingsOp[] = [];

/**
 * Notes what the user changed since the last write while the page runs on the defaults. What
 * the page changes for itself is not noted: `putStored` keeps it over the file's settings.
 */
function changeNote(cause: SaveCause): void {
  if (cause === "user") userChanges.push(...changesOf(unreadBase, state.settings));
  unreadBase = JSON.parse(JSON.stringify(state.settings)) as Settings;
}

/** A write refused because the file could not be read, tried again once it reads: whose it was. */
let owed: SaveCause | null = null;

/**
 * The page's settings are the user's: read from a file that held some, or written since. A copy
 * a read keeps aside then is of settings the page holds, which it saves again.
 */
let ownSettings = false;

/** Whether settings read from the file are the user's own rather than the defaults. */
function ownOf(stored: Settings): boolean {
  return JSON.stringify(stored) !== JSON.stringify(defaultSettings());
}

/** The read of the file that the writes asked for while the page runs on the defaults share. */
let firstRead: Promise<string | null> | null = null;

/**
 * Reads the file for a page that began on the defaults because the file could not be read, and
 * takes its settings with the user's changes since made again over them: null once the page's
 * settings are those, else why the file still cannot be read.
 */
function readFirst(): Promise<string | null> {
  firstRead ??= readStored().then((stored) => {
    firstRead = null;
    if (typeof stored === "string") return stored;
    if (state.settingsRead) return null;
    state.settingsRead = true;
    ownSettings = ownOf(stored);
    changesApply(stored, userChanges.splice(0));
    putStored(stored);
    // The welcome view came from the defaults.
    if (state.view === "welcome" && state.settings.welcomed === true) state.view = "main";
    if (saveNotice.refusedKind === "unread") saveNotice.refused = null;
    updateTray();
    redrawn();
    return null;
  });
  return firstRead;
}

/**
 * Tries again what the file could not take: a page on the defaults reads it (`readFirst`), and a
 * write refused because it could not be read is made once it reads. Answers once the page has
 * the file's settings or knows that it still cannot read them.
 */
async function settingsRetry(): Promise<void> {
  if (!state.settingsRead && (await readFirst()) !== null) return;
  const cause = owed;
  owed = null;
  if (cause !== null) saveSettings(cause).catch(reportFailure);
}

/**
 * Puts what the file holds in place of the page's settings, as a refused write does (a page on
 * the defaults takes it with the user's changes made again over it): null once it has, else why
 * the file cannot be read now, and the page keeps its own.
 */
async function takeStored(): Promise<string | null> {
  if (!state.settingsRead) return readFirst();
  const stored = await readStored();
  if (typeof stored === "string") return stored;
  ownSettings = ownOf(stored);
  putStored(stored);
  return null;
}

/** Draws the view again once start-up has drawn it; start-up draws the notices itself. */
function redrawn(): void {
  if (state.lastRendered !== "") render();
}

/**
 * What the page keeps in the settings file for itself: notices already sent. A refused write
 * leaves them as the page has them, so that a notice is not sent again, nor the same write
 * tried again, at every snapshot. The meter's groups already seen are recorded again over the
 * stored settings (`stripKnown` with `stripBar`), for the same reason.
 */
const PAGE_KEPT = ["resetSeen", "claudeOutTold"];

/** Puts the settings the file holds in place of the page's, and applies what changed. */
function putStored(stored: Settings): void {
  migrateSettings(stored);
  const s = state.settings;
  for (const key of PAGE_KEPT) {
    if (Object.hasOwn(s, key)) stored[key] = s[key];
    else delete stored[key];
  }
  stripRecord({ settings: stored, snapshot: state.last, now: Date.now() });
  const before = { ...s };
  for (const key of Object.keys(s)) delete s[key];
  Object.assign(s, stored);
  if (before.lang !== s.lang) applyLanguage(String(s.lang));
  if (before.theme !== s.theme) {
    applyTheme(s.theme);
    tellMeter("theme", asTheme(s.theme));
  }
  if (before.onTop !== s.onTop) {
    const on = s.onTop !== false;
    invoke("set_on_top", { on }).catch(reportFailure);
    tellMeter("on-top", on);
  }
  if (before.stripVertical !== s.stripVertical) {
    invoke("strip_layout", { vertical: s.stripVertical === true }).catch(reportFailure);
  }
  if (before.strip !== s.strip) invoke("strip_set", { on: s.strip === true }).catch(reportFailure);
  if (before.dock !== s.dock) invoke("set_dock", { on: s.dock !== false }).catch(reportFailure);
  applyTray();
}

function tellMeter(event: string, payload: unknown): void {
  try {
    emit(event, payload);
  } catch {
    // the meter may not be there
  }
}

/** The ids of the meter's items as last sent, in its order: what the meter shows. */
let meterShown: string[] = [];

/** Builds the tray and meter items and sends both lists; the native side drops repeats. */
export function updateTray(): void {
  const lists = trayLists(
    { settings: state.settings, snapshot: state.last, now: Date.now(), startOf },
    typeof screen === "undefined" ? 0 : screen.availWidth,
  );
  if (lists.settingsChanged) void writeSettings("page");
  invoke("set_tray_items", { items: lists.tray }).catch(reportFailure);
  invoke("set_strip_items", { items: lists.strip }).catch(reportFailure);
  meterShown = lists.strip.flatMap((item) => (item.id === undefined ? [] : [item.id]));
}

/** Saves without waiting; a failed write goes to the error reports. */
function save(): void {
  saveSettings().catch(reportFailure);
}

/** Tells the native side whether the tray icons show, when that changed. */
export function applyTray(): void {
  const shown = !trayHidden(state.settings);
  if (shown === state.traySent) return;
  state.traySent = shown;
  invoke("tray_visible", { on: shown }).catch(reportFailure);
}

export function applyLanguage(code: string): void {
  setLanguage(code);
  invoke("error_report_lang", { lang: document.documentElement.lang }).catch(() => undefined);
}

// ---- theme, on top, layout ----

export function setTheme(theme: Theme): void {
  state.settings.theme = theme;
  applyTheme(theme);
  tellMeter("theme", theme);
  save();
  render();
}

export function setOnTop(on: boolean): void {
  state.settings.onTop = on;
  invoke("set_on_top", { on }).catch(reportFailure);
  tellMeter("on-top", on);
  save();
  render();
}

export function flipLayout(): void {
  const vertical = state.settings.stripVertical !== true;
  state.settings.stripVertical = vertical;
  invoke("strip_layout", { vertical }).catch(reportFailure);
  save();
  render();
}

// ---- snapshots ----

/** What the page does with each snapshot; a failing step never stops the steps after it. */
export function onSnapshot(payload: unknown): void {
  if (!isPlainObject(payload)) return;
  const s = payload;
  state.last = s;
  state.refreshing = false;
  const retried = settingsRetry().catch(reportFailure);
  step(() => {
    // A clock set back: points after this snapshot's time are held aside before new ones come,
    // and those held come back once the clock reaches them. While the history loads, the load
    // does it with the snapshot's points.
    if (!state.historyLoaded) return;
    void historyClock(state.history, historyWriter, s.at, historyBack);
  });
  step(() => {
    applyTray();
    if (!state.accountsTold) {
      state.accountsTold = true;
      invoke("accounts_enable", { on: true }).catch(() => undefined);
    }
  });
  // The alerts take the user's marks and phone topic: while the page runs on the defaults they
  // wait for the file's read this snapshot brought.
  if (s.demo !== true && state.settingsRead) step(() => raiseAlerts(s));
  else if (s.demo !== true) void retried.then(() => step(() => raiseAlerts(s)));
  step(() => {
    const points = snapshotPoints(s, state.settings, Date.now());
    if (!state.historyLoaded) {
      arrivedPoints.push({ at: s.at, points });
      return;
    }
    // While the file cannot be read the points wait for it as well: the load that reads it
    // writes them.
    if (state.historyUnread !== null) arrivedPoints.push({ at: s.at, points });
    state.history.add(points);
    void historyWriter.append(points);
  });
  step(historyRetry);
  step(updateTray);
  step(() => void takeSetAside());
  step(() => void refreshStartStates(startCtx));
  step(() => {
    invoke("ack", { at: s.at as number }).catch(reportFailure);
  });
  if (state.view === "main" || state.view === "welcome") step(render);
  if (state.view === "settings") step(() => void refreshAccounts(accountsCtx));
}

/**
 * Asks which data files that could not be read were kept aside since the last question (at
 * start-up, when the native side says it kept one, after each save that went through, then as
 * each pass has read the files); each notice shows until it is closed. A read that kept the
 * settings while the page held the user's leaves the defaults in the file for every other
 * reader: the page saves its own again.
 */
async function takeSetAside(): Promise<void> {
  let kept: unknown;
  try {
    kept = await invoke("set_aside_take");
  } catch {
    return;
  }
  if (!Array.isArray(kept)) return;
  const told = kept.map(setAsideOf).filter((k) => k !== null);
  if (told.length === 0) return;
  let again = false;
  for (const k of told) {
    const resave = k.file === "settings" && !k.saved && state.settingsRead && ownSettings;
    again ||= resave;
    setAsideAdd({ file: k.file, path: k.path, then: k.saved ? "saved" : resave ? "again" : "defaults", why: k.why });
  }
  redrawn();
  if (again) saveSettings("page").catch(reportFailure);
}

/** The notices a (not demo) snapshot raises, over its visible groups. */
function raiseAlerts(s: Record<string, unknown>): void {
  const now = Date.now();
  const groups = visible(allGroups(s, { settings: state.settings, now }), state.settings);
  step(() => alerts.checkAlerts(groups));
  step(() => alerts.checkResets(groups, now));
  step(() => alerts.checkClaudeOut(s));
}

/** The minute tick of the reset reminders, over the last snapshot's visible groups. */
function remindTick(): void {
  const s = state.last;
  if (!s || s.demo === true) return;
  step(() => {
    const now = Date.now();
    alerts.checkResets(visible(allGroups(s, { settings: state.settings, now }), state.settings), now);
  });
}

function step(fn: () => void): void {
  try {
    fn();
  } catch (e) {
    reportFailure(e);
  }
}

// ---- clicks ----

let refreshTimer: ReturnType<typeof setTimeout> | null = null;

function refresh(): void {
  if (state.refreshing) return;
  state.refreshing = true;
  render();
  if (refreshTimer) clearTimeout(refreshTimer);
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    if (!state.refreshing) return;
    state.refreshing = false;
    if (state.view === "main") render();
  }, REFRESH_WAIT_MS);
  invoke("refresh").catch(reportFailure);
}

function openHistory(): void {
  if (state.historyGroup === "") state.historyGroup = lastGroups()[0]?.id ?? "";
  openView("history");
}

function openView(view: ViewName): void {
  if (!VIEWS.has(view)) return;
  if (view === "settings") state.settingsFromWelcome = state.view === "welcome";
  state.view = view;
  render();
  if (view === "settings") {
    void refreshAutoStart(autoCtx);
    void refreshAccounts(accountsCtx);
    void readAutostart(settingsCtx);
  }
}

function back(): void {
  settingsLeft();
  state.consentFor = null;
  const toWelcome =
    state.view === "settings" && state.settingsFromWelcome && state.settings.welcomed !== true;
  state.settingsFromWelcome = false;
  if (toWelcome) settingsClosed();
  state.view = toWelcome ? "welcome" : "main";
  render();
}

function unpin(): void {
  keepFirstRun();
  state.pinned = false;
  invoke("set_pinned", { on: false })
    .then(() => invoke("close_panel"))
    .catch(reportFailure);
  render();
}

function toggleMode(b: HTMLElement): void {
  const key = b.dataset.tool ?? "";
  const used = textList(state.settings, "used").filter((k) => k !== key);
  if (b.dataset.used === "1") used.push(key);
  state.settings.used = used;
  save();
  render();
}

function hideGroup(id: string): void {
  state.settings.hidden = [...textList(state.settings, "hidden"), id];
  save();
  render();
}

function toggleOpen(id: string): void {
  if (state.opened.has(id)) state.opened.delete(id);
  else state.opened.add(id);
  render();
}

let firstRunKept = false;

/**
 * Closing the panel before the welcome view is finished (on it, or in the settings opened from
 * it) writes the settings once: the native side opens the panel by itself at log-in only while
 * no settings file exists, and a user without any tool yet would otherwise meet it at every
 * log-in. The welcome view stays until it is finished.
 */
function keepFirstRun(): void {
  if (firstRunKept || state.settings.welcomed === true) return;
  firstRunKept = true;
  saveSettings("page").catch(reportFailure);
}

const ACTIONS: Record<string, (b: HTMLElement) => void> = {
  close: () => {
    keepFirstRun();
    invoke("close_panel").catch(reportFailure);
  },
  unpin,
  history: openHistory,
  "hist-group": (b) => {
    state.historyGroup = b.dataset.group ?? "";
    render();
  },
  "hist-days": (b) => {
    const n = Number(b.dataset.days);
    if (Number.isFinite(n) && n > 0) state.historyDays = n;
    render();
  },
  "start-now": (b) => {
    const x = b.dataset.target;
    if (isStartTarget(x)) void startNow(x, startCtx);
  },
  "start-consent-yes": () => void consentGiven(state.consentFor, startCtx),
  "welcome-done": () => {
    state.settings.welcomed = true;
    state.view = "main";
    save();
    render();
  },
  link: (b) => void invoke("open_link", { what: b.dataset.link ?? "" }).catch(reportFailure),
  mode: toggleMode,
  theme: (b) => setTheme(asTheme(b.dataset.themeVal)),
  "theme-flip": () => setTheme(flipped()),
  "on-top": () => setOnTop(state.settings.onTop === false),
  "layout-flip": flipLayout,
  refresh,
  back,
  "claude-login": () => {
    state.signInOpened = true;
    render();
    invoke("claude_login").catch(reportFailure);
  },
  settings: () => openView("settings"),
  "set-aside-ok": (b) => {
    saveNotice.setAside = saveNotice.setAside.filter((k) => k.file !== b.dataset.file);
    render();
  },
};

function onClick(ev: MouseEvent): void {
  if (!(ev.target instanceof Element)) return;
  noteActed(ev.target);
  const hide = ev.target.closest<HTMLElement>("[data-hide]");
  if (hide) return hideGroup(hide.dataset.hide ?? "");
  if (languageClick(ev.target, settingsCtx)) return;
  const b = ev.target.closest<HTMLElement>("button[data-do]");
  if (b) {
    if (b.hasAttribute("disabled")) return;
    if (sourceClick(b, sourcesCtx) || accountsClick(b, accountsCtx) || autoStartClick(b, autoCtx)) return;
    if (settingsClick(b, settingsCtx)) return;
    ACTIONS[b.dataset.do ?? ""]?.(b);
    return;
  }
  const group = ev.target.closest<HTMLElement>("[data-open]");
  if (group) toggleOpen(group.dataset.open ?? "");
}

/** A text field reports its change when it loses focus or on Enter. */
function onChange(ev: Event): void {
  if (!(ev.target instanceof Element)) return;
  noteActed(ev.target);
  fieldCommitted(ev.target);
  if (autoStartChange(ev.target, autoCtx)) return;
  if (accountsChange(ev.target, accountsCtx)) return;
  if (sourceSwitch(ev.target, sourcesCtx)) return;
  settingsChange(ev.target, settingsCtx);
}

/** A press on the drag bar (not on one of its buttons) moves the window and pins the panel. */
function onBarPress(ev: MouseEvent): void {
  if (ev.button !== 0 || !(ev.target instanceof Element)) return;
  if (!ev.target.closest(".grab") || ev.target.closest("button")) return;
  try {
    windowOp("start_dragging");
  } catch (e) {
    reportFailure(e);
  }
  if (state.pinned) return;
  state.pinned = true;
  invoke("set_pinned", { on: true }).catch(reportFailure);
  setTimeout(render, PIN_RENDER_MS);
}

// ---- the screen watcher ----

let screenSize = "";

function screenText(): string {
  return `${screen.availWidth}x${screen.availHeight}`;
}

function typing(): boolean {
  const el = document.activeElement;
  if (!(el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement)) return false;
  const textual = !(el instanceof HTMLInputElement) || !["checkbox", "radio", "button"].includes(el.type);
  return textual && document.hasFocus();
}

function watchScreen(): void {
  const now = screenText();
  if (now === screenSize || typing()) return;
  screenSize = now;
  step(updateTray);
  render();
}

// ---- start-up ----

/** A start-up command; a failure gives the fallback and is reported. */
async function ask<K extends CommandName, T>(cmd: K, fallback: T, ...args: CommandArgs<K>): Promise<unknown> {
  try {
    return await invoke(cmd, ...args);
  } catch (e) {
    reportFailure(e);
    return fallback;
  }
}

function installListeners(): void {
  installSourcesListeners();
  document.addEventListener("mousedown", onBarPress, true);
  installCardDrag({
    saveOrder: (keys, shown, moved) => saveCardOrder(keys, shown, moved),
    render,
    now: () => Date.now(),
  });
  document.addEventListener("click", onClick);
  // The QR boxes' toggle events do not bubble: they are caught on their way down.
  document.addEventListener("toggle", qrToggle, true);
  document.addEventListener("change", onChange);
  listen("refit", () => fit(0));
  listen("theme-flip", () => setTheme(flipped()));
  listen("on-top-flip", () => setOnTop(state.settings.onTop === false));
  listen("layout-flip", () => flipLayout());
  listen("start-now", (x) => {
    if (isStartTarget(x)) void startNow(x, meterStartCtx);
  });
  listen("start-why", (x) => {
    if (isStartTarget(x)) showStartWhy(x);
  });
  listen("autostart", () => {
    if (state.view === "settings") void refreshAutoStart(autoCtx);
  });
  listen("autostart-remind", (payload) => remindNotice(payload, state.settings));
  // The native side keeps a copy aside whenever a read or a write finds a file broken, a
  // failed command's included: it says so at once, so the notice waits for no pass.
  listen("set-aside", () => void takeSetAside());
  if (typeof matchMedia === "function") {
    matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => render());
  }
}

/**
 * Loads the history file, then draws again what draws from it once the page has drawn. A
 * history that comes in pieces is read once `drawn` (the first drawing) has come.
 */
async function historyLoad(drawn: Promise<void>): Promise<void> {
  const began = performance.now();
  try {
    // The cards of tools the history knows of but that are not found now show as soon as
    // the history names them.
    const seen = (ids: string[]) => {
      state.historyIds = ids;
      if (state.view === "main" && state.last) step(render);
    };
    const loaded = await loadHistory({ invoke }, historyWriter, Date.now(), arrivedPoints, undefined, seen, drawn, undefined, historyBack);
    state.history = loaded.history;
    state.historyUnread = loaded.unread;
  } catch (e) {
    reportFailure(e);
    // What the snapshots brought meanwhile is kept all the same.
    for (const { points } of arrivedPoints.splice(0)) {
      state.history.add(points);
      void historyWriter.append(points);
    }
  }
  // Nothing can come between the load's end and this: a snapshot is a task of its own.
  state.historyLoaded = true;
  // For the start-up benchmarks, which read it from the page's timeline: up to the end of the
  // rewrite the load asked for, if any.
  void historyWriter.idle().then(() => performance.measure("history-load", { start: began }));
  if (state.lastRendered !== "" && (state.view === "main" || state.view === "history")) step(render);
}

/** Draws again what draws from the history once held points the clock reached are back in it. */
function historyBack(): void {
  if (state.historyLoaded && state.lastRendered !== "" && (state.view === "main" || state.view === "history")) step(render);
}

let historyRetrying = false;

/**
 * Reads the history file again while it cannot be read, once a snapshot at a time: once it reads,
 * the points of the snapshots since join the file's and are written to it, and the notice goes.
 */
function historyRetry(): void {
  if (!state.historyLoaded || state.historyUnread === null || historyRetrying) return;
  historyRetrying = true;
  // The history kept meanwhile holds the queued points already: a read that fails again
  // leaves it as it is.
  loadHistory({ invoke }, historyWriter, Date.now(), arrivedPoints, undefined, undefined, undefined, state.history, historyBack)
    .then((loaded) => {
      const told = state.historyUnread !== loaded.unread;
      state.history = loaded.history;
      state.historyUnread = loaded.unread;
      if (told && state.lastRendered !== "" && (state.view === "main" || state.view === "history")) step(render);
    })
    .catch(reportFailure)
    .finally(() => (historyRetrying = false));
}

/**
 * The user's card order: these keys first, then the earlier entries that are not among them;
 * `moved` is the card the user moved in the order `shown`.
 */
export function saveCardOrder(keys: string[], shown: string[], moved: string): void {
  const rest = textList(state.settings, "cardOrder").filter((k) => !keys.includes(k));
  orderSave("cardOrder", [...keys, ...rest], shown, keys, moved);
}

/**
 * Saves an order list (the cards' or the meter's) the user changed from `shown` to `now` by
 * moving `moved` (or entries found from the two orders): the page keeps `list`, its new whole
 * order. On the defaults the whole order is the defaults' own, so the change is noted as the
 * moves it is, made again within the file's order once it reads.
 */
function orderSave(key: string, list: string[], shown: string[], now: string[], moved?: string): void {
  if (!state.settingsRead) userChanges.push(...orderChanges(key, shown, now, moved));
  state.settings[key] = list;
  save();
}

export async function start(): Promise<void> {
  bridgeInit();
  installListeners();
  // Settings that cannot be read are said, and the page runs on the defaults without writing
  // them until it has read the file.
  const stored = await readStored();
  if (typeof stored === "string") {
    state.settings = defaultSettings();
    unreadBase = defaultSettings();
    saveNotice.refused = stored;
    saveNotice.refusedKind = "unread";
  } else {
    state.settings = stored;
    state.settingsRead = true;
    ownSettings = ownOf(stored);
  }
  step(() => applyLanguage(String(state.settings.lang)));
  step(() => applyTheme(state.settings.theme));
  const version = await ask("app_version", "");
  state.appVersion = typeof version === "string" ? version : "";
  const ntfyHost = await ask("ntfy_host", "");
  state.ntfyHost = typeof ntfyHost === "string" ? ntfyHost : "";
  state.storeBuild = (await ask("is_store", false)) === true;
  setStoreEdition(state.storeBuild);
  state.reportsAvailable = (await ask("error_reports_available", false)) === true;
  if (migrateSettings(state.settings)) void writeSettings("page");
  void takeSetAside();
  await loadKeys();
  if (state.storeBuild && state.settings.demo === true) {
    invoke("demo_set", { on: true }).catch(reportFailure);
  }
  // The meter's new order and the model the user dragged in it (none from a caller that does
  // not name it: the move is then found from the two orders).
  listen("strip-order", (payload) => {
    if (!isPlainObject(payload) || !Array.isArray(payload.ids)) return;
    const order = payload.ids.filter((x) => typeof x === "string");
    const moved = typeof payload.moved === "string" && order.includes(payload.moved) ? payload.moved : undefined;
    orderSave("stripOrder", order, meterShown, order, moved);
    meterShown = order;
  });
  invoke("strip_layout", { vertical: state.settings.stripVertical === true }).catch(reportFailure);
  state.traySent = true;
  step(applyTray);
  if (state.settings.strip === true) {
    await ask("strip_set", null, { on: true });
    step(updateTray);
  }
  if (state.settings.welcomed !== true) state.view = "welcome";
  // The cards draw from the first snapshot on; the history comes in beside them, read in
  // stretches once the page has drawn, and what draws from it follows once it is all there.
  // It is asked for before the last questions of start-up, so that no history, or a short one,
  // is mostly all there before the first drawing; the native side reads it on a thread of its
  // own, and a history that comes after the first drawing draws again.
  let drawn: () => void = () => undefined;
  void historyLoad(new Promise<void>((go) => (drawn = go)));
  state.pinned = (await ask("is_pinned", false)) === true;
  listen("snapshot", onSnapshot);
  step(render);
  drawn();
  await ask("ready", null);
  void autoCheckUpdate(settingsCtx);
  setInterval(() => void autoCheckUpdate(settingsCtx), UPDATE_EVERY_MS);
  setInterval(remindTick, REMIND_TICK_MS);
  screenSize = screenText();
  setInterval(watchScreen, SCREEN_WATCH_MS);
  // The native side sizes the window after the page drew: the list's cap follows the window.
  window.addEventListener("resize", () => capList());
  window.addEventListener("resize", watchScreen);
  document.addEventListener("visibilitychange", watchScreen);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") keepFirstRun();
    else settingsRetry().catch(reportFailure);
  });
}

if (typeof document !== "undefined" && document.getElementById("app")) {
  void start();
}
