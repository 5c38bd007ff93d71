// The chrome of the settings view's blocks: the head with its icon and title, and the section
// that holds a block (or nothing, when the block's module has nothing to show).
import { fixedMarkup, html, NOTHING, type Html } from "../html";

export type BlockKey =
  | "menubar"
  | "meter"
  | "limits"
  | "autostart"
  | "alerts"
  | "phone"
  | "general"
  | "sources"
  | "accounts"
  | "about";

/** One 16 by 16 line icon per block, drawn in the current text colour. */
const ICONS: Record<BlockKey, string> = {
  // a screen with a bar along its top and a short mark at the bar's right end
  menubar: '<rect x="1.8" y="2.8" width="12.4" height="10.4" rx="1.6"/><path d="M1.8 5.6h12.4M10.6 4.2h2"/>',
  // a small wide window with three bars of different length
  meter: '<rect x="1.5" y="4.5" width="13" height="7" rx="2"/><path d="M4.8 9.6V7.8M8 9.6V6.6M11.2 9.6V8.4"/>',
  // three tracks, each partly filled
  limits: '<path d="M2.5 4h11M2.5 8h11M2.5 12h11" opacity=".35"/><path d="M2.5 4h8M2.5 8h4.5M2.5 12h6.5"/>',
  // a play mark in a circle
  autostart: '<circle cx="8" cy="8" r="6.2"/><path d="M6.7 5.6v4.8L10.4 8z"/>',
  // a bell
  alerts: '<path d="M4.2 11.2V7.4a3.8 3.8 0 0 1 7.6 0v3.8l1.2 1.3H3z"/><path d="M6.6 14h2.8"/>',
  // a phone
  phone: '<rect x="4.3" y="1.6" width="7.4" height="12.8" rx="1.7"/><path d="M7.2 12.2h1.6"/>',
  // two sliders
  general: '<path d="M2.5 5.2h11M2.5 10.8h11"/><circle cx="5.6" cy="5.2" r="1.7"/><circle cx="10.4" cy="10.8" r="1.7"/>',
  // three stacked layers
  sources: '<path d="M8 2.2 14 5.2 8 8.2 2 5.2z"/><path d="M2 8l6 3 6-3M2 10.8l6 3 6-3"/>',
  // a person
  accounts: '<circle cx="8" cy="5.4" r="2.7"/><path d="M2.9 14c.5-2.8 2.5-4.4 5.1-4.4s4.6 1.6 5.1 4.4"/>',
  // an "i" in a circle
  about: '<circle cx="8" cy="8" r="6.2"/><path d="M8 7.2v4M8 4.9v.1"/>',
};

function blockIcon(key: BlockKey): Html {
  return fixedMarkup(
    `<svg viewBox="0 0 16 16" width="16" height="16" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">${ICONS[key]}</svg>`,
  );
}

/** The head of a block; `attr` is one extra attribute name for tests and styling. */
export function blockHead(key: BlockKey, title: string, opts: { attr?: string } = {}): Html {
  const extra = opts.attr && /^[a-z-]+$/.test(opts.attr) ? fixedMarkup(` ${opts.attr}`) : NOTHING;
  return html`<div class="bhead"${extra}><span class="bico" aria-hidden="true">${blockIcon(key)}</span><h3 id="sb-${key}">${title}</h3></div>`;
}

/** A block of the settings view, or nothing when its inner markup is empty. */
export function block(key: BlockKey, inner: Html): Html {
  if (inner.text.trim() === "") return NOTHING;
  return html`<section class="tool sb" data-block="${key}" aria-labelledby="sb-${key}">${inner}</section>`;
}
