// The native side's commands as the pages see them: every command's name with the arguments
// it takes. The native command table checks the same names and argument types before it runs a
// body; a native test reads this file and holds the two together, so a command added, renamed
// or retyped on one side fails the build's tests until the other side follows.
//
// Argument types follow the native readers: a text is a string, a number is any finite
// number, an integer a whole number, a list of texts a string array; `items` lists are records
// the body checks itself.

type NoArgs = Record<string, never>;

// --- command map (the native test reads the names between these marks) ---
export interface Commands {
  ack: { at: number };
  quit: NoArgs;
  notify: { title: string; body: string };
  settings_read: NoArgs;
  settings_write: { text: string };
  set_aside_take: NoArgs;
  history_append: { points: unknown };
  history_read: { now: number };
  history_rewrite: { now: number };
  history_drop: { now: number; times: unknown };
  history_judge: { now: number; from: number; to: number };
  resize_popover: { height: number };
  close_panel: NoArgs;
  app_version: NoArgs;
  is_pinned: NoArgs;
  set_pinned: { on: boolean };
  autostart_get: NoArgs;
  autostart_set: { on: boolean };
  is_store: NoArgs;
  error_reports_available: NoArgs;
  error_report_lang: { lang: string };
  report_js_error: { message: string; stack: string; page: string };
  open_link: { what: string };
  claude_login: NoArgs;
  accounts_enable: { on: boolean };
  grok_set: { on: boolean };
  providers_state: NoArgs;
  provider_visibility_set: { id: string; visibility: string };
  provider_open_app: { id: string };
  set_dock: { on: boolean };
  strip_set: { on: boolean };
  strip_items: NoArgs;
  set_strip_items: { items: unknown };
  strip_resize: { width: number; height?: number | null; shift?: number | null };
  strip_layout: { vertical: boolean };
  strip_layout_get: NoArgs;
  strip_reorder: { ids: string[]; moved?: number | null };
  strip_open_panel: NoArgs;
  strip_show_panel: NoArgs;
  set_on_top: { on: boolean };
  set_tray_items: { items: unknown };
  tray_visible: { on: boolean };
  ready: NoArgs;
  refresh: NoArgs;
  demo_set: { on: boolean };
  accounts_state: NoArgs;
  account_add: { tool: string };
  account_login: { id: string };
  account_remove: { id: string };
  manus_key_state: NoArgs;
  manus_key_save: { key: string };
  manus_key_remove: NoArgs;
  providers_detect: NoArgs;
  provider_key_save: { id: string; key: string };
  provider_key_state: { id: string };
  provider_key_remove: { id: string };
  github_device_state: NoArgs;
  github_device_start: NoArgs;
  github_device_cancel: NoArgs;
  github_sign_out: NoArgs;
  autostart_state: NoArgs;
  start_now_state: NoArgs;
  start_now: { target: string };
  check_update: NoArgs;
  install_update: NoArgs;
  ntfy_send: { topic: string; title: string; message: string };
  ntfy_host: NoArgs;
}
// --- end of command map ---

export type CommandName = keyof Commands;

// --- answers of the start commands (as the native side writes them; the pages check each) ---

/** Whether a target can be started now: "ready", "signedOut" or "no". */
export type StartWord = "ready" | "signedOut" | "no";

/** `start_now_state`: a word per plain tool, per extra account, and the Antigravity consent. */
export interface StartNowStateAnswer {
  claudeCode: StartWord;
  codex: StartWord;
  /** One word for both Antigravity targets. */
  antigravity: StartWord;
  /** Present only when there are extra accounts: account id to word. */
  accounts?: Record<string, StartWord>;
  agyConsent: boolean;
}

/**
 * `start_now`: how one start went. `outcome` is a result's outcome ("ok", "exit", "timeout",
 * "notReady", "noStart") or a refusal ("busy", "signedOut", "needsConsent"); after a run the
 * other three keys are there, null when the result has none.
 */
export interface StartNowAnswer {
  outcome: string;
  code?: number | null;
  reason?: string | null;
  model?: string | null;
}

/** One start of a scheduled run; absent fields are left out. */
export interface TargetResult {
  target: string;
  outcome: string;
  code?: number;
  reason?: string;
  model?: string;
  account?: string;
}

/** `autostart_state`: what the Auto-Starter can start, when it starts next, how it last went. */
export interface AutostartStateAnswer {
  offers: { claudeCode: boolean; codex: boolean; antigravity: boolean; accounts?: Record<string, boolean> };
  /** Unix ms; not later than `now` means due now; null when off or without targets. */
  next: number | null;
  nextRemind: number | null;
  perDay: number;
  last: { at: number; results: TargetResult[]; counted: boolean; retry: boolean } | null;
  /** The native clock the predictions were made from (Unix ms). */
  now: number;
}

/**
 * Receives the pieces of a long answer as they arrive. A handler that reads them later answers
 * a promise it keeps once it has taken the piece off the wire's hands: the native side sends
 * the next pieces only as those are kept, so no more than a few pieces wait in the page.
 */
export type PartHandler = (text: string) => unknown;

/**
 * What follows a command's name: its arguments (commands without arguments may leave them
 * out), then, for a caller that reads a long answer's pieces as they come, a part handler.
 */
export type CommandArgs<K extends CommandName> = Commands[K] extends NoArgs
  ? [args?: NoArgs, onPart?: PartHandler]
  : [args: Commands[K], onPart?: PartHandler];

/**
 * Commands the pages send whose native bodies are not there yet: they answer "… is not
 * available yet" until their feature lands. The native test checks that every other command
 * the pages send has a body.
 */
// --- not built yet ---
export const NOT_BUILT_YET: readonly CommandName[] = [];
// --- end of not built yet ---
