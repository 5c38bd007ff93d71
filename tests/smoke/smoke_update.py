"""Self-update of the real program under a private desktop session (scripts/with-desktop).

    smoke_update.py TEST_APP PROBE_SCRIPT OUT_DIR

Copies tallymere_test_app into a folder of the user's (the installed program file) and starts
that copy, taking itself for version 1.0.36. A loopback https server (its certificate made here
with openssl) serves a manifest that announces 1.0.37 and, as the package, the program file with
a few bytes appended, signed by the real minisign tool with a key pair made here. The page asks
check_update, then install_update. Checks that the installed file is the package byte for byte,
that the same process now runs it, that the restarted program answers as 1.0.37 with nothing
newer, and that no error report was recorded. Every wait has a deadline.

The release is made as the README says: scripts/sign-release signs the package with the real
minisign (/usr/bin/minisign, which scripts/setup installs; the test fails when it is missing)
and prints the manifest that is served.
"""

import base64
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from smoke_support import (Failure, data_dir, fresh_report, message, self_signed_cert, serve,
                           start, stop, wait_for)

DEADLINE_S = 90.0
MINISIGN = "/usr/bin/minisign"
SIGN_RELEASE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                            "sign-release")


class UpdateServer:
    """Serves /update.json and /tallymere over https on the loopback address."""

    def __init__(self, cert, key, package, manifest_of):
        self.hits = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.hits.append(self.path)
                if self.path == "/update.json":
                    body, kind = json.dumps(manifest_of(outer.url)).encode(), "application/json"
                elif self.path == "/tallymere":
                    body, kind = package, "application/octet-stream"
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = serve(Handler, cert, key)

    def url(self, path):
        return f"https://127.0.0.1:{self.server.server_address[1]}{path}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def sign_release(work, package_path, url):
    """The manifest scripts/sign-release prints for the package, signed with a key pair made
    here; run with a PATH of the system's own tools, so that it signs with MINISIGN."""
    if not os.access(MINISIGN, os.X_OK):
        raise Failure(f"{MINISIGN} is missing: scripts/setup installs it (Debian package minisign)")
    if not os.access(SIGN_RELEASE, os.X_OK):
        raise Failure(f"{SIGN_RELEASE} is missing or not executable")
    pub, sec = os.path.join(work, "key.pub"), os.path.join(work, "key.sec")
    subprocess.run([MINISIGN, "-G", "-W", "-p", pub, "-s", sec], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    signed = subprocess.run(
        [SIGN_RELEASE, "--version", "1.0.37", "--secret-key", sec, "--url", url, package_path],
        env={"PATH": "/usr/bin", "HOME": work}, cwd=work, capture_output=True, text=True,
        check=False)
    if signed.returncode != 0:
        raise Failure(f"sign-release failed: {signed.stderr}")
    with open(pub, "rb") as f:
        return base64.b64encode(f.read()).decode(), json.loads(signed.stdout)


def main():
    app_path, probe_path, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    report_path = os.path.join(out_dir, "update-report.jsonl")
    report = fresh_report(report_path)
    work = tempfile.mkdtemp(prefix="tallymere-update-")
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    installed = os.path.join(bin_dir, "tallymere")
    shutil.copy2(app_path, installed)
    with open(app_path, "rb") as f:
        package = f.read() + b"\n-- tallymere 1.0.37 --\n"
    package_path = os.path.join(work, "package")
    with open(package_path, "wb") as f:
        f.write(package)

    cert, key = self_signed_cert(work)
    manifest = {}
    server = UpdateServer(cert, key, package, lambda url: manifest)
    try:
        pubkey, printed = sign_release(work, package_path, server.url("/tallymere"))
    except Failure as e:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    manifest.update(printed)

    env = dict(os.environ)
    env.update(TALLYMERE_TEST_SCRIPT=probe_path, TALLYMERE_TEST_REPORT=report_path,
               TALLYMERE_TEST_UPDATE_ENDPOINT=server.url("/update.json"),
               TALLYMERE_TEST_UPDATE_PUBKEY=pubkey, TALLYMERE_TEST_UPDATE_CA=cert,
               TALLYMERE_TEST_RUNNING_VERSION="1.0.36", TZ="UTC")
    app, log = start(installed, env, os.path.join(out_dir, "program-update.log"))
    try:
        run(app, report, installed, package, time.monotonic() + DEADLINE_S)
    except Failure as e:
        report.refresh()
        print(f"FAIL: {e}", file=sys.stderr)
        print(f"report: {report.lines}", file=sys.stderr)
        print(f"requests: {server.hits}", file=sys.stderr)
        return 1
    finally:
        stop(app, log)
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    print("smoke.update: the program installed the signed package and restarted as 1.0.37")
    return 0


def run(app, report, installed, package, deadline):
    def checked(current):
        report.refresh()
        for line in report.lines:
            if message("popover", lambda m: m.get("reply") == "check_update")(line):
                reply = line["message"]
                if not reply.get("ok"):
                    raise Failure(f"check_update was rejected: {reply}")
                if reply["value"]["current"] == current:
                    return reply["value"]
        return None

    first = wait_for("the check of the old version", lambda: checked("1.0.36"), deadline, app)
    if first != {"current": "1.0.36", "latest": "1.0.37", "newer": True}:
        raise Failure(f"the old version's check answered {first}")
    second = wait_for("the check of the restarted program", lambda: checked("1.0.37"), deadline,
                      app)
    if second != {"current": "1.0.37", "latest": None, "newer": False}:
        raise Failure(f"the restarted program's check answered {second}")
    report.refresh()
    failed = [line for line in report.lines
              if message("popover", lambda m: m.get("reply") == "install_update")(line)]
    if failed:
        raise Failure(f"install_update answered, so it failed: {failed}")
    with open(installed, "rb") as f:
        if f.read() != package:
            raise Failure("the installed program file is not the package")
    running = os.readlink(f"/proc/{app.pid}/exe")
    if running != installed:
        raise Failure(f"the process runs {running}, not the installed file")
    if os.path.exists(os.path.join(data_dir(), "error-reports.json")):
        raise Failure("an error report was recorded")


if __name__ == "__main__":
    sys.exit(main())
