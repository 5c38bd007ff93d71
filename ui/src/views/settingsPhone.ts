// The Phone alerts block of the settings view: the ntfy app, a channel (topic) made for the
// user or typed by them, QR codes for the app stores and for the channel, and a test message.
import { invoke } from "../bridge";
import { html, NOTHING, type Html } from "../html";
import { qrBox } from "../qrBox";
import { text } from "../settings";
import { t } from "../strings";
import { blockHead } from "./settingsBlocks";
import { settingsView, type SettingsCtx } from "./settingsState";

const TOPIC_BYTES = 10;

/** The ntfy app's store pages: the same addresses the native side opens for these link keys. */
export const STORE_PAGES = {
  "ntfy-ios": "https://apps.apple.com/app/ntfy/id1625396347",
  "ntfy-android": "https://play.google.com/store/apps/details?id=io.heckel.ntfy",
} as const;

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * A channel name as typed or pasted: trimmed, without the channel's web address in front
 * (http or https, the ntfy server's host, a slash; letter case ignored), and without every
 * character the server does not take in a topic.
 */
export function cleanTopic(raw: string, host: string): string {
  let v = raw.trim();
  if (host !== "") v = v.replace(new RegExp(`^https?://${escapeRegExp(host)}/`, "i"), "");
  return v.replace(/[^A-Za-z0-9_-]/g, "");
}

/** A new channel name: "limits-" and 20 hexadecimal digits from the cryptographic source. */
export function newTopic(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(TOPIC_BYTES));
  return "limits-" + [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
}

// Drawing a code takes tens of milliseconds and the view is drawn anew on every change: the
// boxes of the last few texts are kept.
const boxes = new Map<string, Html>();
const BOXES_KEPT = 8;

function box(text: string, caption: string, link?: string): Html {
  const key = JSON.stringify([text, caption, link ?? null]);
  let made = boxes.get(key);
  if (!made) {
    if (boxes.size >= BOXES_KEPT) boxes.clear();
    made = qrBox(text, caption, link);
    boxes.set(key, made);
  }
  return made;
}

function step(key: Parameters<typeof t>[0]): Html {
  return html`<div class="seth">${t(key)}</div>`;
}

export function phoneBlock(ctx: SettingsCtx): Html {
  const topic = text(ctx.settings(), "ntfyTopic", "");
  const field =
    topic !== "" || settingsView.typingTopic
      ? html`<div class="ntfy"><input type="text" data-ntfy value="${topic}" placeholder="${t("phoneTopic")}" aria-label="${t("phoneTopic")}" spellcheck="false" autocomplete="off" autocapitalize="off"></div><div class="note">${t("phoneStep2b")}</div>`
      : NOTHING;
  const state = settingsView.ntfyState
    ? html`<div class="note" data-ntfy-state>${t(settingsView.ntfyState.key)}</div>`
    : NOTHING;
  const test = html`<button class="chip" data-do="ntfy-test"${topic === "" ? html` disabled` : NOTHING}>${t("phoneTestBtn")}</button>`;
  return html`${blockHead("phone", t("phoneTitle"))}${step("phoneStep1")}${storeCodes(topic)}${step("phoneStep2")}<div class="chips"><button class="chip" data-do="ntfy-new">${t("phoneAuto")}</button><button class="chip" data-do="ntfy-own">${t("phoneOwn")}</button></div>${field}${topicCodes(topic, ctx.build().ntfyHost)}${step("phoneStep3")}<div class="chips">${test}</div>${state}<div class="note">${t("topicPublicNote")}</div>`;
}

/** The store pages' codes; open until the user closes them, or while no channel is set. */
function storeCodes(topic: string): Html {
  const open = settingsView.qrOpen.store ?? topic === "";
  return html`<details class="more" data-store-qrs${open ? html` open data-was="open"` : NOTHING}><summary>${t("qrStoreShow")}</summary><div class="qrs">${box(STORE_PAGES["ntfy-ios"], "App Store", "ntfy-ios")}${box(STORE_PAGES["ntfy-android"], "Google Play", "ntfy-android")}</div></details>`;
}

/** The channel's subscribe link for the ntfy app and its web page. */
export function topicLinks(topic: string, host: string): { app: string; web: string } {
  const path = encodeURIComponent(topic);
  return { app: `ntfy://${host}/${path}?display=Tallymere`, web: `https://${host}/${path}` };
}

/** The channel's codes, closed unless the user opened them; none while no channel is set. */
function topicCodes(topic: string, host: string): Html {
  if (topic === "" || host === "") return NOTHING;
  const links = topicLinks(topic, host);
  const open = settingsView.qrOpen.topic === true;
  return html`<details class="more" data-topic-qrs${open ? html` open data-was="open"` : NOTHING}><summary>${t("qrTopicShow")}</summary><div class="qrs">${box(links.app, t("qrAndroidLabel"))}${box(links.web, t("qrWebLabel"))}</div></details>`;
}

async function sendTest(ctx: SettingsCtx): Promise<void> {
  const topic = text(ctx.settings(), "ntfyTopic", "");
  if (topic === "") return;
  try {
    await invoke("ntfy_send", { topic, title: "Tallymere", message: t("testBody") });
    settingsView.ntfyState = { key: "phoneSent" };
  } catch {
    settingsView.ntfyState = { key: "phoneFailed" };
  }
  ctx.render();
}

/** The block's buttons; answers whether the button was one of them. */
export function phoneClick(b: HTMLElement, ctx: SettingsCtx): boolean {
  switch (b.dataset.do) {
    case "ntfy-new":
      ctx.settings().ntfyTopic = newTopic();
      settingsView.ntfyState = null;
      ctx.save();
      ctx.render();
      return true;
    case "ntfy-own":
      settingsView.typingTopic = true;
      ctx.render();
      document.querySelector<HTMLInputElement>("[data-ntfy]")?.focus();
      return true;
    case "ntfy-test":
      void sendTest(ctx);
      return true;
    default:
      return false;
  }
}

/** The channel field reports its text when it loses focus or on Enter. */
export function phoneChange(el: HTMLInputElement, ctx: SettingsCtx): boolean {
  if (el.dataset.ntfy === undefined) return false;
  ctx.settings().ntfyTopic = cleanTopic(el.value, ctx.build().ntfyHost);
  settingsView.ntfyState = null;
  ctx.save();
  ctx.render();
  return true;
}

/**
 * Remembers how the user left the two QR boxes (the toggle event, caught on its way down).
 * The web engine also fires the event for a box drawn open; only a change from the state the
 * box was drawn with, or last left in, is the user's.
 */
export function qrToggle(ev: Event): void {
  const d = ev.target;
  if (!(d instanceof HTMLDetailsElement)) return;
  const store = d.hasAttribute("data-store-qrs");
  if (!store && !d.hasAttribute("data-topic-qrs")) return;
  if (d.open === (d.dataset.was === "open")) return;
  d.dataset.was = d.open ? "open" : "closed";
  if (store) settingsView.qrOpen.store = d.open;
  else settingsView.qrOpen.topic = d.open;
}
