// The chrome of the settings view's blocks: the head with its icon and title, and the section
// that holds a block (or nothing, when the block's module has nothing to show).
import { fixedMarkup, html, NOTHING, type Html } from "../html";

export type BlockKey = "accounts" | "sources";

/** One 16 by 16 line icon per block, drawn in the current text colour. */
const ICONS: Record<BlockKey, string> = {
  accounts: '<circle cx="8" cy="5.4" r="2.7"/><path d="M2.9 14c.5-2.8 2.5-4.4 5.1-4.4s4.6 1.6 5.1 4.4"/>',
  sources: '<path d="M8 2.2 14 5 8 7.8 2 5z"/><path d="m2 8 6 2.8L14 8"/><path d="m2 11 6 2.8 6-2.8"/>',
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
