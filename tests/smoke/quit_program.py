"""The real program's end while reads hang: a `claude` and a `codex` on PATH that never answer
(Claude Code's usage read is under way) and an update server that takes the connection and
never answers, the panel open, and a save under way on a disk whose every flush takes seconds.
Asked to end (SIGTERM, Quit's own path, and its mirror SIGHUP), the program must hide its
windows and take its tray icon away, and kill the tools' processes, all while the save is
still being written; then the save lands whole and the program ends with 0. The reads the end
cut are no failures: poll.log has no failure line and error-reports.json counts no report more.

    quit_program.py TEST_APP OUT_DIR

Every wait has a deadline far beyond the work; only the save's flushes take seconds.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

from smoke_support import (ROOT, Failure, activate, data_dir, hanging_tools, main_tray_item,
                           process_alive, report_lines, shown_windows, silent_update_server,
                           start, stop, wait_for, write_settings)

sys.path.insert(0, os.path.join(ROOT, "bench"))
from stand_ins import slow_fsync_shim  # noqa: E402

DEADLINE_S = 90.0
# Every flush under the data folder takes this much longer: a save flushes twice.
FSYNC_MS = 4000

# The page's part: the update check, then one save, each sent without waiting for its answer.
PROBE = """
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymereQuitProbe) return;
  window.__tallymereQuitProbe = true;
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const send = (id, cmd, args) =>
    handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id, cmd, args }));
  const wait = () => {
    if (!window.__tallymere || !handlers.tallymere) return setTimeout(wait, 50);
    send(1e9, "check_update", {});
    report({ checked: true });
    setTimeout(() => {
      send(1e9 + 1, "settings_write", { text: JSON.stringify({ welcomed: true, quitSave: 1 }) });
      report({ saved: true });
    }, 500);
  };
  wait();
})();
"""


def save_landed(data_home):
    """Whether settings.json holds the page's save, whole."""
    try:
        with open(os.path.join(data_dir(data_home), "settings.json"), encoding="utf-8") as f:
            return json.loads(f.read()).get("quitSave") == 1
    except (OSError, ValueError):
        return False


def reported(report_path, key):
    return any(isinstance(line.get("message"), dict) and line["message"].get(key)
               for line in report_lines(report_path))


def reports_counted(data_home):
    """The day's count of error reports in error-reports.json; 0 without the file."""
    try:
        with open(os.path.join(data_dir(data_home), "error-reports.json"), encoding="utf-8") as f:
            return json.loads(f.read()).get("count", 0)
    except (OSError, ValueError):
        return 0


def failure_lines(state_home):
    """The lines of poll.log that tell of a failed read."""
    try:
        with open(os.path.join(state_home, "Tallymere", "Logs", "poll.log"),
                  encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return []
    return [line for line in lines if "=err " in line or "failed" in line]


def main():
    app_path, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        try:
            run(app_path, out_dir, sig)
        except Failure as e:
            print(f"FAIL ({sig.name}): {e}", file=sys.stderr)
            return 1
    print("ok")
    return 0


def run(app_path, out_dir, sig):
    work = tempfile.mkdtemp(prefix="quit-", dir=out_dir)
    data_home, home, config_home, state_home, bin_dir, pids = (
        os.path.join(work, n) for n in ("data", "home", "config", "state", "bin", "pids"))
    for folder in (data_home, home, config_home, state_home, bin_dir, pids):
        os.makedirs(folder)
    hanging_tools(bin_dir, pids)
    write_settings('{"welcomed":true}\n', data_home)
    # Start at log-in was set before: no write of the first start's besides the page's save.
    with open(os.path.join(data_dir(data_home), "autostart-set"), "w", encoding="utf-8") as f:
        f.write("1")
    probe_path, report_path = os.path.join(work, "probe.js"), os.path.join(work, "report.jsonl")
    with open(probe_path, "w", encoding="utf-8") as f:
        f.write(PROBE)
    server, update_env = silent_update_server(work)
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=data_home, XDG_CONFIG_HOME=config_home, XDG_STATE_HOME=state_home,
               HOME=home,
               TALLYMERE_TEST_REPORT=report_path, TALLYMERE_TEST_SCRIPT=probe_path,
               PATH=f"{bin_dir}:/usr/bin:/bin", LD_PRELOAD=slow_fsync_shim(work),
               TALLYMERE_BENCH_FSYNC_MS=str(FSYNC_MS),
               TALLYMERE_BENCH_FSYNC_UNDER=data_dir(data_home), **update_env)
    bus = dbus.SessionBus()
    app, log = start(app_path, env, os.path.join(out_dir, f"quit_program_{sig.name}.log"))
    deadline = time.monotonic() + DEADLINE_S
    try:
        wait_for("the update check", lambda: reported(report_path, "checked"), deadline, app)
        activate(wait_for("the tray icon", lambda: main_tray_item(bus), deadline, app))
        wait_for("the panel on screen", lambda: shown_windows(app.pid), deadline, app)
        wait_for("both tools and their children",
                 lambda: len(os.listdir(pids)) >= 4, deadline, app)
        wait_for("the update server's connection", lambda: server.held, deadline, app)
        wait_for("the save", lambda: reported(report_path, "saved"), deadline, app)
        tools = os.listdir(pids)
        counted = reports_counted(data_home)
        app.send_signal(sig)
        # Each of these while the program still writes the save (its two flushes take
        # seconds): not once the save has landed, nor once the program has ended.
        for what, done in (
                ("the windows hidden", lambda: not shown_windows(app.pid)),
                ("the tray icon gone", lambda: main_tray_item(bus) is None),
                ("the tools' processes ended",
                 lambda: not any(process_alive(pid) for pid in tools))):
            wait_for(what, done, deadline, app)
            if save_landed(data_home):
                raise Failure(f"{what} only after the save had landed")
        try:
            code = app.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired as e:
            raise Failure("the program did not end after its save") from e
        if code != 0:
            raise Failure(f"the program ended with {code}")
        if not save_landed(data_home):
            raise Failure("the save did not land whole")
        if failure_lines(state_home):
            raise Failure(f"poll.log tells of failures: {failure_lines(state_home)}")
        if reports_counted(data_home) != counted:
            raise Failure(f"error reports counted: {counted}, then {reports_counted(data_home)}")
    finally:
        stop(app, log)
        for pid in os.listdir(pids):
            if process_alive(pid):
                os.kill(int(pid), signal.SIGKILL)
        server.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
