"""The meter's cost on the real program, on a desktop with a compositor.

    scripts/with-desktop --compositor python3 bench/meter_bench.py [BUILD_DIR]
        [--rounds 100] [--idle 60]

1. Update time: starts tallymere_test_app (the test-hooks build) with the meter on; the meter
   page (bench/meter_probe.js) sends changed meter lists with `set_strip_items` one at a time
   and measures from each call to the end of the rendering update of the frame that shows
   the change. Prints the median and the 90th percentile of: the event's arrival in the page,
   the list drawn, the frame painted; and, as the floor under these, the same measure for a
   change of one text in the page without any call, and the engine's frame period.
2. Idle CPU: starts the shipped program (tallymere) with the meter on and the stand-in Claude
   Code tool on PATH, waits until the meter is on the screen and for the start to settle,
   then counts the CPU time over the idle period of the program's process, the tool runs it
   waited for, and each of its WebKit processes. Prints each as a share of one core.
Targets: a painted frame under 16 ms (median), under 0.5 % of a core when idle. Nothing is
asserted; the figures come out beside the targets.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
sys.path[:0] = [BENCH, os.path.join(ROOT, "tests", "smoke")]
from history_bench import report_lines  # noqa: E402
from smoke_support import (Failure, claude_home, start, stop, wait_for,  # noqa: E402
                           write_settings, x_window)

SETTINGS = json.dumps({"strip": True, "welcomed": True}) + "\n"
TICK = os.sysconf("SC_CLK_TCK")


def claude_path(home):
    """PATH with only the stand-in Claude Code tool besides the system's."""
    bin_dir = os.path.join(home, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    os.symlink(os.path.join(ROOT, "tests", "fixtures", "bin", "claude"),
               os.path.join(bin_dir, "claude"))
    return bin_dir + os.pathsep + "/usr/bin:/bin"


def update_times(app_path, rounds, work):
    script = os.path.join(work, "meter-bench.js")
    with open(os.path.join(BENCH, "meter_probe.js"), encoding="utf-8") as f, \
            open(script, "w", encoding="utf-8") as out:
        out.write(f"window.__tallymereBenchRounds = {int(rounds)};\n")
        out.write(f.read())
    data_home = os.path.join(work, "update-data")
    write_settings(SETTINGS, data_home)
    report_path = os.path.join(work, "update.jsonl")
    env = dict(os.environ, XDG_DATA_HOME=data_home, HOME=work, PATH="/usr/bin:/bin",
               TALLYMERE_TEST_REPORT=report_path, TALLYMERE_TEST_SCRIPT=script)
    app, _ = start(app_path, env)
    try:
        def result():
            for line in report_lines(report_path):
                m = line.get("message")
                if isinstance(m, dict) and ("bench" in m or "bench_error" in m):
                    return m
            return None
        found = wait_for("the meter page's figures", result,
                         time.monotonic() + 120 + rounds * 0.5, app)
    finally:
        stop(app)
    if "bench_error" in found:
        raise RuntimeError(found["bench_error"])
    return found


def cpu_ticks(pid):
    """(own ticks, ticks of the children it waited for), or None when the process is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def web_processes(pid):
    """The program's WebKit helper processes: {pid: kind}."""
    out = {}
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    for child in children.split():
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                cmd = f.read()
        except OSError:
            continue
        for kind in (b"WebProcess", b"NetworkProcess"):
            if kind in cmd:
                out[int(child)] = kind.decode()
    return out


def idle_cpu(app_path, idle_s, settle_s, work):
    data_home = os.path.join(work, "idle-data")
    write_settings(SETTINGS, data_home)
    home, _ = claude_home("tallymere-meter-bench-home-", "Current session: 20% used\\n")
    env = dict(os.environ, XDG_DATA_HOME=data_home, HOME=home, PATH=claude_path(home))
    app, _ = start(app_path, env)
    try:
        wait_for("the meter on the screen", lambda: x_window("Limits meter"),
                 time.monotonic() + 60, app)
        time.sleep(settle_s)
        helpers = web_processes(app.pid)
        pids = [app.pid, *helpers]
        before = {pid: cpu_ticks(pid) for pid in pids}
        t0 = time.monotonic()
        time.sleep(idle_s)
        after = {pid: cpu_ticks(pid) for pid in pids}
        elapsed = time.monotonic() - t0
        if app.poll() is not None:
            raise RuntimeError("the program ended during the idle period")
    finally:
        stop(app)
        shutil.rmtree(home, ignore_errors=True)

    def share(ticks):
        return 100.0 * ticks / TICK / elapsed

    rows = []
    own = [a[0] - b[0] for a, b in ((after[p], before[p]) for p in pids if after[p] and before[p])]
    rows.append(("program (native process)", share(after[app.pid][0] - before[app.pid][0])))
    rows.append(("  tool runs it waited for", share(after[app.pid][1] - before[app.pid][1])))
    for pid, kind in sorted(helpers.items(), key=lambda kv: kv[1]):
        if after[pid] and before[pid]:
            rows.append((f"  {kind} {pid}", share(after[pid][0] - before[pid][0])))
    rows.append(("all of them", share(sum(own) + after[app.pid][1] - before[app.pid][1])))
    return rows, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--settle", type=float, default=10.0)
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop --compositor", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="tallymere-meter-bench-")
    try:
        found = update_times(os.path.join(args.build, "tallymere_test_app"), args.rounds, work)
        idle, elapsed = idle_cpu(os.path.join(args.build, "tallymere"), args.idle, args.settle,
                                 work)
    except (RuntimeError, Failure) as e:
        print(f"meter bench: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    samples = found["bench"]

    def quantiles(values):
        values = sorted(values)
        p90 = values[min(len(values) - 1, int(round(0.9 * (len(values) - 1))))]
        return statistics.median(values), p90, values[-1]

    print(f"set_strip_items to the meter's frame, {len(samples)} changed lists "
          "(median / p90 / max):")
    figures = [(what, [s[key] for s in samples]) for key, what in (
        ("arrived", "event in the page"), ("drawn", "list drawn"), ("painted", "frame painted"))]
    figures.append(("floor: one text", found["floor"]))
    figures.append(("frame period", found["periods"]))
    for what, values in figures:
        med, p90, top = quantiles(values)
        target = "   target < 16 ms (median)" if what == "frame painted" else ""
        print(f"  {what:<18} {med:6.2f} / {p90:6.2f} / {top:6.2f} ms{target}")
    print(f"idle CPU with the meter shown, over {elapsed:.0f} s (share of one core):")
    for what, value in idle:
        target = "   target < 0.5 %" if what.startswith("program") else ""
        print(f"  {what:<32} {value:6.3f} %{target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
