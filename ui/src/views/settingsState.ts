// What the settings view remembers while the page lives (never stored), and what it needs of
// the panel. The view's texts are kept as text keys and drawn in the language of the moment.
import type { LimitGroup } from "../groups";
import type { Settings } from "../settings";
import type { TextKey } from "../strings";
import type { Theme } from "../theme";
import type { AccountsCtx } from "./accounts";
import type { AutoCtx } from "./autostart";
import type { SourcesCtx } from "./sources";

/** A line the view shows: a text key and its placeholders. */
export interface Said {
  key: TextKey;
  vars?: Record<string, string>;
  /** Why, as the native side said it (not translated); shown under the line. */
  why?: string;
}

export const settingsView = {
  langOpen: false,
  quitAsked: false,
  /** A test notification was sent: the help note shows. */
  notifyAsked: false,
  /** The result of the phone test. */
  ntfyState: null as Said | null,
  /** The user chose to type a channel name of their own. */
  typingTopic: false,
  /** The last open state of the two QR boxes of the phone block, as the user left them. */
  qrOpen: {} as { store?: boolean; topic?: boolean },
  /** The update line, shown here and in the main view. */
  update: null as Said | null,
  updateNewer: false,
  installing: false,
  /** The last version the automatic check announced (or the failed install it told of). */
  announced: "",
  /** Open at login, as last known. */
  autostart: false,
};

/** Starts the view's memory afresh, as a new page load does. */
export function settingsViewReset(): void {
  Object.assign(settingsView, {
    langOpen: false,
    quitAsked: false,
    notifyAsked: false,
    ntfyState: null,
    typingTopic: false,
    qrOpen: {},
    update: null,
    updateNewer: false,
    installing: false,
    announced: "",
    autostart: false,
  });
}

/** Facts of the build the page learns at start-up. */
export interface BuildFacts {
  version: string;
  reportsAvailable: boolean;
  store: boolean;
  /** The ntfy server's host (and port), as the phone copies are sent to it; empty if unknown. */
  ntfyHost: string;
}

/** What the settings view reaches of the panel. */
export interface SettingsCtx {
  settings(): Settings;
  /** Writes the whole settings object, then sends the tray and meter items (not awaited). */
  save(): void;
  /** Draws the view on screen anew. */
  render(): void;
  /** The view on screen. */
  view(): string;
  /** Sizes the window to its content without drawing anew. */
  fit(): void;
  /** The groups of the latest snapshot, hidden ones included. */
  groups(): LimitGroup[];
  /** The screen's available width in pixels (0 when unknown). */
  availWidth(): number;
  /** Shows or hides the tray icons as the settings now say. */
  applyTray(): void;
  setTheme(theme: Theme): void;
  /** Sets the language of the texts and tells the error reports. */
  applyLanguage(code: string): void;
  build(): BuildFacts;
  accounts: AccountsCtx;
  autostart: AutoCtx;
  sources: SourcesCtx;
}
