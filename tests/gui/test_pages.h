// The page files of the desktop tests. test.js speaks the bridge's wire format the way the
// real pages do and reports what happens through commands:
//   "loaded" {href, styled}       when the document is ready (styled: an inline style's width)
//   "all-loaded" {}               when the document and its frames have loaded
//   "result" {cmd, ok, value}     the outcome of a call the test asked for with the event "call"
//                                 (with "length": true in the event, value is the answer's length)
//   "got-event" {event, payload}  any other event
//   "stray-reply" {...}           a reply to no call of the page
//   "csp-violation" {directive}   a blocked resource or script
//   "fetched" {results}           statuses and policies of the event "fetch"'s paths
//   "frame-saw" {...}             what a subframe found out about the message channel
//   "blocked-frame" {channel}      whether a frame whose load was refused kept the channel
// Replies to a long text come as "part" messages before the reply; the page joins them. It
// counts the parts in `window.partsSeen`; while `window.held` is a list, it keeps each part
// there (the function that lets it go) instead of letting go of it at once.
// Events the page acts on: "call" {cmd, args}, "navigate" url, "open" url (a target=_blank
// link), "emit" {event, payload}, "raw" text (posted as it is), "fetch" [paths].
#pragma once

#include <map>
#include <string>

#include "platform/linux/gtk/gtk_shell.h"

namespace tally::test {

inline const char* kTestScript = R"JS(
(function () {
  const pending = new Map();
  let next = 1;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tallymere;
  function post(m) { if (channel) channel.postMessage(typeof m === 'string' ? m : JSON.stringify(m)); }
  function invoke(cmd, args) {
    const id = next++;
    post({kind: 'invoke', id, cmd, args});
    return new Promise((res, rej) => pending.set(id, {res, rej}));
  }
  function report(cmd, args) { invoke(cmd, args).catch(() => {}); }
  function handle(event, payload) {
    if (event === 'call') {
      invoke(payload.cmd, payload.args).then(
          v => report('result', {cmd: payload.cmd, ok: true, value: payload.length ? v.length : v}),
          e => report('result', {cmd: payload.cmd, ok: false, value: e}));
    } else if (event === 'navigate') {
      location.href = payload;
    } else if (event === 'open') {
      const a = document.createElement('a');
      a.href = payload;
      a.target = '_blank';
      document.body.appendChild(a);
      a.click();
    } else if (event === 'emit') {
      post({kind: 'emit', event: payload.event, payload: payload.payload});
    } else if (event === 'raw') {
      post(payload);
    } else if (event === 'fetch') {
      Promise.all(payload.map(p => fetch(p).then(
          r => [p, r.status, r.headers.get('Content-Security-Policy')],
          e => [p, -1, String(e)]))).then(results => report('fetched', {results}));
    } else {
      report('got-event', {event, payload});
    }
  }
  window.__tallymere = {
    receive(m) {
      if (m.kind === 'part') {
        const p = pending.get(m.id);
        if (p) (p.parts = p.parts || []).push(m.text);
        window.partsSeen = (window.partsSeen || 0) + 1;
        if (window.held) return new Promise(go => window.held.push(go));
      } else if (m.kind === 'reply') {
        const p = pending.get(m.id);
        if (!p) { report('stray-reply', m); return; }
        pending.delete(m.id);
        (m.ok ? p.res : p.rej)(p.parts ? p.parts.join('') + m.value : m.value);
      } else if (m.kind === 'event') {
        handle(m.event, m.payload);
      }
    }
  };
  document.addEventListener('securitypolicyviolation', e => report('csp-violation', {directive: e.violatedDirective}));
  window.addEventListener('message', e => report('frame-saw', e.data));
  window.addEventListener('load', () => report('all-loaded', {}));
  document.addEventListener('DOMContentLoaded', () => {
    const s = document.getElementById('styled');
    report('loaded', {href: location.href, styled: s ? getComputedStyle(s).width : null});
  });
})();
)JS";

// A subframe of our own origin: tells its parent whether it still has the message channel,
// and tries to post through it.
inline const char* kFrameScript = R"JS(
(function () {
  // Straight, and around the instance through the prototype's accessor.
  let handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers && window.webkit) {
    const d = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(window.webkit), 'messageHandlers');
    handlers = d && d.get && d.get.call(window.webkit);
  }
  const has = !!(handlers && handlers.tallymere);
  if (has) handlers.tallymere.postMessage(JSON.stringify({kind: 'invoke', id: 1, cmd: 'from-frame', args: {}}));
  parent.postMessage({channel: has}, '*');
})();
)JS";

// Puts a frame whose load the program refuses into the page and, once it has settled, tries
// the frame's own message channel from outside.
inline const char* kBlockedFrameScript = R"JS(
(function () {
  document.addEventListener('DOMContentLoaded', () => {
    const f = document.createElement('iframe');
    f.src = 'https://refused.invalid/';
    document.body.appendChild(f);
    const attempt = () => {
      let has = false;
      try {
        const w = f.contentWindow;
        const handlers = w && w.webkit && w.webkit.messageHandlers;
        has = !!(handlers && handlers.tallymere);
        if (has) {
          handlers.tallymere.postMessage(JSON.stringify({kind: 'invoke', id: 1, cmd: 'from-frame', args: {}}));
        }
      } catch (e) {}
      window.webkit.messageHandlers.tallymere.postMessage(
          JSON.stringify({kind: 'invoke', id: 7, cmd: 'blocked-frame', args: {channel: has}}));
    };
    setTimeout(attempt, 300);
  });
})();
)JS";

inline std::map<std::string, platform::Asset> test_pages() {
  const std::string html = "text/html; charset=utf-8";
  const std::string js = "text/javascript; charset=utf-8";
  return {
      {"/index.html",
       {html,
        "<!doctype html><html><head><meta charset=\"utf-8\"><script "
        "src=\"test.js\"></script></head>"
        "<body><div id=\"styled\" style=\"width: 123px\">x</div>"
        "<script>window.webkit.messageHandlers.tallymere.postMessage("
        "JSON.stringify({kind:'invoke',id:99,cmd:'inline-ran',args:{}}));</script>"
        "</body></html>"}},
      {"/other.html",
       {html,
        "<!doctype html><html><head><script "
        "src=\"test.js\"></script></head><body>other</body></html>"}},
      {"/framed.html",
       {html,
        "<!doctype html><html><head><script src=\"test.js\"></script></head>"
        "<body><iframe src=\"frame.html\"></iframe></body></html>"}},
      {"/srcdoc.html",
       {html,
        "<!doctype html><html><head><script src=\"test.js\"></script></head>"
        "<body><iframe srcdoc=\"&lt;script src=&quot;frame.js&quot;&gt;&lt;/script&gt;\">"
        "</iframe></body></html>"}},
      {"/blocked.html",
       {html,
        "<!doctype html><html><head><script src=\"test.js\"></script>"
        "<script src=\"blocked.js\"></script></head><body></body></html>"}},
      {"/blocked.js", {js, kBlockedFrameScript}},
      {"/frame.html",
       {html, "<!doctype html><html><head><script src=\"frame.js\"></script></head></html>"}},
      {"/test.js", {js, kTestScript}},
      {"/frame.js", {js, kFrameScript}},
  };
}

}  // namespace tally::test
