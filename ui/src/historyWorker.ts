// The history worker: reads the history file's text as the page hands it over piece by piece,
// and gives back the loaded history's arrays (handed over, not copied) and the text to write
// back when the file needs it. It runs apart from the page, so the page's own thread is free
// to take the pieces in while they are read.
import { HistoryReader } from "./historyStore";

/** The worker's side of its link with the page (the worker's global scope, or a port in tests). */
export interface ParsePort {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  onmessage: ((e: MessageEvent) => void) | null;
}

/**
 * Serves the page's messages: {kind:"start",now} begins a parse, {kind:"piece",text} feeds it,
 * {kind:"end"} answers {kind:"loaded",parts,rewrite}. Says {kind:"ready"} first.
 */
export function serveHistoryParse(port: ParsePort): void {
  let reader: HistoryReader | null = null;
  port.onmessage = (e) => {
    const m = e.data as { kind?: unknown; now?: unknown; text?: unknown } | null;
    if (m?.kind === "start" && typeof m.now === "number") {
      reader = new HistoryReader(m.now);
    } else if (m?.kind === "piece" && typeof m.text === "string") {
      reader?.feed(m.text);
    } else if (m?.kind === "end" && reader) {
      const loaded = reader.end();
      reader = null;
      const { parts, buffers } = loaded.history.parts();
      port.postMessage({ kind: "loaded", parts, rewrite: loaded.rewrite }, buffers);
    }
  };
  port.postMessage({ kind: "ready" });
}

declare const WorkerGlobalScope: (new () => object) | undefined;
if (typeof WorkerGlobalScope !== "undefined" && self instanceof WorkerGlobalScope) {
  serveHistoryParse(self as unknown as ParsePort);
}
