import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bridgeInit, emit, invoke, listen, setBridge } from "../src/bridge";

let posted: unknown[];
const receive = (m: unknown) => window.__tallymere!.receive(m);

beforeEach(() => {
  posted = [];
  window.webkit = { messageHandlers: { tallymere: { postMessage: (t: string) => void posted.push(JSON.parse(t)) } } };
  setBridge(null);
  bridgeInit();
});
afterEach(() => {
  delete window.webkit;
  setBridge(null);
});

describe("the native bridge", () => {
  it("posts a command and resolves with the reply's value", async () => {
    const p = invoke("settings_read");
    const sent = posted[0] as { id: number };
    expect(posted).toEqual([{ kind: "invoke", id: sent.id, cmd: "settings_read", args: {} }]);
    receive({ kind: "reply", id: sent.id, ok: true, value: "{}" });
    await expect(p).resolves.toBe("{}");
  });

  it("rejects with the native error text and keeps replies apart by id", async () => {
    const a = invoke("open_link", { what: "nope" });
    const b = invoke("app_version");
    const [ia, ib] = (posted as { id: number }[]).map((m) => m.id);
    receive({ kind: "reply", id: ib, ok: true, value: "1.0.37" });
    receive({ kind: "reply", id: ia, ok: false, value: "unknown link" });
    receive({ kind: "reply", id: ia, ok: true, value: "late duplicate" });
    await expect(a).rejects.toThrow("unknown link");
    await expect(b).resolves.toBe("1.0.37");
  });

  it("puts the parts of a long text answer in front of its value, for that call only", async () => {
    const a = invoke("history_read", { now: 0 });
    const b = invoke("app_version");
    const [ia, ib] = (posted as { id: number }[]).map((m) => m.id);
    receive({ kind: "part", id: ia, text: "line 1\n" });
    receive({ kind: "part", id: 999, text: "a part of no call" });
    receive({ kind: "part", id: ia, text: "line 2\n" });
    receive({ kind: "reply", id: ib, ok: true, value: "1.0.37" });
    receive({ kind: "reply", id: ia, ok: true, value: "line 3\n" });
    await expect(a).resolves.toBe("line 1\nline 2\nline 3\n");
    await expect(b).resolves.toBe("1.0.37");
    // A failure after some parts is still a failure.
    const c = invoke("history_read", { now: 0 });
    const ic = (posted[2] as { id: number }).id;
    receive({ kind: "part", id: ic, text: "x" });
    receive({ kind: "reply", id: ic, ok: false, value: "gone" });
    await expect(c).rejects.toThrow("gone");
  });

  it("hands the parts to a caller that reads them as they come, and answers the last piece", async () => {
    const got: string[] = [];
    const a = invoke("history_read", { now: 0 }, (t) => got.push(t));
    const id = (posted[0] as { id: number }).id;
    receive({ kind: "part", id, text: "one " });
    receive({ kind: "part", id, text: "two " });
    expect(got).toEqual(["one ", "two "]);
    receive({ kind: "reply", id, ok: true, value: "three" });
    await expect(a).resolves.toBe("three");
  });

  it("delivers events to their listeners until they stop listening", () => {
    const got: unknown[] = [];
    const stop = listen("snapshot", (p) => got.push(p));
    listen("refit", () => got.push("refit"));
    receive({ kind: "event", event: "snapshot", payload: { at: 1 } });
    receive({ kind: "event", event: "refit" });
    stop();
    receive({ kind: "event", event: "snapshot", payload: { at: 2 } });
    receive("junk");
    receive(null);
    expect(got).toEqual([{ at: 1 }, "refit"]);
  });

  it("posts emitted events", () => {
    emit("theme", "dark");
    expect(posted).toEqual([{ kind: "emit", event: "theme", payload: "dark" }]);
  });

  it("outside the program, a command fails with a clear error", async () => {
    delete window.webkit;
    await expect(invoke("ready")).rejects.toThrow(/ready: the native side is not there/);
  });
});
