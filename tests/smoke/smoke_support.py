"""What the scripts that drive the real program under the test desktop (scripts/with-desktop)
share: the program's data folder, starting and stopping the program, the report its test hooks
write (TALLYMERE_TEST_REPORT), waits with a deadline, questions to the session's helpers that
need their answer (the tray's StatusNotifierItems, the notices sent, the keyring), a helper's
end announced to the session, the stand-in Claude Code tool's folder, loopback servers with a
certificate made on the spot, the program's made-up process table and its web processes, and
the X server's windows and pointer (xdotool, xwininfo).
"""

import atexit
import base64
import contextlib
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

import dbus

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA_NAME = "com.kestrelwick.ombrisca"


class Failure(Exception):
    pass


def report_lines(path):
    """The report's lines as objects; none while the program has not written the file yet. A
    last line without its line feed is still being written (a long one takes several writes):
    it is left for a later read."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return []
    return [json.loads(t) for t in text[:text.rfind("\n") + 1].splitlines() if t.strip()]


class Report:
    """The lines the program's test hooks write, read as they come."""

    def __init__(self, path):
        self.path = path
        self.lines = []

    def refresh(self):
        self.lines = report_lines(self.path)

    def find(self, want, after=-1):
        """Index of the first line after `after` for which want(line) holds, else None."""
        for i, line in enumerate(self.lines):
            if i > after and want(line):
                return i
        return None


def fresh_report(path):
    """A Report on `path`, with what an earlier run left there removed."""
    if os.path.exists(path):
        os.remove(path)
    return Report(path)


def tell_failure(e, report):
    """Prints a run's failure and the report the program wrote up to it."""
    print(f"FAIL: {e}", file=sys.stderr)
    if report is not None:
        report.refresh()
        print("report:\n" + "\n".join(json.dumps(line) for line in report.lines), file=sys.stderr)


def wait_for(what, check, deadline, app):
    """The first result of check() that is neither None nor False, polled until the deadline;
    a Failure when the deadline passes or the program ends first."""
    while True:
        result = check()
        if result is not None and result is not False:
            return result
        if app.poll() is not None:
            raise Failure(f"the program ended (code {app.returncode}) while waiting for {what}")
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


def message(window, pred):
    """A test for report lines: a message posted by the page in `window` for which pred holds."""
    return lambda line: line.get("window") == window and isinstance(
        line.get("message"), dict) and pred(line["message"])


def step(report, name, deadline, app, after=-1):
    """(index, message) of the probe's report of its step `name` after line `after`; a Failure
    when the probe reports an error instead."""
    def found():
        report.refresh()
        i = report.find(message("popover", lambda m: m.get("step") == name or "error" in m), after)
        return (i, report.lines[i]["message"]) if i is not None else None
    at, got = wait_for(f"the probe's step {name}", found, deadline, app)
    if "error" in got:
        raise Failure(f"the probe failed: {got['error']}")
    return at, got


def picture(report, at, path, deadline, app):
    """A picture of the screen at `path`, once the page has painted a frame after line `at`."""
    wait_for("a painted frame", lambda: report.refresh() or report.find(
        message("popover", lambda m: m.get("painted") is True), at), deadline, app)
    if subprocess.run(["import", "-window", "root", path], timeout=30).returncode != 0:
        raise Failure("the picture failed")


def data_dir(data_home=None):
    """The program's data folder under XDG_DATA_HOME (or `data_home`), made if missing."""
    path = os.path.join(data_home or os.environ["XDG_DATA_HOME"], DATA_NAME)
    os.makedirs(path, exist_ok=True)
    return path


def write_settings(text, data_home=None):
    """The program's settings file; any settings file means this is not the first run."""
    with open(os.path.join(data_dir(data_home), "settings.json"), "w", encoding="utf-8") as f:
        f.write(text)


def web_processes(parent):
    """The pids of the web processes among the children of `parent` (a child of any of its
    threads: the parent pid in /proc/PID/stat)."""
    found = []
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/stat", "rb") as f:
                ppid = int(f.read().rsplit(b")", 1)[1].split()[1])
            if ppid == parent and os.readlink(f"/proc/{pid}/exe").endswith("WebKitWebProcess"):
                found.append(pid)
        except (OSError, ValueError, IndexError):
            pass
    return found


def proc_table():
    """A made-up process table for the program (TALLYMERE_TEST_PROC_ROOT): a folder its
    process scan reads in place of /proc, so that the machine's processes (a language server
    of the user's, or of a test run beside this one) stay out of the run. It lists nothing
    until proc_table_show() lists a process; it is removed when the script ends."""
    root = tempfile.mkdtemp(prefix="tallymere-proc-")
    atexit.register(shutil.rmtree, root, ignore_errors=True)
    return root


def proc_table_show(root, pid):
    """Lists the system's process `pid` in a made-up table: its folder and the socket tables
    are linked from /proc, so the program sees its command line and listening ports."""
    os.symlink(f"/proc/{pid}", os.path.join(root, str(pid)))
    if not os.path.islink(os.path.join(root, "net")):
        os.symlink("/proc/net", os.path.join(root, "net"))


# What the program looks for on the PATH: the tools it reads and the terminals it opens. The
# machine's own copies stay out of a run; a script puts stand-ins in a folder of its own.
MACHINE_TOOLS = {"claude", "codex", "grok", "kiro-cli", "agy", "gh", "npm", "antigravity",
                 "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}
# Variables that point the program at the user's tools, their folders or a proxy: a run
# keeps them only when its script set them to values of its own.
MACHINE_VARS = {"CLAUDE_CONFIG_DIR", "CODEX_HOME", "NPM_CONFIG_PREFIX", "npm_config_prefix",
                "PNPM_HOME", "VOLTA_HOME", "NVM_DIR", "FNM_DIR", "BUN_INSTALL", "TERMINAL",
                "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                "all_proxy", "NO_PROXY", "no_proxy"}
_system_dir = []


def system_dir():
    """A folder with the machine's programs from its PATH, but for MACHINE_TOOLS: links to the
    first of each name, made once a script and removed when it ends."""
    if not _system_dir:
        folder = tempfile.mkdtemp(prefix="tallymere-path-")
        atexit.register(shutil.rmtree, folder, ignore_errors=True)
        for place in os.environ.get("PATH", "").split(os.pathsep):
            if not os.path.isabs(place) or not os.path.isdir(place):
                continue
            for name in os.listdir(place):
                link = os.path.join(folder, name)
                path = os.path.join(place, name)
                if name in MACHINE_TOOLS or os.path.lexists(link) or not os.access(path, os.X_OK) \
                        or os.path.isdir(path):
                    continue
                os.symlink(path, link)
        _system_dir.append(folder)
    return _system_dir[0]


def private_env(env):
    """`env` with the machine's tools and the variables that find them taken out: the folders
    of the machine's PATH give way to system_dir(), the script's own folders stay, and a home
    folder left as the user's gives way to an empty one of the run's."""
    machine = set(os.environ.get("PATH", "").split(os.pathsep))
    path = []
    for place in env.get("PATH", "").split(os.pathsep):
        place = system_dir() if place in machine else place
        if place and place not in path:
            path.append(place)
    out = {k: v for k, v in env.items() if k not in MACHINE_VARS or v != os.environ.get(k)}
    out["PATH"] = os.pathsep.join(path or [system_dir()])
    if out.get("HOME") == os.environ.get("HOME"):
        out["HOME"] = tempfile.mkdtemp(prefix="tallymere-home-")
        atexit.register(shutil.rmtree, out["HOME"], ignore_errors=True)
    return out


def start(app_path, env, log_path=None):
    """The program started with private_env(env); its output goes to `log_path`, or nowhere.
    Without a process table in `env`, the program gets an empty one of its own. Returns the
    process and the open log (None without one) for stop()."""
    log = open(log_path, "w", encoding="utf-8") if log_path else None
    out = log if log else subprocess.DEVNULL
    env = private_env(env)
    if "TALLYMERE_TEST_PROC_ROOT" not in env:
        env["TALLYMERE_TEST_PROC_ROOT"] = proc_table()
    return subprocess.Popen([app_path], env=env, stdout=out, stderr=subprocess.STDOUT), log


def stop(app, log=None):
    """Ends the program: SIGTERM, and SIGKILL when it has not ended ten seconds later."""
    if app.poll() is None:
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait(timeout=10)
    if log:
        log.close()


# What the bus answers a call to a name nobody owns right now, or whose owner went away or
# kept silent, and what a helper that has taken its name but does not serve its object yet
# answers: the session's helper is not there yet, scripts/with-desktop is starting it again,
# or it is slow.
NOT_THERE = {"org.freedesktop.DBus.Error.ServiceUnknown",
             "org.freedesktop.DBus.Error.NameHasNoOwner", "org.freedesktop.DBus.Error.NoReply",
             "org.freedesktop.DBus.Error.UnknownObject"}
# How long a question to a helper of the session waits for its answer: far beyond a helper's
# start, below each test's limit.
ANSWER_WITHIN_S = 20.0


class NoAnswer(Exception):
    """What a question to a helper raises when the helper did not answer it."""


def session_call(what, call):
    """call(timeout)'s answer from `what`, a helper of the session. While the helper is not on
    the bus, went away before it answered or keeps silent, it is asked again; a Failure when no
    answer came within ANSWER_WITHIN_S. An answer is never made up for a helper that gave none,
    so that a check that something did not happen has the helper's word for it."""
    by = time.monotonic() + ANSWER_WITHIN_S
    while True:
        try:
            return call(max(0.1, by - time.monotonic()))
        except dbus.DBusException as e:
            if e.get_dbus_name() not in NOT_THERE:
                raise
            why = e.get_dbus_message() or e.get_dbus_name()
        except NoAnswer as e:
            why = str(e)
        if time.monotonic() >= by:
            raise Failure(f"{what} did not answer within {ANSWER_WITHIN_S:g} s: {why}")
        time.sleep(0.05)


def helper_pid(bus, name):
    """The pid of the helper that owns `name` on the bus, asked as session_call() asks."""
    return int(session_call(f"the owner of {name}", lambda timeout: bus.get_object(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", introspect=False).GetConnectionUnixProcessID(
        name, dbus_interface="org.freedesktop.DBus", timeout=timeout)))


def crash_helper(bus, name):
    """Ends the helper that owns `name` as a crash would (SIGKILL), told to scripts/with-desktop
    first: any end of a helper that the run did not announce fails the run."""
    ending = os.environ.get("WITH_DESKTOP_ENDING")
    if not ending:
        raise Failure("the desktop session names no folder for the ends a run announces")
    pid = helper_pid(bus, name)
    with open(os.path.join(ending, str(pid)), "w", encoding="utf-8"):
        pass
    os.kill(pid, signal.SIGKILL)
    return pid


def tray_items(bus, all_properties=False):
    """(proxy, properties) of every StatusNotifierItem the session's watcher has registered and
    that answers: all its properties, or just its Id. The Id is "<app id>-<icon id>", e.g.
    "...-main" or "...-model-1". The watcher's list is asked as session_call() asks."""
    registered = session_call("the tray's watcher", lambda timeout: bus.get_object(
        "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", introspect=False).Get(
        "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
        dbus_interface="org.freedesktop.DBus.Properties", timeout=timeout))
    for entry in registered:
        service, _, path = str(entry).partition("/")
        path = "/" + path if path else "/StatusNotifierItem"
        try:
            item = bus.get_object(service, path)
            if all_properties:
                props = item.GetAll("org.kde.StatusNotifierItem",
                                    dbus_interface="org.freedesktop.DBus.Properties")
            else:
                props = {"Id": item.Get("org.kde.StatusNotifierItem", "Id",
                                        dbus_interface="org.freedesktop.DBus.Properties")}
        except dbus.DBusException:
            continue
        yield item, props


def main_tray_item(bus):
    """The program's first tray icon, or None while it is not registered."""
    for item, props in tray_items(bus):
        if str(props.get("Id", "")).endswith("-main"):
            return item
    return None


def notify_calls(bus):
    """The arguments of every Notify call the session's mock notification server has recorded,
    asked as session_call() asks: "none" is the server's answer, never its silence."""
    calls = session_call("the notification daemon", lambda timeout: bus.get_object(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        introspect=False).GetCalls(dbus_interface="org.freedesktop.DBus.Mock", timeout=timeout))
    return [args for _when, method, args in calls if str(method) == "Notify"]


def activate(item):
    """A left click on a tray icon, as the panel host sends it."""
    item.Activate(dbus.Int32(100), dbus.Int32(10), dbus_interface="org.kde.StatusNotifierItem")


@contextlib.contextmanager
def panel_program(app_path, out_dir, name, script, home, bus, deadline_s, env_more=None):
    """The program started with `home` (made by the caller, removed at the end), the stand-in
    Claude Code tool alone on its PATH and the probe `script` in its pages, its report and log
    at OUT_DIR/NAME.jsonl and .log, and `env_more` in its environment; its panel opened from the
    tray icon. Yields (report, tray item, deadline, process). A Failure in the block is told
    with the report; the program is stopped when the block ends."""
    report = fresh_report(os.path.join(out_dir, f"{name}.jsonl"))
    env = dict(os.environ, HOME=home, TZ="UTC", PATH=claude_only_path(home, "/usr/bin:/bin"),
               TALLYMERE_TEST_SCRIPT=script, TALLYMERE_TEST_REPORT=report.path, **(env_more or {}))
    app, log = start(app_path, env, os.path.join(out_dir, f"{name}.log"))
    try:
        deadline = time.monotonic() + deadline_s
        item = wait_for("the tray icon", lambda: main_tray_item(bus), deadline, app)
        activate(item)
        yield report, item, deadline, app
    except Failure as e:
        tell_failure(e, report)
        raise
    finally:
        stop(app, log)
        shutil.rmtree(home, ignore_errors=True)


def claude_only_path(home, path):
    """A PATH on which, of the stand-in tools, only Claude Code's is found: the other sources'
    fakes would add cards and tray items of their own to what a run checks."""
    bin_dir = os.path.join(home, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    link = os.path.join(bin_dir, "claude")
    if not os.path.lexists(link):
        os.symlink(os.path.join(ROOT, "tests", "fixtures", "bin", "claude"), link)
    return bin_dir + os.pathsep + path


def claude_home(prefix, usage):
    """A home folder of its own in which the stand-in Claude Code tool (tests/fixtures/bin/
    claude) answers signed in, with `usage` as its usage lines. Returns (home, tool folder)."""
    home = tempfile.mkdtemp(prefix=prefix)
    tool_dir = os.path.join(home, ".claude")
    os.makedirs(tool_dir)
    for name, text in (("signin", "in"), ("usage", "text")):
        with open(os.path.join(tool_dir, name), "w", encoding="utf-8") as f:
            f.write(text)
    write_usage(tool_dir, usage)
    return home, tool_dir


def write_usage(tool_dir, text):
    """New usage lines for the stand-in tool, replaced in one step."""
    path = os.path.join(tool_dir, "usage-text")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def secret_lookup(service, user="api-key"):
    """What the desktop's secret store holds for the service, None when it answers nothing
    (secret-tool then ends with 1 and says nothing), asked as session_call() asks. It is not
    asked while it is off the bus, which would start a keyring of the machine's."""
    bus = dbus.SessionBus()

    def ask(timeout):
        if not bus.name_has_owner("org.freedesktop.secrets"):
            raise NoAnswer("not on the bus")
        try:
            done = subprocess.run(["secret-tool", "lookup", "service", service, "user", user],
                                  capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise NoAnswer("secret-tool did not end") from None
        if done.returncode == 0:
            return done.stdout
        if done.returncode == 1 and not done.stderr.strip():
            return None
        raise NoAnswer(done.stderr.strip() or f"secret-tool ended with {done.returncode}")
    return session_call("the keyring", ask)


def send_json(handler, status, body):
    """Answers a loopback server's request with `body` as JSON."""
    data = json.dumps(body).encode()
    handler.send_response(status)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    handler.wfile.write(data)


def self_signed_cert(folder):
    """A certificate for 127.0.0.1 and its key, made with openssl in `folder`: (cert, key)."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def serve(handler, cert=None, key=None):
    """A threaded server on a free loopback port, answering with `handler` in a thread of its
    own; https with `cert` and `key`. End it with shutdown() and server_close()."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def x_window(title):
    """The id of the shown window with exactly this title, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True, timeout=10).stdout.split()
    return found[0] if found else None


def x_window_geometry(window):
    """{x, y, w, h} of a window's content on the screen (the window manager's frame left out),
    from xwininfo; `window` is an id or "root". None when the window is gone."""
    args = ["-root"] if window == "root" else ["-id", str(window)]
    done = subprocess.run(["xwininfo", *args], capture_output=True, text=True, timeout=10)
    if done.returncode != 0:
        return None
    fields = {}
    for line in done.stdout.splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    try:
        return {"x": int(fields["Absolute upper-left X"]),
                "y": int(fields["Absolute upper-left Y"]),
                "w": int(fields["Width"]), "h": int(fields["Height"])}
    except (KeyError, ValueError):
        return None


def x_pointer(*args):
    """One xdotool pointer command, e.g. x_pointer("mousemove", 10, 20) or ("click", "1")."""
    subprocess.run(["xdotool", *(str(a) for a in args)], check=True, timeout=10)


class SilentServer:
    """A loopback server that takes every connection and never sends a byte."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)

    def close(self):
        self.sock.close()
        for conn in self.held:
            conn.close()


def process_alive(pid):
    """Whether the process runs: there, and not a zombie waiting for its parent."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def shown_windows(pid):
    """The program's windows that are shown on the X display."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True, timeout=10).stdout.split()
    return found


# A tool stand-in that hangs whatever it is asked: it notes its own id and its child's in the
# folder PIDS, and waits for the child, which sleeps ten minutes.
HANGING_TOOL = """#!/bin/sh
/bin/sleep 600 &
echo $$ > "PIDS/$$"
echo $! > "PIDS/$!"
wait
"""


def hanging_tools(bin_dir, pids):
    """Puts a `claude` and a `codex` that never answer in bin_dir; each call notes its ids in pids."""
    for tool in ("claude", "codex"):
        path = os.path.join(bin_dir, tool)
        with open(path, "w", encoding="utf-8") as f:
            f.write(HANGING_TOOL.replace("PIDS", pids))
        os.chmod(path, 0o755)


def silent_update_server(folder):
    """An update service that takes every connection and never answers: the server (close it
    after) and the variables that point the test-hooks build's update check at it, with a
    signing key and a certificate made in `folder`."""
    server = SilentServer()
    cert, _ = self_signed_cert(folder)
    subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(folder, "key.pub"), "-s",
                    os.path.join(folder, "key.sec")], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(os.path.join(folder, "key.pub"), "rb") as f:
        pubkey = base64.b64encode(f.read()).decode()
    return server, dict(TALLYMERE_TEST_UPDATE_ENDPOINT=f"https://127.0.0.1:{server.port}/update.json",
                        TALLYMERE_TEST_UPDATE_PUBKEY=pubkey, TALLYMERE_TEST_UPDATE_CA=cert)
