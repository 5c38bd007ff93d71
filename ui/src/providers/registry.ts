// The 14 sources of limits, in the native source table's order, with what the panel needs to
// show and set each one up.
import { t, type TextKey } from "../strings";

export type SourceState =
  | "not_detected"
  | "detected_not_configured"
  | "ok"
  | "auth_needed"
  | "format_changed"
  | "managed_by_org"
  | "error"
  | "not_running";

export const NATIVE_STATES: readonly SourceState[] = [
  "not_detected",
  "detected_not_configured",
  "ok",
  "auth_needed",
  "format_changed",
  "managed_by_org",
  "error",
  "not_running",
];

export type Visibility = "auto" | "show" | "hide";

export type KeyMessage = "checking" | "saved" | "removed" | "rejected" | "wrong";

export type SourceAction =
  | {
      kind: "key";
      stateCmd: "provider_key_state" | "manus_key_state";
      placeholder: TextKey;
      msgs?: Partial<Record<KeyMessage, TextKey>>;
    }
  | { kind: "open"; label: TextKey; when: SourceState[] }
  | { kind: "terminal"; cmd: string; label: TextKey; opened: TextKey; when: SourceState[] }
  | { kind: "device"; label: TextKey }
  | { kind: "none" };

export interface SourceLink {
  link: string;
  label: TextKey;
}

export interface Source {
  id: string;
  name: string;
  label: () => string;
  why: TextKey;
  steps: TextKey[];
  links: SourceLink[];
  action: SourceAction;
  warn?: TextKey;
  note?: TextKey;
  legacy?: { data: string; error: string };
  org?: { status: TextKey; note: TextKey };
  storeOff?: boolean;
}

const KEY: SourceAction = {
  kind: "key",
  stateCmd: "provider_key_state",
  placeholder: "srcKeyPlaceholder",
};
const ADMIN_KEY: SourceAction = {
  kind: "key",
  stateCmd: "provider_key_state",
  placeholder: "srcAdminPlaceholder",
  msgs: { rejected: "srcAdminRejected" },
};
const KEY_STEPS: TextKey[] = ["srcKeyStepCreate", "srcKeyStepSave"];
const ADMIN_STEPS: TextKey[] = ["srcAdminStepCreate", "srcAdminStepSave"];
const KEY_WARN: TextKey = "srcKeyWarn";
const DONE: TextKey = "srcStepDone";

const fixed = (name: string) => () => name;

export const SOURCES: readonly Source[] = [
  {
    id: "m",
    name: "manus",
    label: fixed("Manus"),
    why: "manusWhy",
    steps: ["manusStep1", "manusStep2", "manusStep3"],
    links: [{ link: "manus-keys", label: "manusOpenKeys" }],
    action: {
      kind: "key",
      stateCmd: "manus_key_state",
      placeholder: "manusKeyPlaceholder",
      msgs: {
        checking: "manusChecking",
        saved: "manusSaved",
        removed: "manusRemoved",
        rejected: "manusKeyRejected",
        wrong: "manusKeyWrong",
      },
    },
    warn: "manusKeyNote",
    legacy: { data: "manus", error: "manusError" },
  },
  {
    id: "a",
    name: "antigravity",
    label: () => t("antigravity"),
    why: "srcAgWhy",
    steps: ["srcAgStep1", "srcAgStep2", "srcAgStep3"],
    links: [{ link: "antigravity-download", label: "srcAgDownload" }],
    action: { kind: "open", label: "srcAgOpen", when: ["not_running", "detected_not_configured"] },
    note: "srcAgAgy",
    legacy: { data: "antigravity", error: "antigravityError" },
  },
  {
    id: "x",
    name: "codex",
    label: () => t("codex"),
    why: "srcCxWhy",
    steps: ["srcCxStep1", "srcCxStep2", DONE],
    links: [
      { link: "codex-app", label: "srcCxApp" },
      { link: "codex-install", label: "srcCxDocs" },
    ],
    action: { kind: "none" },
    legacy: { data: "codex", error: "codexError" },
  },
  {
    id: "c",
    name: "claude",
    label: () => t("claude"),
    why: "srcClWhy",
    steps: ["srcClStep1", "srcClStep2", DONE],
    links: [
      { link: "claude-desktop", label: "srcClApp" },
      { link: "claude-install", label: "srcClDocs" },
    ],
    action: {
      kind: "terminal",
      cmd: "claude_login",
      label: "claudeSignInBtn",
      opened: "claudeSignInOpened",
      when: ["auth_needed", "detected_not_configured"],
    },
    legacy: { data: "claude", error: "claudeError" },
  },
  {
    id: "g",
    name: "grok",
    label: fixed("Grok"),
    why: "grokHow",
    steps: ["srcGkStep1", "srcGkStep2", DONE],
    links: [{ link: "grok-install", label: "srcGkDocs" }],
    action: { kind: "none" },
    legacy: { data: "grok", error: "grokError" },
  },
  {
    id: "openrouter",
    name: "openrouter",
    label: fixed("OpenRouter"),
    why: "srcOrWhy",
    steps: ["srcOrStep1", ...KEY_STEPS],
    links: [{ link: "openrouter-keys", label: "srcOrKeys" }],
    action: KEY,
    warn: KEY_WARN,
  },
  {
    id: "deepseek",
    name: "deepseek",
    label: fixed("DeepSeek"),
    why: "srcDsWhy",
    steps: ["srcDsStep1", ...KEY_STEPS],
    links: [{ link: "deepseek-keys", label: "srcDsKeys" }],
    action: KEY,
    warn: KEY_WARN,
  },
  {
    id: "kimi",
    name: "kimi",
    label: fixed("Kimi"),
    why: "srcKmWhy",
    steps: ["srcKeyStepRegion", ...KEY_STEPS],
    links: [
      { link: "kimi-keys", label: "srcKmKeys" },
      { link: "kimi-keys-cn", label: "srcKmKeysCn" },
    ],
    action: KEY,
    warn: KEY_WARN,
  },
  {
    id: "minimax",
    name: "minimax",
    label: fixed("MiniMax"),
    why: "srcMmWhy",
    steps: ["srcKeyStepRegion", ...KEY_STEPS],
    links: [
      { link: "minimax-keys", label: "srcMmKeys" },
      { link: "minimax-keys-cn", label: "srcMmKeysCn" },
    ],
    action: KEY,
    warn: KEY_WARN,
  },
  {
    id: "openai",
    name: "openai",
    label: fixed("OpenAI API"),
    why: "srcOaWhy",
    steps: ["srcOaStep1", ...ADMIN_STEPS],
    links: [{ link: "openai-admin-keys", label: "srcOaKeys" }],
    action: ADMIN_KEY,
    warn: "srcAdminWarn",
  },
  {
    id: "anthropic",
    name: "anthropic",
    label: fixed("Anthropic API"),
    why: "srcAnWhy",
    steps: ["srcAnStep1", ...ADMIN_STEPS],
    links: [{ link: "anthropic-admin-keys", label: "srcAnKeys" }],
    action: ADMIN_KEY,
    note: "srcAnNote",
    warn: "srcAdminWarn",
  },
  {
    id: "copilot",
    name: "copilot",
    label: fixed("GitHub Copilot"),
    why: "srcCpWhy",
    steps: ["srcCpStep1", "srcCpStep2", DONE],
    links: [
      { link: "gh-install", label: "srcCpInstall" },
      { link: "copilot-usage", label: "srcCpUsage" },
    ],
    action: { kind: "device", label: "srcGhAppSignIn" },
    note: "srcCpNote",
    org: { status: "srcCpOrgStatus", note: "srcCpOrgNote" },
  },
  {
    id: "kiro",
    name: "kiro",
    label: fixed("Kiro"),
    why: "srcKrWhy",
    steps: ["srcKrStep1", "srcKrStep2", DONE],
    links: [{ link: "kiro-install", label: "srcKrDocs" }],
    action: { kind: "none" },
    note: "srcKrNote",
    org: { status: "srcOrg", note: "srcKrOrgNote" },
  },
  {
    id: "jetbrains",
    name: "jetbrains",
    label: fixed("JetBrains AI"),
    why: "srcJbWhy",
    steps: ["srcJbStep1", DONE],
    links: [{ link: "jetbrains-ai", label: "srcJbDocs" }],
    action: { kind: "none" },
    note: "srcJbNote",
    storeOff: true,
  },
];

let storeEdition = false;

export function setStoreEdition(on: boolean): void {
  storeEdition = on;
}

/** The rows in table order, without those left out of the store edition. */
export function activeSources(): Source[] {
  return SOURCES.filter((s) => !(storeEdition && s.storeOff));
}

export function sourceOf(idOrName: string): Source | undefined {
  return SOURCES.find((s) => s.id === idOrName || s.name === idOrName);
}

/** The text of an id before its first ":". */
export function toolKeyOf(id: string): string {
  const i = id.indexOf(":");
  return i < 0 ? id : id.slice(0, i);
}

export function needsSetup(src: Source): boolean {
  return src.action.kind === "key";
}

/** The parts of the settings these rules read. */
type VisibilitySettings = Record<string, unknown>;

export function visibilityOf(name: string, settings: VisibilitySettings): Visibility {
  const p = settings.providers;
  if (typeof p === "object" && p !== null && !Array.isArray(p)) {
    const v = (p as Record<string, unknown>)[name];
    if (v === "auto" || v === "show" || v === "hide") return v;
  }
  if (name === "grok" && settings.grok === false) return "hide";
  return "auto";
}

/** The source of a tool key, id or name is not switched off. */
export function sourceOn(idOrName: string, settings: VisibilitySettings): boolean {
  const row = sourceOf(toolKeyOf(idOrName)) ?? sourceOf(idOrName);
  return visibilityOf(row ? row.name : idOrName, settings) !== "hide";
}
