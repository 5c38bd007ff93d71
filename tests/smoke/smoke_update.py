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

Then a release whose package does not carry its version: the manifest announces 1.0.38 for
another build of the same 1.0.37 program, signed by hand as 1.0.38 (the release script refuses
it). The program, again taking itself for 1.0.36, installs it once; restarted as 1.0.37 it
answers that the installed package reports 1.0.37, not 1.0.38, offers nothing and downloads
the package no more.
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

    def __init__(self, cert, key, package_of, manifest_of):
        self.hits = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.hits.append(self.path)
                if self.path == "/update.json":
                    body, kind = json.dumps(manifest_of(outer.url)).encode(), "application/json"
                elif self.path == "/tallymere":
                    body, kind = package_of(), "application/octet-stream"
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
    report = None
    work = tempfile.mkdtemp(prefix="tallymere-update-")
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    installed = os.path.join(bin_dir, "tallymere")
    with open(app_path, "rb") as f:
        package = f.read() + b"\n-- tallymere 1.0.37 --\n"
    package_path = os.path.join(work, "package")
    with open(package_path, "wb") as f:
        f.write(package)

    cert, key = self_signed_cert(work)
    manifest = {}
    served = {"package": package}
    server = UpdateServer(cert, key, lambda: served["package"], lambda url: manifest)
    try:
        pubkey, printed = sign_release(work, package_path, server.url("/tallymere"))
    except Failure as e:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    manifest.update(printed)

    app, log = None, None
    try:
        report, app, log = start_update(app_path, installed, probe_path, out_dir, "update", server,
                                        pubkey, cert)
        run(app, report, installed, package, time.monotonic() + DEADLINE_S)
        stop(app, log)
        app = None

        # Another build of the same version, announced and signed as the next version.
        other = package + b"\n-- another build --\n"
        served["package"] = other
        manifest.clear()
        manifest.update(signed_as(work, other, "1.0.38", next(iter(printed["platforms"])),
                                  server.url("/tallymere")))
        hits = len(server.hits)
        report, app, log = start_update(app_path, installed, probe_path, out_dir, "loop", server,
                                        pubkey, cert)
        run_once(app, report, installed, other, time.monotonic() + DEADLINE_S)
        downloads = server.hits[hits:].count("/tallymere")
        if downloads != 1:
            raise Failure(f"the package was downloaded {downloads} times, not once")
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        if report is not None:
            report.refresh()
            print(f"report: {report.lines}", file=sys.stderr)
        print(f"requests: {server.hits}", file=sys.stderr)
        return 1
    finally:
        if app is not None:
            stop(app, log)
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    print("smoke.update: the program installed the signed package and restarted as 1.0.37, and "
          "a package that carries another version than announced installed once")
    return 0


def start_update(app_path, installed, probe_path, out_dir, name, server, pubkey, cert):
    """A fresh copy of the test app in place of the program file, started as version 1.0.36."""
    shutil.copy2(app_path, installed)
    report = fresh_report(os.path.join(out_dir, f"{name}-report.jsonl"))
    env = dict(os.environ)
    env.update(TALLYMERE_TEST_SCRIPT=probe_path, TALLYMERE_TEST_REPORT=report.path,
               TALLYMERE_TEST_UPDATE_ENDPOINT=server.url("/update.json"),
               TALLYMERE_TEST_UPDATE_PUBKEY=pubkey, TALLYMERE_TEST_UPDATE_CA=cert,
               TALLYMERE_TEST_RUNNING_VERSION="1.0.36", TZ="UTC")
    app, log = start(installed, env, os.path.join(out_dir, f"program-{name}.log"))
    return report, app, log


def signed_as(work, package, version, platform, url):
    """The manifest of `package` signed by the real minisign, with the key made for the release
    script, as `version` whatever the package carries."""
    path = os.path.join(work, "other")
    with open(path, "wb") as f:
        f.write(package)
    subprocess.run([MINISIGN, "-S", "-s", os.path.join(work, "key.sec"), "-m", path, "-t",
                    f"tallymere {version}"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(path + ".minisig", "rb") as f:
        signature = base64.b64encode(f.read()).decode()
    return {"version": version,
            "platforms": {platform: {"url": url, "signature": signature}}}


def check_reply(report, current):
    """The first check_update answer of the program while it takes itself for `current`."""
    report.refresh()
    for line in report.lines:
        if message("popover", lambda m: m.get("reply") == "check_update")(line):
            reply = line["message"]
            if not reply.get("ok"):
                raise Failure(f"check_update was rejected: {reply}")
            if reply["value"]["current"] == current:
                return reply["value"]
    return None


def run_once(app, report, installed, package, deadline):
    first = wait_for("the check of the old version", lambda: check_reply(report, "1.0.36"),
                     deadline, app)
    if first != {"current": "1.0.36", "latest": "1.0.38", "newer": True}:
        raise Failure(f"the old version's check answered {first}")
    second = wait_for("the check of the restarted program", lambda: check_reply(report, "1.0.37"),
                      deadline, app)
    want = {"current": "1.0.37", "failed": "the installed package reports 1.0.37, not 1.0.38",
            "latest": None, "newer": False}
    if second != want:
        raise Failure(f"the restarted program's check answered {second}, not {want}")
    with open(installed, "rb") as f:
        if f.read() != package:
            raise Failure("the installed program file is not the package")


def run(app, report, installed, package, deadline):
    first = wait_for("the check of the old version", lambda: check_reply(report, "1.0.36"),
                     deadline, app)
    if first != {"current": "1.0.36", "latest": "1.0.37", "newer": True}:
        raise Failure(f"the old version's check answered {first}")
    second = wait_for("the check of the restarted program", lambda: check_reply(report, "1.0.37"),
                      deadline, app)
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
