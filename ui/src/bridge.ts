// The page's link to the native side: commands (request and answer) and events.
//
// Wire form. The page posts JSON texts to the script message handler "tallymere":
//   {"kind":"invoke","id":<n>,"cmd":"<command>","args":{...}}
//   {"kind":"emit","event":"<name>","payload":<any>}
//   {"kind":"window","op":"start_dragging"|"hide"}   (acts on the page's own window)
// The native side calls window.__tallymere.receive(message) with
//   {"kind":"reply","id":<n>,"ok":true|false,"value":<any>}   (ok false: value is the error text)
//   {"kind":"event","event":"<name>","payload":<any>}
// A long text answer (the usage history) comes in pieces: {"kind":"part","id":<n>,"text":"..."}
// messages, then the reply, whose text value goes after the parts. A caller that reads the
// pieces as they come (`onPart`) gets them one by one, and the answer is then the last piece;
// `receive` answers what its handler answers for a part, which the native side waits for
// before it sends more.

import type { CommandArgs, CommandName, PartHandler } from "./commands";

export type Args = Record<string, unknown>;
export type WindowOp = "start_dragging" | "hide";
export type Handler = (payload: unknown) => void;

/** What the page needs of the native side; tests put a fake in its place. */
export type { PartHandler };

export interface Bridge {
  invoke(cmd: string, args: Args, onPart?: PartHandler): Promise<unknown>;
  listen(event: string, handler: Handler): () => void;
  emit(event: string, payload: unknown): void;
  windowOp(op: WindowOp): void;
}

interface MessageHandler {
  postMessage(text: string): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tallymere?: MessageHandler } };
    __tallymere?: { receive(message: unknown): unknown };
  }
}

const NO_SHELL = "the native side is not there (this page runs outside Tallymere)";

function handlerOf(): MessageHandler | null {
  const h = typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.tallymere;
  return h && typeof h.postMessage === "function" ? h : null;
}

/** Event listeners by name, shared by the native bridge and the fake one. */
class Listeners {
  private byName = new Map<string, Set<Handler>>();

  add(event: string, handler: Handler): () => void {
    let set = this.byName.get(event);
    if (!set) this.byName.set(event, (set = new Set()));
    set.add(handler);
    return () => {
      set.delete(handler);
    };
  }

  fire(event: string, payload: unknown): void {
    for (const h of [...(this.byName.get(event) ?? [])]) {
      try {
        h(payload);
      } catch (e) {
        // One failing listener must not keep the others from their event; the error still
        // reaches the page's error catcher.
        setTimeout(() => {
          throw e;
        });
      }
    }
  }
}

/** The bridge over the web engine's script message handler. */
class NativeBridge implements Bridge {
  private nextId = 1;
  private pending = new Map<
    number,
    { ok(v: unknown): void; fail(e: Error): void; parts?: string[]; onPart?: PartHandler }
  >();
  private listeners = new Listeners();

  constructor() {
    if (typeof window !== "undefined") {
      window.__tallymere = { receive: (m) => this.receive(m) };
    }
  }

  invoke(cmd: string, args: Args, onPart?: PartHandler): Promise<unknown> {
    const h = handlerOf();
    if (!h) return Promise.reject(new Error(`${cmd}: ${NO_SHELL}`));
    const id = this.nextId++;
    return new Promise((ok, fail) => {
      this.pending.set(id, { ok, fail, onPart });
      try {
        h.postMessage(JSON.stringify({ kind: "invoke", id, cmd, args }));
      } catch (e) {
        this.pending.delete(id);
        fail(e instanceof Error ? e : new Error(String(e)));
      }
    });
  }

  listen(event: string, handler: Handler): () => void {
    return this.listeners.add(event, handler);
  }

  emit(event: string, payload: unknown): void {
    const h = handlerOf();
    if (!h) throw new Error(`emit ${event}: ${NO_SHELL}`);
    h.postMessage(JSON.stringify({ kind: "emit", event, payload: payload ?? null }));
  }

  windowOp(op: WindowOp): void {
    const h = handlerOf();
    if (!h) throw new Error(`window ${op}: ${NO_SHELL}`);
    h.postMessage(JSON.stringify({ kind: "window", op }));
  }

  receive(message: unknown): unknown {
    if (!message || typeof message !== "object") return undefined;
    const m = message as Record<string, unknown>;
    if (m.kind === "part" && typeof m.id === "number" && typeof m.text === "string") {
      const p = this.pending.get(m.id);
      if (p?.onPart) return p.onPart(m.text);
      if (p) (p.parts ??= []).push(m.text);
    } else if (m.kind === "reply" && typeof m.id === "number") {
      const p = this.pending.get(m.id);
      if (!p) return undefined;
      this.pending.delete(m.id);
      if (m.ok !== true) p.fail(new Error(typeof m.value === "string" ? m.value : "command failed"));
      else if (p.parts && typeof m.value === "string") p.ok(p.parts.join("") + m.value);
      else p.ok(m.value ?? null);
    } else if (m.kind === "event" && typeof m.event === "string") {
      this.listeners.fire(m.event, m.payload ?? null);
    }
    return undefined;
  }
}

let current: Bridge | null = null;

function bridge(): Bridge {
  return (current ??= new NativeBridge());
}

/** Puts another bridge in place (tests); null goes back to the native one. */
export function setBridge(b: Bridge | null): void {
  current = b;
}

/**
 * Runs a native command; its name and arguments are checked against the command map. A
 * caller that reads a long answer's pieces as they come passes `onPart` after the arguments.
 */
export function invoke<K extends CommandName>(cmd: K, ...rest: CommandArgs<K>): Promise<unknown> {
  const [args, onPart] = rest as unknown as [Args | undefined, PartHandler | undefined];
  return bridge().invoke(cmd, args ?? {}, onPart);
}

export function listen(event: string, handler: Handler): () => void {
  return bridge().listen(event, handler);
}

export function emit(event: string, payload: unknown): void {
  bridge().emit(event, payload);
}

/** Asks the shell to act on this page's own window: start a drag, or hide it. */
export function windowOp(op: WindowOp): void {
  bridge().windowOp(op);
}

/** Installs the native bridge's receiver now, so that events sent early are not lost. */
export function bridgeInit(): void {
  bridge();
}

export interface Call {
  cmd: string;
  args: Args;
}

export type Answer = unknown | ((args: Args, onPart?: PartHandler) => unknown);

/**
 * A bridge for tests: answers commands from a table (a value, or a function of the arguments
 * that may throw to fail the command; it gets the caller's piece handler too, to send a long
 * answer in pieces, and may answer with a promise, to answer late), records every call and
 * emit, and delivers events. Commands without an answer resolve with null.
 */
export class FakeBridge implements Bridge {
  calls: Call[] = [];
  emitted: { event: string; payload: unknown }[] = [];
  windowOps: WindowOp[] = [];
  private answers = new Map<string, Answer>();
  private listeners = new Listeners();
  private counts = new Map<string, number>();

  answer(cmd: string, value: Answer): this {
    this.answers.set(cmd, value);
    return this;
  }

  /** The command fails with this text. */
  fail(cmd: string, text: string): this {
    return this.answer(cmd, () => {
      throw new Error(text);
    });
  }

  invoke(cmd: string, args: Args, onPart?: PartHandler): Promise<unknown> {
    this.calls.push({ cmd, args });
    this.counts.set(cmd, (this.counts.get(cmd) ?? 0) + 1);
    const a = this.answers.get(cmd);
    try {
      const v = typeof a === "function" ? (a as (x: Args, p?: PartHandler) => unknown)(args, onPart) : a;
      if (v instanceof Promise) return v.then((x: unknown) => (x === undefined ? null : x));
      return Promise.resolve(v === undefined ? null : v);
    } catch (e) {
      return Promise.reject(e);
    }
  }

  listen(event: string, handler: Handler): () => void {
    return this.listeners.add(event, handler);
  }

  emit(event: string, payload: unknown): void {
    this.emitted.push({ event, payload });
  }

  windowOp(op: WindowOp): void {
    this.windowOps.push(op);
  }

  /** Delivers an event from the native side. */
  fire(event: string, payload: unknown = null): void {
    this.listeners.fire(event, payload);
  }

  callsOf(cmd: string): Args[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }
}
