// Uncaught failures of a page go to the native error reports, at most five per page load.
import { invoke } from "./bridge";

export const JS_REPORTS_PER_LOAD = 5;
const MESSAGE_MAX = 2000;
const STACK_MAX = 8000;

let left = JS_REPORTS_PER_LOAD;
let pageName = "main";
let installed = false;

/** The text of a failure value. */
export function failureText(x: unknown): string {
  if (x === undefined || x === null) return "";
  if (x instanceof Error) {
    return x.name && x.name !== "Error" ? `${x.name}: ${x.message}` : x.message;
  }
  if (typeof x === "string") return x;
  try {
    const json = JSON.stringify(x);
    if (json !== undefined) return json;
  } catch {
    // falls back to the plain text form below
  }
  try {
    return String(x);
  } catch {
    return "";
  }
}

function stackOf(x: unknown): string {
  if (typeof x === "object" && x !== null) {
    const s = (x as { stack?: unknown }).stack;
    if (typeof s === "string") return s;
  }
  return "";
}

/** The first `max` UTF-16 units of a text, one fewer when that would split a surrogate pair. */
export function cutText(s: string, max: number): string {
  if (s.length <= max) return s;
  let end = max;
  const last = s.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return s.slice(0, end);
}

/** Reports one failure; never raises. */
export function reportFailure(x: unknown, fallback = ""): void {
  try {
    const message = failureText(x) || fallback;
    if (left <= 0 || message === "") return;
    left -= 1;
    invoke("report_js_error", {
      message: cutText(message, MESSAGE_MAX),
      stack: cutText(stackOf(x), STACK_MAX),
      page: pageName,
    }).catch(() => undefined);
  } catch {
    // the catcher itself never fails
  }
}

/** Installs the page's listeners for uncaught errors and unhandled rejections. */
export function catchErrors(page: "main" | "strip"): void {
  pageName = page;
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.addEventListener("error", (ev) => {
    reportFailure(ev.error, typeof ev.message === "string" ? ev.message : "");
  });
  window.addEventListener("unhandledrejection", (ev) => {
    reportFailure(ev.reason);
  });
}

/** A fresh allowance, as after a page load (tests). */
export function resetErrorCatch(): void {
  left = JS_REPORTS_PER_LOAD;
}
