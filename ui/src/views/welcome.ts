// The welcome view, shown in place of the main view until the user finishes it once: what the
// ring colours mean, the user's tools with a one-word state and a "Set up" chip each, a test
// notification, and the note on opening at log-in.
import { html, NOTHING, type Html } from "../html";
import type { SourceView } from "../providers/cards";
import { isWindows, t, type TextKey } from "../strings";
import { askDetect, hasKey, setUpChip, statusText, views, type SourcesCtx } from "./sources";

/** Claude Code, Codex, Antigravity, Grok and Manus, in this order. */
export const WELCOME_TOOLS = ["c", "x", "a", "g", "m"] as const;

export type ToolWord = "off" | "checking" | "ready" | "key" | "signedOut" | "closed" | "found" | "missing" | "error";

export const WORD_KEY: Record<Exclude<ToolWord, "error">, TextKey> = {
  off: "srcOff",
  checking: "checking",
  ready: "srcStateReady",
  key: "srcStateKey",
  signedOut: "srcStateSignedOut",
  closed: "srcStateClosed",
  found: "found",
  missing: "srcStateMissing",
};

/** Words that need nothing from the user: their rows get no "Set up" chip. */
export const SETTLED: ReadonlySet<ToolWord> = new Set<ToolWord>(["ready", "found", "checking"]);

/** One word for a tool's state; a key source is never called installed or signed out. */
export function toolWord(v: SourceView): ToolWord {
  const keyed = v.src.action.kind === "key";
  if (v.visibility === "hide") return "off";
  switch (v.state) {
    case "checking":
      return "checking";
    case "ok":
      return "ready";
    case "auth_needed":
      return keyed ? "key" : "signedOut";
    case "not_running":
      return "closed";
    case "detected_not_configured":
      return keyed && !hasKey(v.src.id) ? "key" : "found";
    case "not_detected":
      return keyed ? "key" : "missing";
    default:
      return "error";
  }
}

function wordText(v: SourceView, word: ToolWord): string {
  if (word === "error") return statusText(v);
  const text = t(WORD_KEY[word]);
  return word === "ready" ? `✓ ${text}` : text;
}

/** The list of the user's tools (asks for detection once). */
export function toolsBlock(ctx: SourcesCtx): Html {
  askDetect(ctx);
  const byId = new Map(views(ctx).map((v) => [v.src.id, v]));
  const rows = WELCOME_TOOLS.map((id) => byId.get(id))
    .filter((v): v is SourceView => v !== undefined)
    .map((v) => {
      const word = toolWord(v);
      const cls = word === "ready" ? "wok" : "sub";
      const chip = SETTLED.has(word) ? NOTHING : html` ${setUpChip(v.src.id)}`;
      return html`<div class="line wtool" data-tool="${v.src.id}" data-tool-state="${word}"><span class="wname">${v.src.label()}</span><span class="wstate"><span class="${cls}" data-tool-word>${wordText(v, word)}</span>${chip}</span></div>`;
    });
  return html`<div class="seth" data-tools>${t("welcomeToolsTitle")}</div><div class="note" data-tools-intro>${t("welcomeToolsIntro")}</div><div class="note" data-tools-browser>${t("welcomeToolsBrowser")}</div><div class="wtools">${rows}</div>`;
}

export interface WelcomeCtx {
  sources: SourcesCtx;
  /** A test notification was sent in this page load. */
  notifyAsked: boolean;
  /** The store edition (which does not open at log-in by itself). */
  store: boolean;
  /** Notices about the settings file, at the top of the list. */
  notices?: Html;
}

/** The scroll area and the footer of the welcome view, after the drag bar. */
export function welcomeBody(ctx: WelcomeCtx): Html {
  const tray = isWindows() ? html`<div class="note" data-welcome-tray>${t("welcomeTrayWin")}</div>` : NOTHING;
  const sent = ctx.notifyAsked ? html`<div class="info" data-notify-note>${t("notifySent")}</div>` : NOTHING;
  const section = html`<section class="tool welcome" data-welcome><h2 class="ptitle">${t("welcomeTitle")}</h2><div class="note" data-welcome-logo>${t("welcomeLogo")}</div>${tray}${toolsBlock(ctx.sources)}<div class="note" data-welcome-notify>${t("welcomeNotify")}</div><div class="chips"><button class="primary" data-do="test-notify">${t("allowNotify")}</button></div>${sent}<div class="note" data-welcome-login>${t(ctx.store ? "welcomeLoginOff" : "welcomeLogin")}</div></section>`;
  return html`<div class="scroll">${ctx.notices ?? NOTHING}${section}</div><footer><span class="sub"></span><button class="iconb primary" data-do="welcome-done">${t("welcomeStart")}</button></footer>`;
}
