"""The real program with a stand-in for every one of its fourteen sources, inside a private
desktop session (scripts/with-desktop):

    all_sources.py TEST_APP OUT_DIR

Stand-ins: the fake tools of tests/fixtures/bin on PATH (Claude Code, Codex, Grok, Kiro, and gh
for Copilot), the fake Antigravity language server with a self-signed certificate, a JetBrains
AI quota file, one loopback HTTPS server for the six keyed providers and a loopback HTTP server
for Manus, their keys in the session's keyring. Waits until one snapshot has a reading for
every source, with no error on any card, then opens the panel from the tray icon and takes a
picture of each page of its list (OUT_DIR/panel-N.png). Every wait has a deadline.
"""

import contextlib
import datetime
import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_support import (Failure, Report, activate, main_tray_item, private_env,  # noqa: E402
                           proc_table, proc_table_show, send_json, wait_for)

DEADLINE_S = 60.0
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
# The cards' ids, in the table's order.
SOURCES = ["m", "a", "x", "c", "g", "openrouter", "deepseek", "kimi",
           "minimax", "openai", "anthropic", "copilot", "kiro", "jetbrains"]
# Keyring entries (service, user, key) of the keyed sources; the admin keys carry the prefixes
# the program asks of them.
KEYS = [
    ("Tallymere Manus", "api-key", "manus-e2e-key-1111"),
    ("Tallymere OpenRouter", "api-key", "sk-or-e2e-key-2222"),
    ("Tallymere DeepSeek", "api-key", "sk-e2e-deepseek-3333"),
    ("Tallymere Kimi", "api-key", "sk-e2e-kimi-4444"),
    ("Tallymere MiniMax", "api-key", "sk-e2e-minimax-5555"),
    ("Tallymere OpenAI Admin", "admin-key", "sk-admin-e2e-6666"),
    ("Tallymere Anthropic Admin", "admin-key", "sk-ant-admin01-e2e-7777"),
]
# The server's tokens are hex digits and dashes.
ANTIGRAVITY_TOKEN = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"


def month_start():
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.replace(day=1, hour=0, minute=0, second=0, microsecond=0)


def keyed_answer(path):
    """The body of a keyed provider's answer for a request path, or None."""
    route = urllib.parse.urlsplit(path).path
    start = month_start()
    in_a_week = int(time.time()) + 7 * 86400
    answers = {
        "/openrouter/intl/api/v1/key": {"data": {
            "limit": 20, "limit_remaining": 13.5, "limit_reset": "monthly", "usage": 6.5,
            "usage_monthly": 6.5}},
        "/deepseek/intl/user/balance": {"is_available": True, "balance_infos": [
            {"currency": "USD", "total_balance": "7.25", "granted_balance": "0.00",
             "topped_up_balance": "7.25"}]},
        "/kimi/intl/v1/users/me/balance": {"code": 0, "data": {
            "available_balance": 18.4, "voucher_balance": 3, "cash_balance": 15.4}},
        "/minimax/intl/v1/token_plan/remains": {
            "base_resp": {"status_code": 0}, "plan_name": "Plus", "model_remains": [{
                "model_name": "general", "current_interval_remaining_percent": 62,
                "start_time": int(time.time()) - 3600, "end_time": int(time.time()) + 4 * 3600,
                "current_weekly_remaining_percent": 48, "weekly_end_time": in_a_week}]},
        "/openai/intl/v1/organization/costs": {"has_more": False, "data": [
            {"start_time": int(start.timestamp()),
             "results": [{"amount": {"value": 42.18, "currency": "usd"}}]}]},
        "/anthropic/intl/v1/organizations/cost_report": {"has_more": False, "data": [
            {"starting_at": start.strftime("%Y-%m-%dT%H:%M:%SZ"),
             "results": [{"amount": "1875", "currency": "USD"}]}]},
    }
    return answers.get(route)


class Handler(http.server.BaseHTTPRequestHandler):
    requests = []
    answer = staticmethod(keyed_answer)

    def do_GET(self):
        Handler.requests.append(self.path)
        body = type(self).answer(self.path)
        status = 200 if body is not None else 404
        send_json(self, status, body if body is not None else {})

    def log_message(self, *args):
        pass


class ManusHandler(Handler):
    @staticmethod
    def answer(path):
        if urllib.parse.urlsplit(path).path != "/v2/usage.availableCredits":
            return None
        return {"total_credits": 1900, "refresh_credits": 240, "max_refresh_credits": 300,
                "refresh_interval": "daily",
                "next_refresh_time": int(time.time()) + 6 * 3600}


def serve(handler, context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def certificate(tmp):
    cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    return cert, key


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def home_prepare(home, config_home):
    """The tools' steering files and the JetBrains quota file."""
    write(os.path.join(home, ".claude", "signin"), "in")
    write(os.path.join(home, ".codex", "signin"), "in")
    # The fake's own billing period is long past: a week running now.
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    write(os.path.join(home, ".grok-fake", "billing"), json.dumps({
        "subscriptionTier": "SuperGrok",
        "config": {"currentPeriod": {
            "type": "USAGE_PERIOD_TYPE_WEEKLY",
            "start": (now - datetime.timedelta(days=3)).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "end": (now + datetime.timedelta(days=4)).strftime("%Y-%m-%dT%H:%M:%SZ")},
            "creditUsagePercent": 64.5, "isUnifiedBillingUser": True}}))
    # Antigravity counts as installed by its folder; the reading comes from the running server.
    os.makedirs(os.path.join(home, ".antigravity"), exist_ok=True)
    gh = os.path.join(home, ".gh-fake")
    write(os.path.join(gh, "ai_credit"),
          "HTTP/2.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + json.dumps(
              {"usageItems": [{"product": "Copilot", "unitType": "AI Credits",
                               "grossQuantity": 180, "discountQuantity": 150,
                               "netQuantity": 30}]}))
    write(os.path.join(gh, "premium_request"),
          "HTTP/2.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + json.dumps(
              {"usageItems": [{"product": "Copilot", "unitType": "Requests",
                               "grossQuantity": 212, "discountQuantity": 212,
                               "netQuantity": 0}]}))
    quota = {"type": "Available", "current": "250000", "maximum": "1000000",
             "until": (datetime.datetime.now(datetime.timezone.utc)
                       + datetime.timedelta(days=20)).strftime("%Y-%m-%d")}
    refill = {"type": "Known",
              "next": (datetime.datetime.now(datetime.timezone.utc)
                       + datetime.timedelta(days=20)).strftime("%Y-%m-%dT00:00:00Z"),
              "tariff": {"duration": "P30D"}}

    def attr(value):
        return json.dumps(value).replace("&", "&amp;").replace('"', "&quot;")

    write(os.path.join(config_home, "JetBrains", "IntelliJIdea2025.1", "options",
                       "AIAssistantQuotaManager2.xml"),
          "<application>\n  <component name=\"AIAssistantQuotaManager2\">\n"
          f"    <option name=\"quotaInfo\" value=\"{attr(quota)}\" />\n"
          f"    <option name=\"nextRefill\" value=\"{attr(refill)}\" />\n"
          "  </component>\n</application>\n")


def keys_store():
    for service, user, key in KEYS:
        subprocess.run(["secret-tool", "store", "--label", service, "service", service,
                        "user", user], input=key, text=True, check=True, timeout=20)


def card_problem(card):
    """Why a card of a snapshot does not show a reading, or None when it does."""
    if card["state"] != "ok":
        return f"state {card['state']}" + (f" ({card['error']})" if card.get("error") else "")
    if card.get("error"):
        return f"error {card['error']}"
    reading = card.get("reading") or {}
    if not any(reading.get(k) for k in ("windows", "balances", "spend", "used")):
        return f"no reading ({json.dumps(reading)})"
    return None


@contextlib.contextmanager
def stand_ins_running(app_path, work, home, config_home, data_home, env_of, log_path, ls_log):
    """The program started with a stand-in for every source; yields its process.

    The panel starts hidden (a settings file exists in data_home), the tools' files go into
    home and config_home, the certificate into work. env_of(stand_ins) makes the program's
    environment from the variables that point it at the stand-ins. The program's process table
    lists only the language server, which serves only the program's process, so runs may go
    side by side. The stand-ins and the keys go when the block ends; work stays."""
    write(os.path.join(data_home, "com.kestrelwick.ombrisca", "settings.json"),
          json.dumps({"welcomed": True}) + "\n")
    home_prepare(home, config_home)
    keys_store()
    cert, key = certificate(work)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    keyed = serve(Handler, context)
    manus = serve(ManusHandler)
    procs = proc_table()
    env = env_of({"HOME": home, "TZ": "UTC",
                  "TALLYMERE_TEST_KEYED_BASE": f"https://127.0.0.1:{keyed.server_address[1]}",
                  "TALLYMERE_TEST_KEYED_TRUST": cert,
                  "TALLYMERE_TEST_MANUS_BASE": f"http://127.0.0.1:{manus.server_address[1]}",
                  "TALLYMERE_TEST_PROC_ROOT": procs})
    log = open(log_path, "w", encoding="utf-8")
    # The program waits on its standard input until the language server is up; `exec` keeps
    # the process id.
    app = subprocess.Popen(["/bin/sh", "-c", 'read _ && exec "$0"', app_path], env=env,
                           stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
    server = None
    try:
        server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(FIXTURES, "bin", "language-server-fake"),
             "--launch", "--csrf_token", ANTIGRAVITY_TOKEN, "--ports", "2", "--hub", "0",
             "--cert", cert, "--key", key, "--owner", str(app.pid), "--log", ls_log],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env={"PATH": "/usr/bin:/bin"},
            start_new_session=True)
        ready = server.stdout.readline()
        if not ready.strip():
            raise Failure("the fake language server did not start")
        proc_table_show(procs, json.loads(ready)["pid"])
        app.stdin.write(b"go\n")
        app.stdin.close()
        app.env = env
        yield app
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(timeout=10)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait(timeout=10)
        if server is not None and server.poll() is None:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait(timeout=10)
        log.close()
        keyed.shutdown()
        manus.shutdown()
        for service, user, _ in KEYS:
            subprocess.run(["secret-tool", "clear", "service", service, "user", user],
                           capture_output=True, timeout=20)


def main():
    app_path, out_dir = sys.argv[1:3]
    os.makedirs(out_dir, exist_ok=True)
    for name in os.listdir(out_dir):
        if name.startswith("panel-") and name.endswith(".png"):
            os.remove(os.path.join(out_dir, name))
    report_path = os.path.join(out_dir, "all-sources.jsonl")
    if os.path.exists(report_path):
        os.remove(report_path)
    tmp = tempfile.mkdtemp(prefix="tallymere-all-sources-")
    home = os.path.join(tmp, "home")
    os.makedirs(home)

    def env_of(stand_ins):
        return private_env(dict(
            os.environ, **stand_ins,
            PATH=os.path.join(FIXTURES, "bin") + os.pathsep + os.environ["PATH"],
            TALLYMERE_TEST_SCRIPT=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                               "all_sources_probe.js"),
            TALLYMERE_TEST_REPORT=report_path))

    try:
        with stand_ins_running(app_path, tmp, home, os.environ["XDG_CONFIG_HOME"],
                               os.environ["XDG_DATA_HOME"], env_of,
                               os.path.join(out_dir, "all-sources.log"),
                               os.path.join(out_dir, "language-server.jsonl")) as app:
            run(app, Report(report_path), out_dir, report_path)
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    shots = sorted(n for n in os.listdir(out_dir) if n.startswith("panel-"))
    print(f"all sources read; pictures of the panel: {', '.join(shots)} in {out_dir}")
    return 0


def run(app, report, out_dir, report_path):
    deadline = time.monotonic() + DEADLINE_S
    last = {}

    def all_read():
        report.refresh()
        for line in reversed(report.lines):
            cards = (line.get("message") or {}).get("snapshot") if isinstance(
                line.get("message"), dict) else None
            if cards is None:
                continue
            by_id = {c["id"]: c for c in cards}
            last["problems"] = {s: (card_problem(by_id[s]) if s in by_id else "no card")
                                for s in SOURCES}
            last["problems"] = {s: p for s, p in last["problems"].items() if p}
            return not last["problems"]
        return None

    try:
        wait_for("a snapshot with a reading for every source", all_read, deadline, app)
    except Failure as e:
        raise Failure(f"{e}; still without a reading: {last.get('problems')}")

    # Open the panel the way a user does: activate the tray icon.
    bus = dbus.SessionBus()
    item = wait_for("the main tray icon", lambda: main_tray_item(bus), deadline, app)
    activate(item)

    # A picture of each position the page scrolls to, until the list's end.
    taken = 0
    while True:
        def next_shot():
            report.refresh()
            i = report.find(lambda l: isinstance(l.get("message"), dict)
                            and l["message"].get("shot") == taken)
            return report.lines[i]["message"] if i is not None else None
        shot = wait_for(f"scroll position {taken}", next_shot, deadline + 60, app)
        path = os.path.join(out_dir, f"panel-{taken + 1}.png")
        done = subprocess.run(["import", "-window", "root", path], capture_output=True,
                              text=True, timeout=20)
        if done.returncode != 0:
            raise Failure(f"the picture failed: {done.stderr.strip()}")
        taken += 1
        if shot["end"]:
            break


if __name__ == "__main__":
    sys.exit(main())
