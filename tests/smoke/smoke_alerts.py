"""Limit alerts of the real program under a private desktop session (scripts/with-desktop).

    smoke_alerts.py TEST_APP PROBE_SCRIPT OUT_DIR

Starts tallymere_test_app with a phone topic in its settings, the stand-in Claude Code tool
(tests/fixtures/bin/claude) at 20 % left of its 5-hour window and a loopback stand-in for the
ntfy server. Once the page has the first reading, the tool falls to 4 % left. Checks that the
session's notification server (the dbusmock template, which records every call) receives
exactly one alert with the page's texts and a click action, and that the ntfy stand-in receives
exactly one publish of the same texts, also after further snapshots. Every wait has a deadline.
"""

import http.server
import json
import os
import shutil
import sys
import threading
import time

import dbus

from smoke_support import (ROOT, Failure, claude_home, fresh_report, message, notify_calls, serve,
                           start, stop, wait_for, write_settings, write_usage)

DEADLINE_S = 60.0
TOPIC = "limits-0123456789abcdef0123"
TITLE = "Claude Code: 5-hour limit"
BODY = "4% left."


class NtfyStandIn:
    """Takes JSON publishes on the loopback address and answers as the ntfy server does."""

    def __init__(self):
        self.posts = []
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                with outer.lock:
                    outer.posts.append({"path": self.path,
                                        "type": self.headers.get("Content-Type"),
                                        "body": body})
                answer = b'{"id":"smoke","event":"message"}'
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

            def log_message(self, *args):
                pass

        self.server = serve(Handler)

    def base(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}"

    def received(self):
        with self.lock:
            return list(self.posts)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def notifications():
    """The Notify calls the session's mock notification server has recorded."""
    out = []
    for args in notify_calls(dbus.SessionBus()):
        app, _replaces, _icon, summary, body, actions = (args[i] for i in range(6))
        out.append({"app": str(app), "summary": str(summary), "body": str(body),
                    "actions": [str(a) for a in actions]})
    return out


def main():
    app_path, probe_path, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    report_path = os.path.join(out_dir, "alerts-report.jsonl")
    report = fresh_report(report_path)
    write_settings(json.dumps({"welcomed": True, "ntfyTopic": TOPIC}))
    home, tool_dir = claude_home("tallymere-alerts-home-", "Current session: 80% used\\n")

    ntfy = NtfyStandIn()
    env = dict(os.environ)
    env.update(TALLYMERE_TEST_SCRIPT=probe_path, TALLYMERE_TEST_REPORT=report_path,
               TALLYMERE_TEST_NTFY_BASE=ntfy.base(), HOME=home, TZ="UTC",
               PATH=os.path.join(ROOT, "tests", "fixtures", "bin") + os.pathsep + env["PATH"])
    app, log = start(app_path, env, os.path.join(out_dir, "program-alerts.log"))
    try:
        run(app, report, tool_dir, ntfy, time.monotonic() + DEADLINE_S)
    except Failure as e:
        report.refresh()
        print(f"FAIL: {e}", file=sys.stderr)
        print(f"notifications: {notifications()}", file=sys.stderr)
        print(f"ntfy: {ntfy.received()}", file=sys.stderr)
        return 1
    finally:
        stop(app, log)
        ntfy.close()
        shutil.rmtree(home, ignore_errors=True)
    print("smoke.alerts: one desktop alert and one phone copy for the fall to 4 % left")
    return 0


def run(app, report, tool_dir, ntfy, deadline):
    def snapshots(used):
        """How many snapshots the page got with the 5-hour window at this used share."""
        report.refresh()
        return sum(1 for line in report.lines if message(
            "popover", lambda m: m.get("event") == "snapshot" and m.get("claude5h") == used)(line))

    wait_for("a snapshot with the tool at 20 % left", lambda: snapshots(80) > 0, deadline, app)
    if notifications() or ntfy.received():
        raise Failure("a notice came before the reading fell")

    write_usage(tool_dir, "Current session: 96% used\\n")
    wait_for("a snapshot with the tool at 4 % left", lambda: snapshots(96) > 0, deadline, app)
    wait_for("the alert on the notification server", lambda: notifications() or None,
             deadline, app)
    wait_for("the phone copy at the ntfy stand-in", lambda: ntfy.received() or None, deadline, app)
    # Two more snapshots of the same low reading bring nothing more.
    wait_for("two more snapshots at 4 % left", lambda: snapshots(96) >= 3, deadline, app)

    notes = notifications()
    if len(notes) != 1:
        raise Failure(f"expected exactly one notification, got {notes}")
    note = notes[0]
    if (note["app"], note["summary"], note["body"]) != ("Tallymere", TITLE, BODY):
        raise Failure(f"the notification's texts are wrong: {note}")
    if "default" not in note["actions"][0::2]:
        raise Failure(f"the notification has no click action to the panel: {note}")

    posts = ntfy.received()
    if len(posts) != 1:
        raise Failure(f"expected exactly one publish, got {posts}")
    post = posts[0]
    want = {"message": BODY, "title": TITLE, "topic": TOPIC}
    if post["type"] != "application/json" or json.loads(post["body"]) != want:
        raise Failure(f"the publish is not the alert's JSON message: {post}")
    if list(json.loads(post["body"]).keys()) != ["message", "title", "topic"]:
        raise Failure(f"the publish's keys are not in ascending order: {post}")


if __name__ == "__main__":
    sys.exit(main())
