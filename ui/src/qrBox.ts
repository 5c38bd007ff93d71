// One QR box of the phone-alerts block: the code drawn at 104 pixels over its caption. With a
// link key the box is a button that opens that link; a text the encoder cannot hold gives the
// box a note to enter it by hand instead.
import { fixedMarkup, html, type Html } from "./html";
import { renderQrCodeSvg } from "./qrCode";
import { t } from "./strings";

const QR_BOX_PIXELS = 104;

export function qrBox(text: string, caption: string, linkKey?: string): Html {
  let code: Html;
  try {
    code = fixedMarkup(renderQrCodeSvg(text, QR_BOX_PIXELS));
  } catch {
    return html`<div class="qr"><span>${t("qrTooLong")}</span></div>`;
  }
  if (linkKey) {
    return html`<button class="qr" data-do="link" data-link="${linkKey}">${code}<span>${caption}</span></button>`;
  }
  return html`<div class="qr">${code}<span>${caption}</span></div>`;
}
