// The three blocks of the settings view that choose what shows where: the tray (its icon's
// models, hiding it, the window-list entry), the floating meter (on, layout, its models) and
// the limits (which groups show, how reset times read, Codex's name).
import type { LimitGroup } from "../groups";
import { html, NOTHING, type Html } from "../html";
import { invokeInTurn } from "./inTurn";
import { barLimit, barShown, onIfTrue, onUnlessFalse, textList, type Settings } from "../settings";
import { t, type TextKey } from "../strings";
import { stripMax, stripShown } from "../tray";
import { blockHead } from "./settingsBlocks";
import type { SettingsCtx } from "./settingsState";

/** A group as the lists name it: the tool, then the group's own name when it has one. */
export function groupLabel(g: LimitGroup): string {
  return g.name ? `${g.tool}: ${g.name}` : g.tool;
}

/**
 * The tray's list after a box of its list was ticked or unticked. A tick puts the group at the
 * end of the shown ones (absent groups drop out, at most the bar limit stay); an untick keeps
 * the other shown ids and every remembered id of a group that is absent now.
 */
export function barAfter(s: Settings, groups: readonly LimitGroup[], id: string, on: boolean): string[] {
  const shown = barShown(s, groups);
  if (on) return [...shown.filter((x) => x !== id), id].slice(0, barLimit());
  const present = new Set(groups.map((g) => g.id));
  return textList(s, "bar").filter((x) => x !== id && (shown.includes(x) || !present.has(x)));
}

/** The meter's own selection after a tick or an untick: what it shows now, plus or minus one. */
export function stripBarAfter(s: Settings, groups: readonly LimitGroup[], width: number, id: string, on: boolean): string[] {
  const shown = stripShown(groups, s, width).map((g) => g.id);
  return on ? [...shown.filter((x) => x !== id), id] : shown.filter((x) => x !== id);
}

interface Check {
  /** The data attribute that routes the change, with its value when it has one. */
  attr: Html;
  checked: boolean;
  id?: string;
  disabled?: boolean;
  solo?: boolean;
}

/** One line with a label and its check box (the label holds the box, so a click on the text ticks it). */
export function checkLine(label: string, c: Check): Html {
  const id = c.id !== undefined ? html` id="${c.id}"` : NOTHING;
  const flags = html`${c.checked ? html` checked` : NOTHING}${c.disabled ? html` disabled` : NOTHING}`;
  return html`<label class="line${c.solo ? " solo" : ""}"><span>${label}</span><input type="checkbox"${id}${c.attr}${flags}></label>`;
}

/** A data attribute with a value, for `checkLine`. */
export function dataAttr(name: string, value?: string): Html {
  return value === undefined ? html` ${name}` : html` ${name}="${value}"`;
}

function pickList(title: TextKey, lines: Html[]): Html {
  return html`<div class="seth">${t(title)}</div>${lines.length > 0 ? html`<div class="ilist">${lines}</div>` : NOTHING}`;
}

export function menubarBlock(ctx: SettingsCtx): Html {
  const s = ctx.settings();
  const groups = ctx.groups();
  const shown = barShown(s, groups);
  const full = shown.length >= barLimit();
  const hide = onIfTrue(s, "strip")
    ? checkLine(t("hideTray"), { attr: dataAttr("data-hide-tray"), checked: onIfTrue(s, "hideTray"), solo: true })
    : NOTHING;
  const dock = checkLine(t("dockIcon"), { attr: dataAttr("data-dock"), checked: onUnlessFalse(s, "dock"), solo: !hide.text });
  const lines = groups.map((g) => {
    const on = shown.includes(g.id);
    return checkLine(groupLabel(g), { attr: dataAttr("data-bar", g.id), id: `b-${g.id}`, checked: on, disabled: !on && full });
  });
  return html`${blockHead("menubar", t("sbMenuBar"))}${hide}${dock}${pickList("barPick", lines)}<div class="note">${t("barEmpty")}</div><div class="note" data-bar-max>${t("barMax")}</div>`;
}

export function meterBlock(ctx: SettingsCtx): Html {
  const s = ctx.settings();
  const on = onIfTrue(s, "strip");
  const head = html`${blockHead("meter", t("sbMeter"))}<div class="bdesc">${t("stripHelp")}</div>${checkLine(t("stripOn"), { attr: dataAttr("data-strip"), checked: on, solo: true })}`;
  if (!on) return head;
  const groups = ctx.groups();
  const width = ctx.availWidth();
  const max = stripMax(s, width);
  const shown = stripShown(groups, s, width).map((g) => g.id);
  const full = shown.length >= max;
  const small = Number.isFinite(max)
    ? html`<div class="note" data-strip-max>${t("stripMaxSmall", { n: max })}</div>`
    : NOTHING;
  const lines = groups.map((g) => {
    const picked = shown.includes(g.id);
    return checkLine(groupLabel(g), { attr: dataAttr("data-strip-pick", g.id), id: `s-${g.id}`, checked: picked, disabled: !picked && full });
  });
  const vert = checkLine(t("stripVertical"), { attr: dataAttr("data-strip-vert"), checked: onIfTrue(s, "stripVertical") });
  const week = checkLine(t("stripWeekReset"), { attr: dataAttr("data-strip-week-reset"), checked: onUnlessFalse(s, "stripWeekReset") });
  return html`${head}<div class="dep">${vert}${week}${small}${pickList("stripPick", lines)}</div>`;
}

function chip(label: string, act: string, attr: Html, on: boolean): Html {
  return html`<button class="chip${on ? " on" : ""}" data-do="${act}"${attr} aria-pressed="${on ? "true" : "false"}">${label}</button>`;
}

export function limitsBlock(ctx: SettingsCtx): Html {
  const s = ctx.settings();
  const hidden = new Set(textList(s, "hidden"));
  const lines = ctx.groups().map((g) =>
    checkLine(groupLabel(g), { attr: dataAttr("data-toggle", g.id), id: `g-${g.id}`, checked: !hidden.has(g.id) }),
  );
  const resetAs = s.resetAs === "left" ? "left" : "clock";
  const codex = s.codexName === "codex" ? "codex" : "chatgpt";
  const asChips = html`<div class="chips">${chip(t("resetAsClock"), "reset-as", dataAttr("data-as", "clock"), resetAs === "clock")}${chip(t("resetAsLeft"), "reset-as", dataAttr("data-as", "left"), resetAs === "left")}</div>`;
  const nameChips = html`<div class="chips">${chip("ChatGPT", "codex-name", dataAttr("data-name", "chatgpt"), codex === "chatgpt")}${chip("Codex", "codex-name", dataAttr("data-name", "codex"), codex === "codex")}</div>`;
  return html`${blockHead("limits", t("sbLimits"))}${pickList("showLimits", lines)}<div class="seth">${t("resetAsTitle")}</div>${asChips}<div class="seth">${t("codexNameTitle")}</div>${nameChips}<div class="note">${t("codexNameHelp")}</div>`;
}

// ---- changes ----

/** Handles a change of one of the three blocks' boxes; answers whether it was one. */
export function picksChange(el: HTMLInputElement, ctx: SettingsCtx): boolean {
  const s = ctx.settings();
  const d = el.dataset;
  if (d.toggle !== undefined) {
    const rest = textList(s, "hidden").filter((x) => x !== d.toggle);
    s.hidden = el.checked ? rest : [...rest, d.toggle];
    ctx.save();
    ctx.fit();
  } else if (d.strip !== undefined) {
    s.strip = el.checked;
    if (!el.checked && s.hideTray === true) s.hideTray = false;
    ctx.applyTray();
    invokeInTurn("strip_set", { on: el.checked }).catch(() => undefined);
    ctx.save();
    ctx.render();
  } else if (d.stripVert !== undefined) {
    s.stripVertical = el.checked;
    ctx.save();
    invokeInTurn("strip_layout", { vertical: el.checked }).catch(() => undefined);
    ctx.render();
  } else if (d.dock !== undefined) {
    s.dock = el.checked;
    ctx.save();
    invokeInTurn("set_dock", { on: el.checked }).catch(() => undefined);
  } else if (d.hideTray !== undefined) {
    s.hideTray = el.checked;
    ctx.applyTray();
    ctx.save();
  } else if (d.stripWeekReset !== undefined) {
    s.stripWeekReset = el.checked;
    ctx.save();
  } else if (d.stripPick !== undefined) {
    s.stripBar = stripBarAfter(s, ctx.groups(), ctx.availWidth(), d.stripPick, el.checked);
    ctx.save();
    ctx.render();
  } else if (d.bar !== undefined) {
    s.bar = barAfter(s, ctx.groups(), d.bar, el.checked);
    ctx.save();
    ctx.render();
  } else {
    return false;
  }
  return true;
}

/** The two chip rows of the limits block; answers whether the button was one of them. */
export function picksClick(b: HTMLElement, ctx: SettingsCtx): boolean {
  const s = ctx.settings();
  if (b.dataset.do === "reset-as") s.resetAs = b.dataset.as === "left" ? "left" : "clock";
  else if (b.dataset.do === "codex-name") s.codexName = b.dataset.name === "codex" ? "codex" : "chatgpt";
  else return false;
  ctx.save();
  ctx.render();
  return true;
}
