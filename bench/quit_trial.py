"""How the real program ends on a slow disk: the page makes a run of settings saves one right
after the other, then the program is asked to end, and this tells how long it took to end, its
exit status, whether settings.json ends with the last save, and how many saves were answered.

    scripts/with-desktop python3 bench/quit_trial.py [[LABEL=]TEST_APP ...] [--runs 5]
        [--case NAME ...]

Each run starts tallymere_test_app (the test-hooks build) as after the welcome, with every
fsync of the data and configuration folders slowed (bench/slow_fsync_shim.c). The cases:
  quit-3x3s     three saves, every fsync 3 s longer (a save takes 6 s), then Quit
  quit-20x1s    twenty saves, fsyncs 1 s longer, then Quit
  quit-twice    twenty saves, fsyncs 1 s longer, then Quit, and again a second later, and
                SIGTERM a second after that
  sigint-10x1s  ten saves, fsyncs 1 s longer, then SIGINT (Ctrl-C in the terminal)
  display       six saves, fsyncs 1 s longer, SIGTERM, and the program's X server ended 1.5 s
                later (the program gets an X server of its own for this)
  restart       five saves, fsyncs 2 s longer, Quit, and the program started again 2 s later:
                whether the new copy runs once the first has ended
  sighup-5x1s   five saves, fsyncs 1 s longer, then SIGHUP (the terminal closes, or the session
                ends its processes)
  display-redraw  as display, five saves, with the panel open and its theme changing all the
                time (a window redrawing)
  xcrash-redraw   the same with no SIGTERM: the X server ends 1.5 s after the saves (it crashes)
  hang          a `claude` and a `codex` on PATH that never answer (but for the sign-in question:
                Claude Code's usage read is what hangs), an update server that takes
                the connection and never answers (the page asks it), the panel open, one save on
                a normal disk, then the request to end (SIGTERM, Quit's own path, sent here so
                that its moment is known): how long after it the panel and the tray icon were
                gone, when the program ended, how many of the tools' processes were left, and
                how long a copy started 2 s after Quit took to show its icon
The display and SIGHUP cases also tell whether a crash report was kept and how many temporary files of
cut writes were left.
Nothing is asserted; every run's figures are printed, with the machine's load average.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH)
from history_bench import program_labels, report_lines  # noqa: E402
from smoke_support import (ROOT, activate, data_dir, hanging_tools, main_tray_item,  # noqa: E402
                           process_alive, shown_windows, silent_update_server, start, tray_items,
                           write_settings)
from stand_ins import median, slow_fsync_shim  # noqa: E402

CASES = {
    "quit-3x3s": dict(saves=3, fsync_ms=3000, end="quit"),
    "quit-20x1s": dict(saves=20, fsync_ms=1000, end="quit"),
    "quit-twice": dict(saves=20, fsync_ms=1000, end="quit-twice"),
    "sigint-10x1s": dict(saves=10, fsync_ms=1000, end="int"),
    "display": dict(saves=6, fsync_ms=1000, end="display"),
    "restart": dict(saves=5, fsync_ms=2000, end="restart"),
    "sighup-5x1s": dict(saves=5, fsync_ms=1000, end="hup"),
    "display-redraw": dict(saves=5, fsync_ms=1000, end="display", redraw=True),
    "xcrash-redraw": dict(saves=5, fsync_ms=1000, end="xcrash", redraw=True),
    "hang": dict(saves=1, fsync_ms=0, end="hang"),
}

# Added to the page's part in the cases with a window redrawing (a first run, whose panel
# opens by itself): the panel's theme changes every 50 ms, as the day / night button changes it.
REDRAW_PROBE = """
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymereRedrawProbe) return;
  window.__tallymereRedrawProbe = true;
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const wait = () => {
    if (!window.__tallymere) return setTimeout(wait, 50);
    let dark = false;
    setInterval(() => {
      dark = !dark;
      document.documentElement.setAttribute("data-theme", dark ? "dark" : "light");
    }, 50);
  };
  wait();
})();
"""

# The page's part: once it has been up a while, `saves` saves without waiting for answers in
# between, each answer reported, then Quit when asked for, as the user's Quit sends it.
PROBE = """
(() => {
  if (window.__tallymereTestLabel !== "popover" || window.__tallymereQuitProbe) return;
  window.__tallymereQuitProbe = true;
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  const report = (m) => handlers.tallymeretest.postMessage(JSON.stringify(m));
  const FIRST_ID = 1e9;
  const send = (id, cmd, args) =>
    handlers.tallymere.postMessage(JSON.stringify({ kind: "invoke", id, cmd, args }));
  const wait = () => {
    if (!window.__tallymere || !handlers.tallymere) return setTimeout(wait, 50);
    const receive = window.__tallymere.receive;
    window.__tallymere.receive = (m) => {
      if (m && m.kind === "reply" && typeof m.id === "number" && m.id >= FIRST_ID) {
        report({ answer: m.id - FIRST_ID, ok: m.ok === true });
        return undefined;
      }
      return receive(m);
    };
    setTimeout(() => {
      if (CHECK) send(FIRST_ID + 2000, "check_update", {});
    }, 1000);
    setTimeout(() => {
      for (let n = 1; n <= SAVES; n++) {
        const text = JSON.stringify({ welcomed: true, quitSave: n });
        send(FIRST_ID + n, "settings_write", { text });
      }
      report({ saves_sent: true });
      if (QUIT) send(FIRST_ID + 1000, "quit", {});
    }, START_MS);
  };
  wait();
})();
"""


def own_x_server():
    """An X server of the run's own: (process, display)."""
    read, write = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                          "-nolisten", "tcp"], pass_fds=(write,),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(read, 1)
        if not c:
            break
        number += c
    os.close(read)
    return x, ":" + number.decode().strip()


def cpu_seconds(pid):
    """The CPU time the process has used so far, or None once it has ended."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def run_once(app_path, case, shim, work):
    run_dir = tempfile.mkdtemp(prefix="run-", dir=work)
    data_home, home, config_home = (os.path.join(run_dir, n) for n in ("data", "home", "config"))
    for folder in (data_home, home, config_home):
        os.makedirs(folder)
    write_settings('{"welcomed":true}\n', data_home)
    settings_path = os.path.join(data_dir(data_home), "settings.json")
    report_path = os.path.join(run_dir, "report.jsonl")
    probe_path = os.path.join(run_dir, "probe.js")
    end = case["end"]
    with open(probe_path, "w", encoding="utf-8") as f:
        f.write(PROBE.replace("SAVES", str(case["saves"]))
                .replace("QUIT", "true" if end.startswith("quit") or end == "restart"
                         else "false")
                .replace("CHECK", "false").replace("START_MS", "3000"))
        if case.get("redraw"):
            f.write(REDRAW_PROBE)
    if case.get("redraw"):
        os.remove(settings_path)  # a first run: the panel opens by itself
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=data_home, XDG_CONFIG_HOME=config_home, HOME=home,
               TALLYMERE_TEST_REPORT=report_path, TALLYMERE_TEST_SCRIPT=probe_path,
               PATH="/usr/bin:/bin", LD_PRELOAD=shim,
               TALLYMERE_BENCH_FSYNC_MS=str(case["fsync_ms"]),
               TALLYMERE_BENCH_FSYNC_UNDER=f"{data_dir(data_home)}:{config_home}")
    x = None
    if end in ("display", "xcrash"):
        x, env["DISPLAY"] = own_x_server()
    app, _ = start(app_path, env, os.path.join(run_dir, "app.log"))
    second = None
    out = {}
    try:
        deadline = time.monotonic() + 60
        sent = None
        while sent is None and time.monotonic() < deadline and app.poll() is None:
            if any((line.get("message") or {}).get("saves_sent")
                   for line in report_lines(report_path) if isinstance(line.get("message"), dict)):
                sent = time.monotonic()
            time.sleep(0.02)
        if sent is None:
            raise RuntimeError("the page never sent its saves")
        if end == "int":
            app.send_signal(signal.SIGINT)
        elif end == "hup":
            app.send_signal(signal.SIGHUP)
        elif end in ("display", "xcrash"):
            if end == "display":
                app.send_signal(signal.SIGTERM)
            time.sleep(1.5)
            x.terminate()
            x.wait()
            # How busy the program is while it ends without its display.
            before = cpu_seconds(app.pid)
            time.sleep(1)
            after = cpu_seconds(app.pid)
            if before is not None and after is not None:
                out["cpu_after_display"] = round(after - before, 2)
        elif end == "quit-twice":
            time.sleep(1)
            # The user's second Quit: the page's own command again, through a second script
            # would need a reload; SIGTERM stands for the session's request to end.
            app.send_signal(signal.SIGTERM)
            time.sleep(1)
            app.send_signal(signal.SIGTERM)
        elif end == "restart":
            time.sleep(2)
            second_env = dict(env)
            second_env.pop("TALLYMERE_TEST_SCRIPT")
            second, _ = start(app_path, second_env, os.path.join(run_dir, "second.log"))
        try:
            code = app.wait(timeout=180)
        except subprocess.TimeoutExpired:
            app.kill()
            code = "killed after 180 s"
        out["end_s"] = time.monotonic() - sent
        out["code"] = code
        if second is not None:
            time.sleep(3)
            out["second_runs"] = second.poll() is None
            out["second_code"] = second.poll()
        try:
            with open(settings_path, encoding="utf-8") as f:
                out["last"] = json.loads(f.read()).get("quitSave")
        except (OSError, ValueError) as e:
            out["last"] = f"unreadable: {e}"
        if end in ("display", "xcrash", "hup"):
            out["report_kept"] = os.path.exists(
                os.path.join(data_dir(data_home), "error-report-pending.json"))
            out["temps"] = sum(1 for folder in (data_dir(data_home), config_home)
                               for _, _, names in os.walk(folder)
                               for name in names if name.endswith(".tmp"))
        out["answered"] = sum(1 for line in report_lines(report_path)
                              if isinstance(line.get("message"), dict)
                              and line["message"].get("ok") is True
                              and line["message"].get("answer", 0) <= case["saves"])
    finally:
        for p in (app, second):
            if p is not None and p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=120)
                except subprocess.TimeoutExpired:
                    p.kill()
        if x is not None and x.poll() is None:
            x.terminate()
            x.wait()
        if os.environ.get("TALLYMERE_TRIAL_KEEP"):
            print(f"kept {run_dir}", file=sys.stderr)
        else:
            shutil.rmtree(run_dir, ignore_errors=True)
    return out


def program_icon(bus, pid):
    """Whether the program with this pid has its first tray icon registered."""
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus", introspect=False)
    for item, props in tray_items(bus):
        if not str(props.get("Id", "")).endswith("-main"):
            continue
        try:
            owner = daemon.GetConnectionUnixProcessID(item.requested_bus_name,
                                                      dbus_interface="org.freedesktop.DBus")
        except dbus.DBusException:
            continue
        if int(owner) == pid:
            return True
    return False


def run_hang(app_path, work):
    """One run of the `hang` case: the figures of the docstring, times in seconds."""
    run_dir = tempfile.mkdtemp(prefix="run-", dir=work)
    data_home, home, config_home, bin_dir, pids = (
        os.path.join(run_dir, n) for n in ("data", "home", "config", "bin", "pids"))
    for folder in (data_home, home, config_home, bin_dir, pids):
        os.makedirs(folder)
    hanging_tools(bin_dir, pids)
    write_settings('{"welcomed":true}\n', data_home)
    report_path = os.path.join(run_dir, "report.jsonl")
    probe_path = os.path.join(run_dir, "probe.js")
    with open(probe_path, "w", encoding="utf-8") as f:
        f.write(PROBE.replace("SAVES", "1").replace("QUIT", "false").replace("CHECK", "true")
                .replace("START_MS", "6000"))
    server, update_env = silent_update_server(run_dir)
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=data_home, XDG_CONFIG_HOME=config_home, HOME=home,
               TALLYMERE_TEST_REPORT=report_path, TALLYMERE_TEST_SCRIPT=probe_path,
               PATH=f"{bin_dir}:/usr/bin:/bin", **update_env)
    bus = dbus.SessionBus()
    app, _ = start(app_path, env, os.path.join(run_dir, "app.log"))
    second = None
    out = {}
    try:
        deadline = time.monotonic() + 60
        sent = None
        activated = False
        while sent is None and time.monotonic() < deadline and app.poll() is None:
            if not activated and report_lines(report_path):
                item = main_tray_item(bus)
                if item is not None:
                    activate(item)
                    activated = True
            if any((line.get("message") or {}).get("saves_sent")
                   for line in report_lines(report_path) if isinstance(line.get("message"), dict)):
                sent = time.monotonic()
            time.sleep(0.005)
        if sent is None:
            raise RuntimeError("the page never sent its saves")
        # The request to end, which takes Quit's path (app_quit), sent by this script so that
        # its moment is known to the millisecond; what was on screen just before it.
        time.sleep(1.0)
        out["windows_before"] = len(shown_windows(app.pid))
        out["icon_before"] = program_icon(bus, app.pid)
        first_tools = os.listdir(pids)
        app.send_signal(signal.SIGTERM)
        sent = time.monotonic()
        out["tools_started"] = len(os.listdir(pids))  # each tool and its child
        out["server_connections"] = len(server.held)
        windows_gone = icon_gone = None
        second_at = sent + 2
        icon_at = None
        while time.monotonic() < sent + 180:
            now = time.monotonic()
            # Each time is taken once its check has answered: an upper bound.
            if windows_gone is None and not shown_windows(app.pid):
                windows_gone = time.monotonic() - sent
            if icon_gone is None and not program_icon(bus, app.pid):
                icon_gone = time.monotonic() - sent
            if app.poll() is not None and "end_s" not in out:
                out["end_s"] = now - sent
                out["code"] = app.returncode
            if second is None and now >= second_at:
                second_env = dict(env)
                second_env.pop("TALLYMERE_TEST_SCRIPT")
                second_env.pop("TALLYMERE_TEST_REPORT")
                second_started = time.monotonic()
                second, _ = start(app_path, second_env, os.path.join(run_dir, "second.log"))
            if second is not None and icon_at is None and program_icon(bus, second.pid):
                icon_at = time.monotonic() - second_started
            if "end_s" in out and "tools_left" not in out:
                out["tools_left"] = sum(1 for pid in first_tools if process_alive(pid))
            if ("end_s" in out and windows_gone is not None and icon_gone is not None
                    and second is not None
                    and (icon_at is not None or time.monotonic() > second_started + 60)):
                break
            time.sleep(0.005)
        out["windows_gone_s"] = windows_gone
        out["icon_gone_s"] = icon_gone
        out["second_icon_s"] = icon_at
        if "end_s" not in out:
            app.kill()
            out["end_s"] = None
            out["code"] = "killed after 180 s"
            out["tools_left"] = sum(1 for pid in first_tools if process_alive(pid))
    finally:
        for p in (app, second):
            if p is not None and p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=120)
                except subprocess.TimeoutExpired:
                    p.kill()
        # What a run left behind goes with it.
        for pid in (os.listdir(pids) if os.path.isdir(pids) else []):
            if process_alive(pid):
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except OSError:
                    pass
        server.close()
        if os.environ.get("TALLYMERE_TRIAL_KEEP"):
            print(f"kept {run_dir}", file=sys.stderr)
        else:
            shutil.rmtree(run_dir, ignore_errors=True)
    return out


def hang_line(label, runs):
    """The figures of the `hang` case's runs: medians, then every run's."""
    def figure(key):
        values = [r[key] for r in runs if r.get(key) is not None]
        missing = len(runs) - len(values)
        text = f"{median(values):.3f}" if values else "-"
        return text + (f" ({missing} never)" if missing else "")
    return (f"{'hang':13} {label:10} windows gone {figure('windows_gone_s')} s, icon gone "
            f"{figure('icon_gone_s')} s, ended {figure('end_s')} s after Quit (medians); "
            f"codes {[r['code'] for r in runs]}; tool processes left {[r['tools_left'] for r in runs]} "
            f"of {[r['tools_started'] for r in runs]} started; a start 2 s after Quit showed "
            f"its icon after {figure('second_icon_s')} s; windows shown before Quit "
            f"{[r['windows_before'] for r in runs]}, icon {[r['icon_before'] for r in runs]}; update server connections "
            f"{[r['server_connections'] for r in runs]}; every run: "
            f"{[{k: (round(v, 3) if isinstance(v, float) else v) for k, v in r.items()} for r in runs]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("apps", nargs="*", help="[LABEL=]path of a tallymere_test_app",
                        default=[os.path.join(ROOT, "build", "default", "tallymere_test_app")])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop", file=sys.stderr)
        return 2
    apps = program_labels(args.apps)
    work = tempfile.mkdtemp(prefix="tallymere-quit-trial-", dir="/var/tmp")
    try:
        shim = slow_fsync_shim(work)
        for name in args.case or list(CASES):
            case = CASES[name]
            load_before = os.getloadavg()
            for label, path in apps:
                if case["end"] == "hang":
                    runs = [run_hang(path, work) for _ in range(max(1, args.runs))]
                    print(hang_line(label, runs), flush=True)
                    continue
                runs = [run_once(path, case, shim, work) for _ in range(max(1, args.runs))]
                ends = [r["end_s"] for r in runs]
                print(f"{name:13} {label:10} end {median(ends):6.2f} s median "
                      f"({min(ends):.2f}-{max(ends):.2f}); codes {[r['code'] for r in runs]}; "
                      f"last save {[r['last'] for r in runs]} of {case['saves']}; answered "
                      f"{[r['answered'] for r in runs]}"
                      + (f"; second runs {[r['second_runs'] for r in runs]}"
                         if "second_runs" in runs[0] else "")
                      + (f"; CPU s in the second after the display ended "
                         f"{[r.get('cpu_after_display') for r in runs]}"
                         if case["end"] == "display" else "")
                      + (f"; crash report kept {[r['report_kept'] for r in runs]}; temporary "
                         f"files left {[r['temps'] for r in runs]}"
                         if "report_kept" in runs[0] else ""), flush=True)
            print(f"{'':13} load average {' '.join(f'{v:.2f}' for v in load_before)} before, "
                  f"{' '.join(f'{v:.2f}' for v in os.getloadavg())} after", flush=True)
    finally:
        if not os.environ.get("TALLYMERE_TRIAL_KEEP"):
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
