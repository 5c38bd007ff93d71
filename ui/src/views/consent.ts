// The consent view: the one question asked before the first start of Antigravity, what such a
// start does, and the note on the maker's terms. "I agree, continue" stores the consent and
// starts the target it was asked for; Back leaves without either.
import { html, type Html } from "../html";
import { t } from "../strings";

/** The question with its two answers. */
export function consentHtml(): Html {
  return html`<section class="tool" data-start-consent><h2>${t("startNowConsent")}</h2><div class="note">${t("asAgyDesc")}</div><div class="note as-terms" data-as-terms>${t("asAgyTerms")}</div><div class="chips"><button class="chip primary" data-do="start-consent-yes">${t("asConsentAccept")}</button><button class="chip" data-do="link" data-link="antigravity-terms">${t("asConsentTerms")}</button></div></section>`;
}

/** The scroll area and the footer of the consent view, after the drag bar. */
export function consentBody(): Html {
  return html`<div class="scroll">${consentHtml()}</div><footer><span class="sub"></span><button class="iconb" data-do="back">${t("back")}</button></footer>`;
}
