// The note shown for a reader's failure text, chosen by the fixed fragments in it.
import type { Source } from "./providers/registry";
import { t } from "./strings";

const has = (e: string, ...parts: string[]) => {
  const s = e.toLowerCase();
  return parts.some((p) => s.includes(p));
};

export function errorText(e: unknown): string {
  if (typeof e !== "string" || e === "") return "…";
  if (has(e, "not running")) return t("notRunning");
  if (has(e, "not installed")) return t("notInstalled");
  if (has(e, "not signed in")) return t("claudeSignIn");
  if (has(e, "no limits")) return t("noClaudeLimits");
  if (e.toLowerCase().startsWith("unreadable answer (")) return t("claudeNoAnswer");
  if (has(e, "manus key not accepted")) return t("manusKeyRejected");
  if (has(e, "authentication required", "not logged in", "log in required", "login required")) {
    return t("codexSignIn");
  }
  return t("readFailed", { why: e });
}

export function grokErrorText(e: unknown): string {
  if (typeof e === "string") {
    if (has(e, "not signed in")) return t("grokSignIn");
    if (has(e, "format changed")) return t("grokFormatChanged");
    if (has(e, "not installed")) return t("grokNotInstalled");
  }
  return errorText(e);
}

/** Only a scope of lower-case letters, ":" and "_" is taken into the suggested command. */
const SCOPE = /needs scope ([a-z:_]+)/;

export function hostErrorText(e: unknown, src: Source): string {
  if (typeof e === "string") {
    const scope = SCOPE.exec(e);
    if (scope) return t("srcGhScope", { cmd: "gh auth refresh -s " + scope[1] });
    if (has(e, "gh is not logged in")) return t("srcGhLogin");
    if (has(e, "app sign-in expired")) return t("srcGhAppAgain");
    if (e.toLowerCase().startsWith("kiro: not logged in")) return t("srcKrLogin");
    if (has(e, "key not accepted")) {
      const own = src.action.kind === "key" ? src.action.msgs?.rejected : undefined;
      return t(own ?? "srcKeyRejected", { name: src.label() });
    }
    if (has(e, "unexpected answer", "format changed")) return t("srcFormat");
  }
  return errorText(e);
}
