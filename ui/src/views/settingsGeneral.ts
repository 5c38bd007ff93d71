// The General block of the settings view: light or dark, the language picker, and opening the
// program at login.
import { invoke } from "../bridge";
import { html, NOTHING, type Html } from "../html";
import { text } from "../settings";
import { LANGUAGES, t } from "../strings";
import { asTheme, THEMES, type Theme } from "../theme";
import { blockHead } from "./settingsBlocks";
import { checkLine, dataAttr } from "./settingsPicks";
import { settingsView, type SettingsCtx } from "./settingsState";

const THEME_KEYS = { auto: "themeAuto", light: "themeLight", dark: "themeDark" } as const;

/** The picker's choices: automatic, then every language with a table. */
export function languageChoices(): { code: string; name: string }[] {
  return [{ code: "auto", name: t("langAuto") }, ...LANGUAGES];
}

function languagePicker(lang: string): Html {
  const choices = languageChoices();
  const current = choices.find((c) => c.code === lang) ?? choices[0]!;
  const open = settingsView.langOpen;
  const menu = open
    ? html`<div class="menu" role="listbox" aria-label="${t("language")}">${choices.map((c) => {
        const on = c.code === current.code;
        return html`<button class="opt${on ? " on" : ""}" role="option" aria-selected="${on ? "true" : "false"}" data-lang-opt="${c.code}">${c.name}</button>`;
      })}</div>`
    : NOTHING;
  return html`<button class="select" data-lang-toggle aria-haspopup="listbox" aria-expanded="${open ? "true" : "false"}">${current.name} ▾</button>${menu}`;
}

export function generalBlock(ctx: SettingsCtx): Html {
  const s = ctx.settings();
  const theme = asTheme(s.theme);
  const chips = THEMES.map(
    (v: Theme) =>
      html`<button class="chip${v === theme ? " on" : ""}" data-do="theme" data-theme-val="${v}" aria-pressed="${v === theme ? "true" : "false"}">${t(THEME_KEYS[v])}</button>`,
  );
  const login = checkLine(t("launchAtLogin"), { attr: dataAttr("data-auto"), checked: settingsView.autostart, solo: true });
  return html`${blockHead("general", t("sbGeneral"))}<div class="seth">${t("themeTitle")}</div><div class="chips">${chips}</div><div class="seth">${t("language")}</div>${languagePicker(text(s, "lang", "auto"))}${login}`;
}

/** A click on the language button or one of its choices; answers whether it was one. */
export function languageClick(el: Element, ctx: SettingsCtx): boolean {
  const opt = el.closest<HTMLElement>("[data-lang-opt]");
  if (opt) {
    const code = opt.dataset.langOpt ?? "";
    if (!languageChoices().some((c) => c.code === code)) return true;
    ctx.settings().lang = code;
    settingsView.langOpen = false;
    ctx.applyLanguage(code);
    ctx.save();
    ctx.render();
    return true;
  }
  if (el.closest("[data-lang-toggle]")) {
    settingsView.langOpen = !settingsView.langOpen;
    ctx.render();
    // The list scrolls within itself: the current choice is brought into sight.
    const on = document.querySelector<HTMLElement>(".menu .opt.on");
    if (settingsView.langOpen && on && typeof on.scrollIntoView === "function") on.scrollIntoView({ block: "nearest" });
    return true;
  }
  return false;
}

/** Reads whether the program opens at login; draws again while the settings still show. */
export async function readAutostart(ctx: SettingsCtx): Promise<void> {
  try {
    settingsView.autostart = (await invoke("autostart_get")) === true;
  } catch {
    return;
  }
  if (ctx.view() === "settings") ctx.render();
}

/** The open-at-login box: on at once; when the change fails, the native side's answer decides. */
export async function autostartChange(el: HTMLInputElement, ctx: SettingsCtx): Promise<void> {
  const on = el.checked;
  settingsView.autostart = on;
  try {
    await invoke("autostart_set", { on });
  } catch {
    await readAutostart(ctx);
    el.checked = settingsView.autostart;
  }
}
