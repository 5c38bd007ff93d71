// The drag bar at the top of every view: the window's drag region, its hint, and the buttons
// for on-top, the meter layout, day / night, unpinning and closing.
import { html, NOTHING, type Html } from "./html";
import { onUnlessFalse, type Settings } from "./settings";
import { t } from "./strings";
import { flipIcon, icon, layoutIcon, topIcon } from "./theme";

export interface FrameCtx {
  settings: Settings;
  pinned: boolean;
}

export function dragBar(ctx: FrameCtx): Html {
  const s = ctx.settings;
  const onTop = onUnlessFalse(s, "onTop");
  const stacked = s.stripVertical === true;
  const layout =
    s.strip === true
      ? html`<button class="flip" data-do="layout-flip" title="${t(stacked ? "stripRow" : "stripVertical")}" aria-label="${t(stacked ? "stripRow" : "stripVertical")}">${icon(layoutIcon(stacked))}</button>`
      : NOTHING;
  const unpin = ctx.pinned
    ? html`<button class="flip" data-do="unpin" title="${t("backToBar")}" aria-label="${t("backToBar")}">↩︎</button>`
    : NOTHING;
  const hint = t(ctx.pinned ? "pinnedInfo" : "dragHere");
  return html`<div class="grab" data-drag-region><span class="dots" data-drag-region aria-hidden="true">⠿</span><span class="hint" data-drag-region title="${hint}">${hint}</span><button class="flip${onTop ? " on" : ""}" data-do="on-top" aria-pressed="${onTop ? "true" : "false"}" title="${t(onTop ? "onTopOn" : "onTopOff")}" aria-label="${t(onTop ? "onTopOn" : "onTopOff")}">${icon(topIcon(onTop))}</button>${layout}<button class="flip" data-do="theme-flip" title="${t("themeFlip")}" aria-label="${t("themeFlip")}">${icon(flipIcon())}</button>${unpin}<button class="flip" data-do="close" title="${t("closeWin")}" aria-label="${t("closeWin")}">✕</button></div>`;
}
