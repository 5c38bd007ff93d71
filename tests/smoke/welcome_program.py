"""End to end: the real program's first run and a key typed into the Sources block.

    welcome_program.py TEST_APP PROBE_TEMPLATE OUT_DIR

A fresh data folder (no settings file): the program opens the panel by itself on the welcome
view (picture welcome.png). Hiding the panel from the tray icon writes the settings file, still
unwelcomed, so the next log-in does not open the panel again. Then the probe (welcome_probe.js)
finishes the welcome view, opens the settings and types two DeepSeek keys into the Sources
block; a loopback HTTPS fake of the provider refuses the first, echoing it in its error code,
and takes the second. The refusal shown holds no piece of the key; the saved key is in the
session's keyring (checked with secret-tool); the panel is shown again for a picture
(sources.png).
"""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_support import (Failure, activate, data_dir, fresh_report, main_tray_item,  # noqa: E402
                           message, secret_lookup, self_signed_cert, send_json, serve, start, stop,
                           wait_for)

DEADLINE_S = 90.0
GOOD_KEY = "sk-e2e-typed-key-7788"
WRONG_KEY = "sk-e2e-wrong-5f1c0a9d8e7b6c5d4e3f2a1b0c9d8e7f6a5b"
BALANCE = {"is_available": True,
           "balance_infos": [{"currency": "USD", "total_balance": "3.10"}]}


class Provider(http.server.BaseHTTPRequestHandler):
    seen_keys = []

    def do_GET(self):
        auth = self.headers.get("Authorization", "")
        key = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        Provider.seen_keys.append(key)
        if self.path != "/deepseek/intl/user/balance":
            status, body = 404, {}
        elif key == GOOD_KEY:
            status, body = 200, BALANCE
        else:
            # A server that echoes what it was sent.
            status, body = 400, {"error": {"code": key, "message": "invalid " + key}}
        send_json(self, status, body)

    def log_message(self, *args):
        pass


def deepseek_key():
    return secret_lookup("Tallymere DeepSeek")


def settings_file():
    path = os.path.join(data_dir(), "settings.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (FileNotFoundError, json.JSONDecodeError):
        return None


def probe_file(template, out_dir):
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("__WRONG_KEY__", json.dumps(WRONG_KEY))
    text = text.replace("__GOOD_KEY__", json.dumps(GOOD_KEY))
    path = os.path.join(out_dir, "welcome_probe.js")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def step(report, name, deadline, app):
    def found():
        report.refresh()
        i = report.find(lambda l: isinstance(l.get("message"), dict) and (
            l["message"].get("step") == name or "error" in l["message"]))
        return report.lines[i]["message"] if i is not None else None
    got = wait_for(f"the probe's step {name}", found, deadline, app)
    if "error" in got:
        raise Failure(f"the probe failed: {got['error']}")
    return got


def panel_painted(report, after):
    """A check: the panel shown after report line `after`, then a painted frame."""
    def check():
        report.refresh()
        shown = report.find(lambda l: l.get("panel_visible") is True, after)
        if shown is None:
            return None
        return report.find(message("popover", lambda m: m.get("painted") is True), shown)
    return check


def screenshot(path, deadline):
    left = max(1.0, deadline - time.monotonic())
    done = subprocess.run(["import", "-window", "root", path], timeout=left + 5,
                          capture_output=True, text=True)
    if done.returncode != 0 or not os.path.getsize(path):
        raise Failure(f"screenshot failed: {done.stderr.strip()}")


def first_run(app, report, out_dir, bus):
    deadline = time.monotonic() + DEADLINE_S
    wait_for("the panel opened by itself and painted", panel_painted(report, -1), deadline, app)
    welcome = step(report, "welcome", deadline, app)
    if welcome["tools"] != ["c:missing", "x:missing", "a:missing", "g:missing", "m:key"] or \
            welcome["title"] != "Welcome":
        raise Failure(f"the welcome view is not what a first run shows: {welcome}")
    screenshot(os.path.join(out_dir, "welcome.png"), deadline)
    if settings_file() is not None:
        raise Failure("a settings file was written before the welcome view was left")

    item = wait_for("the tray icon", lambda: main_tray_item(bus), deadline, app)
    activate(item)
    kept = wait_for("the settings file written when the panel was hidden",
                    settings_file, deadline, app)
    if kept.get("welcomed") is not False:
        raise Failure(f"hiding the welcome view finished it: {kept}")
    # Shown again, the probe goes on as a user would.
    hidden = wait_for("the panel hidden", lambda: report.refresh() or report.find(
        lambda l: l.get("panel_visible") is False), deadline, app)
    activate(item)
    wait_for("the panel shown again", lambda: report.refresh() or report.find(
        lambda l: l.get("panel_visible") is True, hidden), deadline, app)

    wrong = step(report, "wrong", deadline, app)
    shown = wrong["message"]
    if not shown.startswith("Could not read the limits: deepseek: HTTP 400"):
        raise Failure(f"the refused key's message is {shown!r}")
    words = "".join(c for c in WRONG_KEY if c.isalnum() or c == "_")
    for i in range(len(words) - 7):
        if words[i:i + 8] in shown:
            raise Failure(f"the message shows a piece of the key: {shown!r}")

    saved = step(report, "saved", deadline, app)
    report.refresh()
    saved_at = report.find(message("popover", lambda m: m.get("step") == "saved"))
    if saved["message"] != "Saved. DeepSeek now shows on the main page." or \
            saved["inUse"] != "Key in use: \u2022\u2022\u2022\u20227788":
        raise Failure(f"the saved key is not shown as saved: {saved}")
    if deepseek_key() != GOOD_KEY:
        raise Failure(f"the keyring holds {deepseek_key()!r}, not the typed key")
    if Provider.seen_keys[:2] != [WRONG_KEY, GOOD_KEY]:
        raise Failure(f"the provider saw {Provider.seen_keys}")
    done = wait_for("the welcome finished in the settings file",
                    lambda: (settings_file() or {}).get("welcomed") is True, deadline, app)
    if not done:
        raise Failure("the settings file does not record the finished welcome")

    wait_for("a painted frame of the saved key", lambda: report.refresh() or report.find(
        message("popover", lambda m: m.get("painted") is True), saved_at), deadline, app)
    screenshot(os.path.join(out_dir, "sources.png"), deadline)


def main():
    app_path, template, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    settings = os.path.join(data_dir(), "settings.json")
    if os.path.exists(settings):
        os.remove(settings)
    tmp = tempfile.mkdtemp(prefix="tallymere-welcome-")
    cert, key = self_signed_cert(tmp)
    server = serve(Provider, cert, key)
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    subprocess.run(["secret-tool", "clear", "service", "Tallymere DeepSeek", "user", "api-key"],
                   capture_output=True, timeout=20)
    report_path = os.path.join(out_dir, "welcome.jsonl")
    report = fresh_report(report_path)
    env = dict(os.environ, HOME=home, TZ="UTC",
               TALLYMERE_TEST_KEYED_BASE=f"https://127.0.0.1:{server.server_address[1]}",
               TALLYMERE_TEST_KEYED_TRUST=cert,
               TALLYMERE_TEST_SCRIPT=probe_file(template, out_dir),
               TALLYMERE_TEST_REPORT=report_path)
    app, log = start(app_path, env, os.path.join(out_dir, "welcome.log"))
    try:
        first_run(app, report, out_dir, dbus.SessionBus())
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    finally:
        stop(app, log)
        server.shutdown()
        shutil.rmtree(tmp, ignore_errors=True)
    print("welcome end to end: opened on a first run, kept when hidden, a typed key in the "
          "keyring, a refusal without the key; pictures in " + out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
