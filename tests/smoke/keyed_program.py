"""End to end: the real program saves, loads and removes a keyed source's key in the desktop
session's keyring (gnome-keyring, checked with secret-tool) and reads the source from a
loopback HTTPS fake of the provider.

    keyed_program.py TEST_APP PROBE_TEMPLATE OUT_DIR

The fake accepts one key only. First start: a wrong key is answered "DeepSeek key not
accepted" and the key state read from the keyring stays empty; the right key (pasted with a line break) is answered with
its mask, is in the keyring, and the next snapshot shows the balance card. Second start: the
key comes from the keyring and the card is read again; removal empties the keyring.
"""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_support import (Failure, fresh_report, secret_lookup, self_signed_cert,  # noqa: E402
                           send_json, serve, start, stop, wait_for, write_settings)

DEADLINE_S = 60.0
GOOD_KEY = "sk-e2e-good-key-4321"
BALANCE = {"is_available": True,
           "balance_infos": [{"currency": "USD", "total_balance": "7.25"}]}


class Provider(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        Provider.requests.append(self.path)
        if self.path == "/deepseek/intl/user/balance" and \
                self.headers.get("Authorization") == "Bearer " + GOOD_KEY:
            status, body = 200, BALANCE
        elif self.path == "/deepseek/intl/user/balance":
            status, body = 401, {"error": {"code": "invalid_api_key"}}
        else:
            status, body = 404, {}
        send_json(self, status, body)

    def log_message(self, *args):
        pass


def deepseek_key():
    return secret_lookup("Tallymere DeepSeek")


def start_with(app_path, template, steps, env, out_dir, name):
    probe = os.path.join(out_dir, f"{name}.js")
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("__STEPS__", json.dumps(steps)).replace("__WATCH__", '["deepseek"]')
    with open(probe, "w", encoding="utf-8") as f:
        f.write(text)
    report_path = os.path.join(out_dir, f"{name}.jsonl")
    report = fresh_report(report_path)
    run_env = dict(env, TALLYMERE_TEST_SCRIPT=probe, TALLYMERE_TEST_REPORT=report_path)
    app, log = start(app_path, run_env, os.path.join(out_dir, f"{name}.log"))
    return app, report, log


def line(report, pred):
    def check():
        report.refresh()
        i = report.find(lambda l: isinstance(l.get("message"), dict) and pred(l["message"]))
        return report.lines[i]["message"] if i is not None else None
    return check


def balance_card(m):
    reading = m.get("reading") or {}
    return m.get("card") == "deepseek" and any(
        b.get("id") == "deepseek:USD" and b.get("amount") == 7.25
        for b in reading.get("balances", []))


def first_run(app, report, requests_before):
    deadline = time.monotonic() + DEADLINE_S
    wrong = wait_for("the answer to a wrong key", line(report, lambda m: m.get("step") == 0),
                     deadline, app)
    if wrong["ok"] is not False or wrong["value"] != "DeepSeek key not accepted":
        raise Failure(f"a wrong key was not refused: {wrong}")
    # The state the program reads from the keyring right after the refusal: nothing stored.
    state = wait_for("the key state after the refusal",
                     line(report, lambda m: m.get("step") == 1), deadline, app)
    if state["ok"] is not True or state["value"] != {"set": False, "masked": None}:
        raise Failure(f"a refused key was stored: {state}")
    good = wait_for("the answer to the right key", line(report, lambda m: m.get("step") == 2),
                    deadline, app)
    if good["ok"] is not True or good["value"] != "\u2022\u2022\u2022\u20224321":
        raise Failure(f"the right key was not saved with its mask: {good}")
    if deepseek_key() != GOOD_KEY:
        raise Failure(f"the keyring holds {deepseek_key()!r}, not the saved key")
    wait_for("the balance card in a snapshot", line(report, balance_card), deadline, app)
    if len(Provider.requests) - requests_before < 3:
        raise Failure(f"expected two live tests and a read, the fake saw {Provider.requests}")


def second_run(app, report):
    deadline = time.monotonic() + DEADLINE_S
    before = len(Provider.requests)
    wait_for("the balance card read with the key from the keyring", line(report, balance_card),
             deadline, app)
    if len(Provider.requests) == before:
        raise Failure("the card after the restart was not read again")
    removed = wait_for("the answer to the removal", line(report, lambda m: m.get("step") == 1),
                       deadline, app)
    if removed["ok"] is not True or removed["value"] is not None:
        raise Failure(f"the removal failed: {removed}")
    if deepseek_key() is not None:
        raise Failure("the removed key is still in the keyring")


def main():
    app_path, template, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="tallymere-keyed-")
    cert, key = self_signed_cert(tmp)
    server = serve(Provider, cert, key)
    base = f"https://127.0.0.1:{server.server_address[1]}"
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    write_settings("{}\n")
    subprocess.run(["secret-tool", "clear", "service", "Tallymere DeepSeek", "user", "api-key"],
                   capture_output=True, timeout=20)
    env = dict(os.environ, HOME=home, TZ="UTC", TALLYMERE_TEST_KEYED_BASE=base,
               TALLYMERE_TEST_KEYED_TRUST=cert)
    try:
        app, report, log = start_with(app_path, template, [
            {"cmd": "provider_key_save", "args": {"id": "deepseek", "key": "sk-e2e-wrong-0000"}},
            {"cmd": "provider_key_state", "args": {"id": "deepseek"}},
            {"cmd": "provider_key_save", "args": {"id": "deepseek", "key": GOOD_KEY + "\n"}},
        ], env, out_dir, "first")
        try:
            first_run(app, report, 0)
        finally:
            stop(app, log)
        app, report, log = start_with(app_path, template, [
            {"cmd": "ready", "args": {}},
            {"cmd": "provider_key_remove", "args": {"id": "deepseek"}},
        ], env, out_dir, "second")
        try:
            second_run(app, report)
        finally:
            stop(app, log)
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    finally:
        server.shutdown()
        shutil.rmtree(tmp, ignore_errors=True)
    print("keyed end to end: saved after a live test, refused a wrong key, read, reloaded, removed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
