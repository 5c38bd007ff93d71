// The languages the picker knows by name, and the text tables that exist. English is the
// reference: its entry here is empty, so English texts always come through the fallback.
import { de } from "./de";
import type { TextKey } from "./en";
import { es } from "./es";
import { et } from "./et";
import { fi } from "./fi";
import { ja } from "./ja";
import { ko } from "./ko";
import { lv } from "./lv";
import { sv } from "./sv";
import { zhCN } from "./zh-CN";

export type Table = Partial<Record<TextKey, string>>;

export interface Language {
  code: string;
  name: string;
}

/** Every language with its name written in that language, in the picker's order. */
export const LANGUAGE_NAMES: readonly Language[] = [
  { code: "en", name: "English" },
  { code: "et", name: "Eesti keel" },
  { code: "de", name: "Deutsch" },
  { code: "fi", name: "Suomi" },
  { code: "es", name: "Español" },
  { code: "fr", name: "Français" },
  { code: "it", name: "Italiano" },
  { code: "pl", name: "Polski" },
  { code: "nl", name: "Nederlands" },
  { code: "sv", name: "Svenska" },
  { code: "pt-PT", name: "Português (Portugal)" },
  { code: "pt-BR", name: "Português (Brasil)" },
  { code: "bg", name: "Български" },
  { code: "hr", name: "Hrvatski" },
  { code: "cs", name: "Čeština" },
  { code: "da", name: "Dansk" },
  { code: "el", name: "Ελληνικά" },
  { code: "hu", name: "Magyar" },
  { code: "ga", name: "Gaeilge" },
  { code: "lv", name: "Latviešu" },
  { code: "lt", name: "Lietuvių" },
  { code: "lb", name: "Lëtzebuergesch" },
  { code: "mt", name: "Malti" },
  { code: "ro", name: "Română" },
  { code: "sk", name: "Slovenčina" },
  { code: "sl", name: "Slovenščina" },
  { code: "uk", name: "Українська" },
  { code: "af", name: "Afrikaans" },
  { code: "ja", name: "日本語" },
  { code: "zh-CN", name: "简体中文" },
  { code: "zh-TW", name: "繁體中文" },
  { code: "ko", name: "한국어" },
  { code: "vi", name: "Tiếng Việt" },
  { code: "id", name: "Bahasa Indonesia" },
  { code: "hi", name: "हिन्दी" },
  { code: "sw", name: "Kiswahili" },
  { code: "ar", name: "العربية" },
];

/** The text tables by language code. */
export const TABLES: Readonly<Record<string, Table>> = {
  en: {},
  et,
  de,
  ja,
  "zh-CN": zhCN,
  ko,
  es,
  fi,
  sv,
  lv,
};
