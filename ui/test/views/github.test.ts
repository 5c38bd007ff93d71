import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, setBridge } from "../../src/bridge";
import { sourceOf } from "../../src/providers/registry";
import {
  DEVICE_POLL_MS,
  deviceClick,
  deviceHtml,
  deviceReset,
  deviceState,
  flowOf,
  loadDevice,
} from "../../src/views/github";
import { EVIL } from "../fixtures/snapshots";

type Obj = Record<string, unknown>;

let fake: FakeBridge;

beforeEach(() => {
  deviceReset();
  fake = new FakeBridge();
  setBridge(fake);
});

afterEach(() => {
  deviceReset();
  vi.useRealTimers();
});

describe("flowOf", () => {
  const long = "x".repeat(300);
  it.each([
    ["a waiting flow with its code", { state: "waiting", userCode: "ABCD-1234", expiresAt: 5 }, { state: "waiting", userCode: "ABCD-1234", expiresAt: 5 }],
    ["a code in lower case", { state: "waiting", userCode: "abcd-1234" }, { state: "idle" }],
    ["a code of 17 characters", { state: "waiting", userCode: "ABCDEFGHIJKLMNOPQ" }, { state: "idle" }],
    ["a code of 3 characters", { state: "waiting", userCode: "ABC" }, { state: "idle" }],
    ["a code of 16 characters", { state: "waiting", userCode: "ABCDEFGH-1234567" }, { state: "waiting", userCode: "ABCDEFGH-1234567" }],
    ["a state it does not know", { state: "starting" }, { state: "idle" }],
    ["a failure with a long text", { state: "failed", why: long }, { state: "failed", why: "x".repeat(200) }],
    ["a failure without a text", { state: "failed", why: 7 }, { state: "failed" }],
    ["no object", "waiting", { state: "idle" }],
    ["a list", [{ state: "done" }], { state: "idle" }],
    ["an end", { state: "denied" }, { state: "denied" }],
  ])("%s", (_, answer, flow) => {
    expect(flowOf(answer)).toEqual(flow);
  });

  it("cuts a failure text by characters, not by UTF-16 units", () => {
    expect(Array.from(flowOf({ state: "failed", why: "😀".repeat(250) }).why!)).toHaveLength(200);
  });
});

const copilot = (state = "detected_not_configured", error: string | null = null) => ({
  src: sourceOf("copilot")!,
  state,
  error,
});

function drawn(view = copilot()): HTMLElement {
  const el = document.createElement("div");
  el.innerHTML = deviceHtml(view, "srcGhAppSignIn").text;
  return el;
}

const actions = (el: HTMLElement) =>
  [...el.querySelectorAll<HTMLElement>("[data-do]")].map((b) => (b.dataset.do === "link" ? `link:${b.dataset.link}` : b.dataset.do));

async function deviceIs(answer: Obj): Promise<void> {
  fake.answer("github_device_state", answer);
  await loadDevice(() => undefined);
}

describe("the sign-in's steps", () => {
  it("is absent while the build has no GitHub application, and when the state cannot be read", async () => {
    await deviceIs({ available: false, signedIn: true, flow: { state: "waiting", userCode: "ABCD" } });
    expect(drawn().innerHTML).toBe("");
    fake.fail("github_device_state", "broken");
    await loadDevice(() => undefined);
    expect(deviceState()).toEqual({ available: false, signedIn: false, flow: { state: "idle" } });
    expect(drawn().innerHTML).toBe("");
  });

  it.each([
    ["no sign-in yet", { signedIn: false, flow: { state: "idle" } }, copilot(), "offer", ["src-device-start"], null],
    ["waiting for the user", { signedIn: false, flow: { state: "waiting", userCode: "WXYZ-9876" } }, copilot(), "waiting", ["link:github-device", "src-device-cancel"], null],
    ["signed in", { signedIn: true, flow: { state: "done" } }, copilot("ok"), "signed-in", ["src-device-signout", "link:github-authorizations"], null],
    ["signed in, but GitHub took it back", { signedIn: true, flow: { state: "idle" } }, copilot("auth_needed", "copilot: App sign-in expired"), "offer", ["src-device-start"], null],
    ["cancelled on GitHub", { signedIn: false, flow: { state: "denied" } }, copilot(), "offer", ["src-device-start"], "The sign-in was cancelled on GitHub. You can start again."],
    ["the code ran out", { signedIn: false, flow: { state: "expired" } }, copilot(), "offer", ["src-device-start"], "The code expired before the sign-in was finished. Start again to get a new code."],
    ["a failure", { signedIn: false, flow: { state: "failed", why: "github: HTTP 502" } }, copilot(), "offer", ["src-device-start"], "Could not sign in with GitHub: github: HTTP 502"],
  ])("%s", async (_, answer, view, step, chips, msg) => {
    await deviceIs({ available: true, ...answer });
    const el = drawn(view);
    expect(el.querySelector<HTMLElement>("[data-src-device]")!.dataset.srcDevice).toBe(step);
    expect(actions(el)).toEqual(chips);
    expect(el.querySelector("[data-src-device-msg]")?.textContent ?? null).toBe(msg);
  });

  it("shows the code to enter, and in the expired case asks to sign in again", async () => {
    await deviceIs({ available: true, signedIn: false, flow: { state: "waiting", userCode: "WXYZ-9876" } });
    expect(drawn().querySelector("[data-src-device-code]")!.textContent).toBe("WXYZ-9876");
    await deviceIs({ available: true, signedIn: true, flow: { state: "idle" } });
    const el = drawn(copilot("auth_needed", "App sign-in expired"));
    expect(el.querySelector("[data-src-device]")!.textContent).toBe(
      "Tallymere’s GitHub sign-in has expired or was revoked on GitHub. Sign in again.",
    );
    expect(el.querySelector('[data-do="src-device-start"]')!.textContent).toBe("Sign in again");
  });

  it("a failure text from GitHub is shown as text", async () => {
    await deviceIs({ available: true, signedIn: false, flow: { state: "failed", why: EVIL } });
    const el = drawn();
    expect(el.querySelectorAll("img, [onerror]")).toHaveLength(0);
    expect(el.querySelector("[data-src-device-msg]")!.textContent).toBe(`Could not sign in with GitHub: ${EVIL}`);
  });
});

describe("the sign-in's actions", () => {
  it("start: Checking… at once, then the code; the state is asked for every 2 s while it waits", async () => {
    vi.useFakeTimers();
    await deviceIs({ available: true, signedIn: false, flow: { state: "idle" } });
    const steps: string[] = [];
    const redraw = () => steps.push(drawn().querySelector<HTMLElement>("[data-src-device]")!.dataset.srcDevice!);
    let flow: Obj = { state: "waiting", userCode: "CODE-1", expiresAt: 1 };
    fake.answer("github_device_start", () => flow);
    fake.answer("github_device_state", () => ({ available: true, signedIn: flow.state === "done", flow }));
    expect(deviceClick("src-device-start", redraw)).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual(["starting", "waiting"]);
    await vi.advanceTimersByTimeAsync(DEVICE_POLL_MS - 1);
    expect(fake.callsOf("github_device_state")).toHaveLength(1);
    // An unchanged state is not drawn again.
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf("github_device_state")).toHaveLength(2);
    expect(steps).toHaveLength(2);
    flow = { state: "done" };
    await vi.advanceTimersByTimeAsync(DEVICE_POLL_MS);
    expect(steps).toEqual(["starting", "waiting", "signed-in"]);
    // The flow ended: no more polls.
    await vi.advanceTimersByTimeAsync(5 * DEVICE_POLL_MS);
    expect(fake.callsOf("github_device_state")).toHaveLength(3);
  });

  it("a refused start keeps its text, cut to 200 characters", async () => {
    await deviceIs({ available: true, signedIn: false, flow: { state: "idle" } });
    fake.fail("github_device_start", `github: ${"e".repeat(400)}`);
    deviceClick("src-device-start", () => undefined);
    await vi.waitFor(() => expect(deviceState().flow.state).toBe("failed"));
    expect(deviceState().flow.why).toBe(`github: ${"e".repeat(192)}`);
  });

  it("cancel goes back at once and tells the native side; its failure is ignored", async () => {
    await deviceIs({ available: true, signedIn: false, flow: { state: "waiting", userCode: "CODE" } });
    fake.fail("github_device_cancel", "gone");
    let draws = 0;
    deviceClick("src-device-cancel", () => (draws += 1));
    expect(deviceState().flow).toEqual({ state: "idle" });
    expect(draws).toBe(1);
    expect(fake.callsOf("github_device_cancel")).toHaveLength(1);
  });

  it("sign-out reads the state again and says it is done; a failure shows its text", async () => {
    await deviceIs({ available: true, signedIn: true, flow: { state: "done" } });
    fake.fail("github_sign_out", "GitHub key store unavailable");
    deviceClick("src-device-signout", () => undefined);
    await vi.waitFor(() => expect(deviceState().flow).toEqual({ state: "failed", why: "GitHub key store unavailable" }));
    fake.answer("github_sign_out", null);
    fake.answer("github_device_state", { available: true, signedIn: false, flow: { state: "idle" } });
    let draws = 0;
    deviceClick("src-device-signout", () => (draws += 1));
    await vi.waitFor(() => expect(draws).toBe(1));
    expect(drawn().querySelector("[data-src-device-msg]")!.textContent).toBe(
      "Signed out. Tallymere no longer keeps a GitHub sign-in.",
    );
    expect(deviceClick("src-how", () => undefined)).toBe(false);
  });
});
