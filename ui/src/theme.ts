// Light and dark: the rule that picks one, the switch on the root element, and the icons of
// the day / night, on-top and layout buttons.
import { fixedMarkup, type Html } from "./html";

export type Theme = "auto" | "light" | "dark";
export const THEMES: readonly Theme[] = ["auto", "light", "dark"];

export function asTheme(v: unknown): Theme {
  return v === "light" || v === "dark" ? v : "auto";
}

export function applyTheme(v: unknown): void {
  const theme = asTheme(v);
  const root = document.documentElement;
  if (theme === "auto") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}

export function systemDark(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
}

/** Dark when chosen, or when automatic and the system prefers dark. */
export function isDark(): boolean {
  if (typeof document === "undefined") return systemDark();
  const chosen = document.documentElement.getAttribute("data-theme");
  if (chosen === "dark") return true;
  if (chosen === "light") return false;
  return systemDark();
}

/** The theme a press of the day / night button gives. */
export function flipped(): Theme {
  return isDark() ? "light" : "dark";
}

export type IconName = "sun" | "moon" | "pin-on" | "pin-off" | "stack" | "row";

/** The sun while dark, the moon while light: the icon shows what a press gives. */
export function flipIcon(): IconName {
  return isDark() ? "sun" : "moon";
}

export function topIcon(on: boolean): IconName {
  return on ? "pin-on" : "pin-off";
}

export function layoutIcon(stacked: boolean): IconName {
  return stacked ? "row" : "stack";
}

const PIN = "M5.4 2.4h5.2M6.4 2.4v4.1L4.5 9.2h7L9.6 6.5V2.4";

const DRAWINGS: Record<IconName, string> = {
  sun:
    '<circle cx="8" cy="8" r="2.6"/><path d="M8 1.6v1.3M8 13.1v1.3M1.6 8h1.3M13.1 8h1.3M3.47 3.47l.92.92M11.61 11.61l.92.92M3.47 12.53l.92-.92M11.61 4.39l.92-.92"/>',
  moon: '<path transform="translate(.5 -.5)" d="M13.4 9.6A5.6 5.6 0 1 1 6.4 2.6a4.4 4.4 0 0 0 7 7z"/>',
  "pin-on": `<path d="${PIN}Z" fill="currentColor"/><path d="M8 9.2v4.6"/>`,
  "pin-off": `<path d="${PIN}"/><path d="M8 9.2v4.6"/>`,
  stack: '<rect x="3" y="1.9" width="10" height="12.2" rx="2.4"/><path d="M3 6h10M3 10h10"/>',
  row: '<rect x="1.4" y="4.9" width="13.2" height="6.2" rx="3.1"/><path d="M5.9 4.9v6.2M10.1 4.9v6.2"/>',
};

/** A 16 by 16 line icon in the current text colour. */
export function icon(name: IconName): Html {
  return fixedMarkup(
    `<svg class="fi" data-icon="${name}" viewBox="0 0 16 16" width="16" height="16" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">${DRAWINGS[name]}</svg>`,
  );
}
