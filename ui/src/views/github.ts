// GitHub sign-in with a device code, inside GitHub Copilot's guide: the state the native side
// reports (whether this build can sign in at all, whether a sign-in is kept, the running
// flow), its polling while the flow waits for the user, and the markup of each step.
import { invoke } from "../bridge";
import { html, NOTHING, type Html } from "../html";
import { t, type TextKey } from "../strings";

export const FLOW_STATES = ["idle", "waiting", "done", "denied", "expired", "failed"] as const;

/** The page's own state while `github_device_start` has not answered yet. */
export type FlowName = (typeof FLOW_STATES)[number] | "starting";

export interface Flow {
  state: FlowName;
  userCode?: string;
  expiresAt?: number;
  why?: string;
}

export interface DeviceState {
  available: boolean;
  signedIn: boolean;
  flow: Flow;
}

/** How often a waiting flow is asked for again. */
export const DEVICE_POLL_MS = 2000;
/** The longest failure text kept, in characters. */
export const WHY_MAX = 200;

const USER_CODE = /^[A-Z0-9-]{4,16}$/;

function cut(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length <= max ? text : chars.slice(0, max).join("");
}

/** The flow of a native answer; anything it does not know reads as idle. */
export function flowOf(answer: unknown): Flow {
  const o = typeof answer === "object" && answer !== null && !Array.isArray(answer) ? (answer as Record<string, unknown>) : {};
  const named = FLOW_STATES.find((s) => s === o.state) ?? "idle";
  const flow: Flow = { state: named };
  if (typeof o.userCode === "string" && USER_CODE.test(o.userCode)) flow.userCode = o.userCode;
  if (typeof o.expiresAt === "number" && Number.isFinite(o.expiresAt)) flow.expiresAt = o.expiresAt;
  if (typeof o.why === "string") flow.why = cut(o.why, WHY_MAX);
  if (flow.state === "waiting" && flow.userCode === undefined) return { state: "idle" };
  return flow;
}

/** The failure of a command as a text the flow keeps. */
export function failedFlow(e: unknown): Flow {
  const text = e instanceof Error ? e.message : String(e);
  return { state: "failed", why: cut(text, WHY_MAX) };
}

const UNAVAILABLE: DeviceState = { available: false, signedIn: false, flow: { state: "idle" } };

// Page memory: the last known state, whether the user signed out in this page load, and the
// pending poll of a waiting flow.
const memory = {
  device: { ...UNAVAILABLE } as DeviceState,
  signedOut: false,
  timer: null as ReturnType<typeof setTimeout> | null,
};

export function deviceState(): DeviceState {
  return memory.device;
}

/** Forgets the sign-in state and any pending poll, as a new page load does. */
export function deviceReset(): void {
  if (memory.timer) clearTimeout(memory.timer);
  memory.timer = null;
  memory.device = { ...UNAVAILABLE };
  memory.signedOut = false;
}

/** Asks the native side for the sign-in state; a failure or an odd answer hides the sign-in. */
export async function loadDevice(redraw: () => void): Promise<void> {
  let answer: unknown;
  try {
    answer = await invoke("github_device_state");
  } catch {
    answer = null;
  }
  const o = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
  memory.device =
    o.available === true
      ? { available: true, signedIn: o.signedIn === true, flow: flowOf(o.flow) }
      : { ...UNAVAILABLE };
  watchDevice(redraw);
}

/** While the flow waits, asks again every 2 s and draws when the state changed. */
export function watchDevice(redraw: () => void): void {
  if (memory.device.flow.state !== "waiting" || memory.timer) return;
  memory.timer = setTimeout(() => {
    memory.timer = null;
    const before = JSON.stringify(memory.device);
    void loadDevice(redraw).then(() => {
      if (JSON.stringify(memory.device) !== before) redraw();
    });
  }, DEVICE_POLL_MS);
}

function expiredCase(state: string, error: string | null): boolean {
  return state === "auth_needed" && error !== null && error.toLowerCase().includes("app sign-in expired");
}

const OUTCOME: Partial<Record<FlowName, TextKey>> = {
  denied: "srcGhAppDenied",
  expired: "srcGhAppExpired",
  failed: "srcGhAppFailed",
};

/** The sign-in inside a guide: nothing while this build cannot sign in with GitHub. */
export function deviceHtml(
  v: { src: { id: string }; state: string; error: string | null },
  label: TextKey,
): Html {
  const d = memory.device;
  if (!d.available) return NOTHING;
  const id = v.src.id;
  const flow = d.flow;
  if (flow.state === "starting") {
    return html`<div class="note" data-src-device="starting">${t("checking")}</div>`;
  }
  if (flow.state === "waiting" && flow.userCode) {
    return html`<div class="info" data-src-device="waiting">${t("srcGhAppCode")}</div><p class="devcode" data-src-device-code>${flow.userCode}</p><div class="chips"><button class="chip" data-do="link" data-link="github-device">${t("srcGhAppOpen")}</button><button class="chip" data-do="src-device-cancel" data-src="${id}">${t("srcGhAppCancel")}</button></div><div class="note">${t("srcGhAppWaiting")}</div>`;
  }
  const expired = expiredCase(v.state, v.error);
  if (d.signedIn && !expired) {
    return html`<div class="info" data-src-device="signed-in">${t("srcGhAppSignedIn")}</div><div class="chips"><button class="chip" data-do="src-device-signout" data-src="${id}">${t("srcGhAppSignOut")}</button><button class="chip" data-do="link" data-link="github-authorizations">${t("srcGhAppAuthorizations")}</button></div><div class="note">${t("srcGhAppRevoke")}</div>`;
  }
  const outcome = OUTCOME[flow.state];
  let msg: Html = NOTHING;
  if (outcome) {
    const warn = flow.state === "failed" ? " warnline" : "";
    msg = html`<div class="info${warn}" data-src-device-msg>${t(outcome, { why: flow.why ?? "" })}</div>`;
  } else if (memory.signedOut) {
    msg = html`<div class="info" data-src-device-msg>${t("srcGhAppSignedOut")}</div>`;
  }
  return html`<div class="info" data-src-device="offer">${t(expired ? "srcGhAppAgain" : "srcGhAppOr")}</div><div class="chips"><button class="chip" data-do="src-device-start" data-src="${id}">${t(expired ? "srcGhAppAgainBtn" : label)}</button></div>${msg}`;
}

async function start(redraw: () => void): Promise<void> {
  memory.signedOut = false;
  memory.device.flow = { state: "starting" };
  redraw();
  try {
    memory.device.flow = flowOf(await invoke("github_device_start"));
    watchDevice(redraw);
  } catch (e) {
    memory.device.flow = failedFlow(e);
  }
  redraw();
}

function cancel(redraw: () => void): void {
  memory.device.flow = { state: "idle" };
  redraw();
  invoke("github_device_cancel").catch(() => undefined);
}

async function signOut(redraw: () => void): Promise<void> {
  try {
    await invoke("github_sign_out");
  } catch (e) {
    memory.device.flow = failedFlow(e);
    redraw();
    return;
  }
  memory.signedOut = true;
  await loadDevice(redraw);
  redraw();
}

/** The sign-in's clicks; answers whether the action was one of them. */
export function deviceClick(action: string, redraw: () => void): boolean {
  switch (action) {
    case "src-device-start":
      void start(redraw);
      return true;
    case "src-device-cancel":
      cancel(redraw);
      return true;
    case "src-device-signout":
      void signOut(redraw);
      return true;
    default:
      return false;
  }
}
