"""Self-update of the real program under a private desktop session (scripts/with-desktop).

    smoke_update.py TEST_APP PROBE_SCRIPT OUT_DIR SHIPPED_PROGRAM

scripts/sign-release refuses tallymere_test_app as it is, the test-hooks build, with one line,
and signs SHIPPED_PROGRAM (the build's tallymere) as the version it carries, but not a copy of it
cut short inside its last loaded segment. The release:
tallymere_test_app with the version it carries (after "tallymere-version:") changed to the next
one and marked as the shipped program, as a shipped build of the next version would carry
them. scripts/sign-release signs it with the real minisign (/usr/bin/minisign, which scripts/setup installs; the test
fails when it is missing) and a key pair made here, reading the version from the package, and
prints the manifest that a loopback https server (its certificate made here with openssl)
serves with the package. A copy of tallymere_test_app in a folder of the user's is the
installed program file; it runs as the version it carries.

First the install is cut short: the program runs with a file-size limit that ends it (SIGXFSZ)
while it writes the package out beside the program file, after it kept its install record.
Started again, the old program removes the folder the cut install left, offers the update
again, installs it and restarts: the installed file is the package byte for byte, the same
process runs it with the environment it was started with (no GDK_BACKEND of the program's
own), and the restarted program answers as the next version, in its update check and its
app_version alike, with nothing newer and no error report recorded.

Then a release whose package does not carry its version: the manifest announces the next
version for another build of the program's own version, signed by hand as the next version
(the release script refuses it). The program, taking itself for an older version, installs it
once; restarted as its own version it answers that the installed package reports that
version, not the next, offers nothing and downloads the package no more. Every wait has a
deadline.
"""

import base64
import http.server
import json
import os
import re
import resource
import shutil
import signal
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


def release_script(work, package_path, url, *options):
    """scripts/sign-release run on the package with the key pair made here (made at the first
    run), with a PATH of the system's own tools, so that it signs with MINISIGN."""
    if not os.access(MINISIGN, os.X_OK):
        raise Failure(f"{MINISIGN} is missing: scripts/setup installs it (Debian package minisign)")
    if not os.access(SIGN_RELEASE, os.X_OK):
        raise Failure(f"{SIGN_RELEASE} is missing or not executable")
    pub, sec = os.path.join(work, "key.pub"), os.path.join(work, "key.sec")
    if not os.path.exists(sec):
        subprocess.run([MINISIGN, "-G", "-W", "-p", pub, "-s", sec], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return subprocess.run(
        [SIGN_RELEASE, *options, "--secret-key", sec, "--url", url, package_path],
        env={"PATH": "/usr/bin", "HOME": work}, cwd=work, capture_output=True, text=True,
        check=False)


def sign_release(work, package_path, url, *options):
    """The public key and the manifest scripts/sign-release prints for the package."""
    signed = release_script(work, package_path, url, *options)
    if signed.returncode != 0:
        raise Failure(f"sign-release failed: {signed.stderr}")
    with open(os.path.join(work, "key.pub"), "rb") as f:
        return base64.b64encode(f.read()).decode(), json.loads(signed.stdout)


def builds_judged(work, app_path, shipped_path, url):
    """sign-release signs the shipped program as the version it carries, and refuses the
    test-hooks build, which carries the same version, with one line."""
    # Copies: the script writes the signature beside the file it signs.
    shipped_copy, app_copy = os.path.join(work, "shipped"), os.path.join(work, "test-hooks")
    shutil.copy(shipped_path, shipped_copy)
    shutil.copy(app_path, app_copy)
    with open(shipped_copy, "rb") as f:
        version = marked_version(f.read())
    _, shipped = sign_release(work, shipped_copy, url)
    if shipped.get("version") != version:
        raise Failure(f"the shipped program was signed as {shipped.get('version')}, not {version}")
    refused = release_script(work, app_copy, url)
    want = (f"sign-release: {app_copy} is the test-hooks build of Tallymere "
            f"(\"{KIND_MARK.decode()}testing\" in it), not the shipped program: only the "
            "shipped program is signed\n")
    if refused.returncode == 0 or refused.stderr != want or refused.stdout:
        raise Failure(f"sign-release did not refuse the test-hooks build: {refused}")
    # The shipped program as an interrupted copy leaves it: cut inside its last loaded segment,
    # after its dynamic section. It would not start.
    cut_copy = os.path.join(work, "cut")
    with open(shipped_path, "rb") as f:
        whole = f.read()
    with open(cut_copy, "wb") as f:
        f.write(whole[:cut_inside_last_segment(whole)])
    refused = release_script(work, cut_copy, url)
    want = (f"sign-release: {cut_copy} has a loaded segment that does not lie within the file "
            "(it is cut short, as by an interrupted copy), so it cannot start: only a whole "
            "program is signed\n")
    if refused.returncode == 0 or refused.stderr != want or refused.stdout:
        raise Failure(f"sign-release did not refuse the cut program: {refused}")


def cut_inside_last_segment(program):
    """Where a copy of the 64-bit little-endian program ends when it ends inside its last
    loaded segment (PT_LOAD), after the dynamic section."""
    number = lambda at, size: int.from_bytes(program[at:at + size], "little")
    if program[:6] != b"\x7fELF\x02\x01":
        raise Failure("the shipped program is not a 64-bit little-endian ELF file")
    loads, dynamic_end = [], None
    for i in range(number(56, 2)):
        at = number(32, 8) + i * number(54, 2)
        start, end = number(at + 8, 8), number(at + 8, 8) + number(at + 32, 8)
        if number(at, 4) == 1:
            loads.append((start, end))
        elif number(at, 4) == 2:
            dynamic_end = end
    if not loads or dynamic_end is None or not max(dynamic_end, max(loads)[0]) < max(loads)[1]:
        raise Failure(f"the dynamic section (to {dynamic_end}) ends after the last of {loads}")
    return (max(dynamic_end, max(loads)[0]) + max(loads)[1]) // 2


MARK = b"tallymere-version:"
KIND_MARK = b"tallymere-program:"


def marked_version(program):
    """The version the program file carries after the mark."""
    found = set(re.findall(re.escape(MARK) + rb"([0-9A-Za-z.+-]+)\0", program))
    if len(found) != 1:
        raise Failure(f"the program carries {len(found)} versions, not one: {sorted(found)}")
    return found.pop().decode()


def next_version(version):
    """A version after `version` that is no longer than it, so it fits in place of it."""
    major, minor, patch = (int(n) for n in version.split("."))
    for candidate in (f"{major}.{minor}.{patch + 1}", f"{major}.{minor + 1}.0",
                      f"{major + 1}.0.0"):
        if len(candidate) <= len(version):
            return candidate
    raise Failure(f"no next version of {version} fits in its place")


def carrying(program, version, other):
    """The program file carrying `other` in place of `version` and marked as the shipped
    program, as a shipped build of it would."""
    old = MARK + version.encode() + b"\0"
    new = (MARK + other.encode() + b"\0").ljust(len(old), b"\0")
    testing, shipped = KIND_MARK + b"testing\0", KIND_MARK + b"shipped\0"
    if program.count(old) != 1 or program.count(testing) != 1:
        raise Failure(f"the program does not carry {version} and the test-hooks build's mark once")
    return program.replace(old, new).replace(testing, shipped)


def main():
    app_path, probe_path, out_dir, shipped_path = sys.argv[1:5]
    os.makedirs(out_dir, exist_ok=True)
    report = None
    work = tempfile.mkdtemp(prefix="tallymere-update-")
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    installed = os.path.join(bin_dir, "tallymere")
    with open(app_path, "rb") as f:
        program = f.read()
    cert, key = self_signed_cert(work)
    manifest = {}
    served = {}
    server = UpdateServer(cert, key, lambda: served["package"], lambda url: manifest)
    try:
        current = marked_version(program)
        following = next_version(current)
        package = carrying(program, current, following)
        served["package"] = package
        package_path = os.path.join(work, "package")
        with open(package_path, "wb") as f:
            f.write(package)
        builds_judged(work, app_path, shipped_path, server.url("/tallymere"))
        pubkey, printed = sign_release(work, package_path, server.url("/tallymere"), "--version",
                                       following)
    except Failure as e:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    manifest.update(printed)
    versions = (current, following)

    app, log = None, None
    try:
        # The install cut short after the record, before the package is in place.
        shutil.copy2(app_path, installed)
        report, app, log = start_update(installed, probe_path, out_dir, "cut", server, pubkey,
                                        cert)
        resource.prlimit(app.pid, resource.RLIMIT_FSIZE, (len(package) // 2, len(package) // 2))
        run_cut(app, report, installed, program, versions, time.monotonic() + DEADLINE_S)
        stop(app, log)
        app = None
        if not update_folders(bin_dir):
            raise Failure("the install cut short left no folder of its own beside the program")

        # Started again: the update is on offer and installs.
        report, app, log = start_update(installed, probe_path, out_dir, "update", server, pubkey,
                                        cert)
        run(app, report, installed, package, versions, time.monotonic() + DEADLINE_S)
        stop(app, log)
        app = None
        if update_folders(bin_dir):
            raise Failure(f"the folders {update_folders(bin_dir)} of installs are left behind")

        # Another build of the program's own version, announced and signed as the next version.
        other = program + b"\n-- another build --\n"
        served["package"] = other
        manifest.clear()
        manifest.update(signed_as(work, other, following, next(iter(printed["platforms"])),
                                  server.url("/tallymere")))
        hits = len(server.hits)
        shutil.copy2(app_path, installed)
        report, app, log = start_update(installed, probe_path, out_dir, "loop", server, pubkey,
                                        cert, OLDER)
        run_once(app, report, installed, other, versions, time.monotonic() + DEADLINE_S)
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
    print(f"smoke.update: an install of {following} cut short left the update on offer, the "
          f"program then installed it and restarted as {following}, and a package that carries "
          "another version than announced installed once")
    return 0


# The version the program takes itself for where it must be older than the one it carries.
OLDER = "0.0.1"


def start_update(installed, probe_path, out_dir, name, server, pubkey, cert, running=None):
    """The installed program file started, as the version it carries unless `running` is
    given."""
    report = fresh_report(os.path.join(out_dir, f"{name}-report.jsonl"))
    env = dict(os.environ)
    # Started without one, the program sets GDK_BACKEND for itself alone: its restart too
    # starts without it.
    env.pop("GDK_BACKEND", None)
    env.update(TALLYMERE_TEST_SCRIPT=probe_path, TALLYMERE_TEST_REPORT=report.path,
               TALLYMERE_TEST_UPDATE_ENDPOINT=server.url("/update.json"),
               TALLYMERE_TEST_UPDATE_PUBKEY=pubkey, TALLYMERE_TEST_UPDATE_CA=cert, TZ="UTC")
    if running is not None:
        env["TALLYMERE_TEST_RUNNING_VERSION"] = running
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


def update_folders(folder):
    """The install folders (".tallymere-update-XXXXXX") in `folder`."""
    return sorted(n for n in os.listdir(folder) if n.startswith(".tallymere-update-"))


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


def version_replies(report):
    """The app_version answers so far."""
    report.refresh()
    return [line["message"].get("value") for line in report.lines
            if message("popover", lambda m: m.get("reply") == "app_version")(line)]


def file_is(path, data, what):
    with open(path, "rb") as f:
        if f.read() != data:
            raise Failure(f"the installed program file is not {what}")


def run_cut(app, report, installed, program, versions, deadline):
    current, following = versions
    first = wait_for("the check of the old version", lambda: check_reply(report, current),
                     deadline, app)
    if first != {"current": current, "latest": following, "newer": True}:
        raise Failure(f"the old version's check answered {first}")
    while app.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("the install was not cut short by the file-size limit")
        time.sleep(0.05)
    if app.returncode != -signal.SIGXFSZ:
        raise Failure(f"the program ended with {app.returncode}, not by the file-size limit")
    file_is(installed, program, "the old program after an install cut short")
    if not os.path.exists(os.path.join(data_dir(), "update-installed.json")):
        raise Failure("the install was cut short before it kept its record")


def run_once(app, report, installed, package, versions, deadline):
    current, following = versions
    first = wait_for("the check of the old version", lambda: check_reply(report, OLDER),
                     deadline, app)
    if first != {"current": OLDER, "latest": following, "newer": True}:
        raise Failure(f"the old version's check answered {first}")
    second = wait_for("the check of the restarted program", lambda: check_reply(report, current),
                      deadline, app)
    want = {"current": current,
            "failed": f"the installed package reports {current}, not {following}",
            "latest": None, "newer": False}
    if second != want:
        raise Failure(f"the restarted program's check answered {second}, not {want}")
    file_is(installed, package, "the package")


def run(app, report, installed, package, versions, deadline):
    current, following = versions
    first = wait_for("the check of the old version", lambda: check_reply(report, current),
                     deadline, app)
    if first != {"current": current, "latest": following, "newer": True}:
        raise Failure(f"the old version's check answered {first}")
    second = wait_for("the check of the restarted program", lambda: check_reply(report, following),
                      deadline, app)
    if second != {"current": following, "latest": None, "newer": False}:
        raise Failure(f"the restarted program's check answered {second}")
    wait_for("the restarted program's app_version", lambda: len(version_replies(report)) >= 2,
             deadline, app)
    if version_replies(report) != [current, following]:
        raise Failure(f"app_version answered {version_replies(report)}, not {[current, following]}")
    report.refresh()
    failed = [line for line in report.lines
              if message("popover", lambda m: m.get("reply") == "install_update")(line)]
    if failed:
        raise Failure(f"install_update answered, so it failed: {failed}")
    file_is(installed, package, "the package")
    with open(f"/proc/{app.pid}/environ", "rb") as f:
        backend = [v for v in f.read().split(b"\0") if v.startswith(b"GDK_BACKEND=")]
    if backend:
        raise Failure(f"the program restarted with the environment it set for itself: {backend}")
    running = os.readlink(f"/proc/{app.pid}/exe")
    if running != installed:
        raise Failure(f"the process runs {running}, not the installed file")
    if os.path.exists(os.path.join(data_dir(), "error-reports.json")):
        raise Failure("an error report was recorded")


if __name__ == "__main__":
    sys.exit(main())
