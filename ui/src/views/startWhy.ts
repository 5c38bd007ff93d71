// Why a start went as it did: the reason sentence of a start's result, shared by the Start now
// buttons and the Auto-Starter's last-start line.
import { t, type TextKey } from "../strings";

/** The parts of a result the reason is made of. */
export interface WhyResult {
  outcome: string;
  reason?: string | null;
  code?: number | null;
  model?: string | null;
}

/** The texts `whyText` chooses from. */
export const WHY_KEYS: readonly TextKey[] = [
  "startWhyRetried",
  "startWhyModel",
  "startWhySignedOut",
  "startWhyLimit",
  "startWhyNetwork",
  "asTimeout",
  "asToolExit",
  "startWhyNoStart",
  "asNotReady",
];

/** The reason of a result, first match; empty for a plain successful start. */
export function whyText(r: WhyResult, name: string): string {
  const model = typeof r.model === "string" && r.model !== "" ? r.model : null;
  if (r.outcome === "ok") {
    return r.reason === "modelUnsupported" && model ? t("startWhyRetried", { model }) : "";
  }
  switch (r.reason) {
    case "modelUnsupported":
      return t("startWhyModel");
    case "signedOut":
      return t("startWhySignedOut", { name });
    case "limit":
      return t("startWhyLimit");
    case "network":
      return t("startWhyNetwork");
  }
  if (r.outcome === "timeout") return t("asTimeout");
  if (r.outcome === "exit") {
    const code = typeof r.code === "number" && Number.isInteger(r.code) ? r.code : -1;
    return t("asToolExit", { name, code });
  }
  if (r.outcome === "noStart") return t("startWhyNoStart", { name });
  return t("asNotReady", { name });
}
