"""CPU per snapshot and memory with the panel open, on the real program with all fourteen
sources answering from their stand-ins (bench/stand_ins.py):

    scripts/with-desktop python3 bench/panel_bench.py [TEST_APP] [--runs 5] [--snapshots 6]
                                                       [--env NAME=VALUE ...]

Each run starts tallymere_test_app (the test-hooks build), waits for a snapshot in which every
card has a reading, opens the panel from its tray icon and, once it is painted, measures:
  - an idle stretch with the panel open and no snapshot (the rate every figure below is net of:
    the test hooks' own timer and the open page's idle cost);
  - a stretch of snapshots asked for one after the other, each followed by a quiet time in
    which the page finishes painting.
Per run it prints the web process's and the native process's CPU per snapshot (net of the idle
rate) and their resident memory at the end; then the medians over the runs and the load
average. --env passes a variable to the program (e.g. WEBKIT_DISABLE_COMPOSITING_MODE=1, for
a comparison). Nothing is asserted.
"""

import argparse
import os
import subprocess
import sys
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stand_ins import (ROOT, cpu_ms, load_average, median, program, rss_mb,  # noqa: E402
                       web_process)
from history_bench import report_lines  # noqa: E402
from smoke_support import activate, main_tray_item  # noqa: E402

PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "panel_probe.js")


def panel_open(bus, app_path, env):
    """Opens the panel from the tray icon; when the session's tray host is gone (it now and
    then dies), by starting the program again, which opens the running one's panel."""
    try:
        item = main_tray_item(bus)
        if item is not None:
            activate(item)
            return True
    except dbus.DBusException:
        pass
    subprocess.run([app_path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=30)
    return True


def run_once(app_path, snapshots, extra_env, work_dir):
    report_path = os.path.join(work_dir, f"panel-bench-{time.monotonic_ns()}.jsonl")
    script_path = report_path + ".js"
    with open(PROBE, encoding="utf-8") as f, open(script_path, "w", encoding="utf-8") as out:
        out.write(f"window.__tallymereBenchSnapshots = {snapshots};\n" + f.read())
    env = dict(extra_env, TALLYMERE_TEST_REPORT=report_path, TALLYMERE_TEST_SCRIPT=script_path)
    bus = dbus.SessionBus()
    with program(app_path, env) as (app, work):
        env = app.env
        deadline = time.monotonic() + 120 + 10 * snapshots
        activated = False
        marks = {}
        seen = 0
        web = None
        while time.monotonic() < deadline and app.poll() is None and "end" not in marks:
            web = web or web_process(app.pid)
            lines = report_lines(report_path)
            for line in lines[seen:]:
                m = line.get("message")
                if not isinstance(m, dict):
                    continue
                if "error" in m:
                    raise RuntimeError(f"the probe failed: {m['error']}")
                if not activated and "snapshot" in m and m["read"] == m["cards"] == 14:
                    activated = panel_open(bus, app_path, env)
                if "phase" in m:
                    marks[m["phase"]] = (time.monotonic(), cpu_ms(app.pid),
                                         cpu_ms(web) if web else None, m)
            seen = len(lines)
            time.sleep(0.02)
        if "end" not in marks:
            raise RuntimeError(f"the run did not finish (panel opened: {activated}, marks: "
                               f"{sorted(marks)}); report: {report_lines(report_path)[-5:]}")
        t0, n0, w0, _ = marks["idle"]
        t1, n1, w1, _ = marks["snapshots"]
        t2, n2, w2, end = marks["end"]
        count = end["snapshots"]
        native_rate = (n1 - n0) / (t1 - t0)
        web_rate = (w1 - w0) / (t1 - t0)
        return {
            "web_per_snapshot": ((w2 - w1) - web_rate * (t2 - t1)) / count,
            "native_per_snapshot": ((n2 - n1) - native_rate * (t2 - t1)) / count,
            "web_idle_per_s": web_rate,
            "native_idle_per_s": native_rate,
            "web_rss": rss_mb(web),
            "native_rss": rss_mb(app.pid),
            "snapshots": count,
        }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app", nargs="?",
                        default=os.path.join(ROOT, "build", "default", "tallymere_test_app"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--snapshots", type=int, default=6)
    parser.add_argument("--env", action="append", default=[])
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop", file=sys.stderr)
        return 2
    extra = dict(e.split("=", 1) for e in args.env)
    work = os.environ.get("XDG_RUNTIME_DIR", "/tmp")
    rows = []
    print(f"{'run':>4}{'web/snap':>11}{'native/snap':>13}{'web idle':>10}{'native idle':>13}"
          f"{'web RSS':>10}{'native RSS':>12}  load")
    for i in range(args.runs):
        r = run_once(args.app, args.snapshots, extra, work)
        rows.append(r)
        print(f"{i + 1:>4}{r['web_per_snapshot']:>8.0f} ms{r['native_per_snapshot']:>10.0f} ms"
              f"{r['web_idle_per_s']:>7.1f} ms/s{r['native_idle_per_s']:>8.1f} ms/s"
              f"{r['web_rss']:>7.0f} MB{r['native_rss']:>9.0f} MB  {load_average()}", flush=True)
    med = {k: median([r[k] for r in rows]) for k in rows[0]}
    print(f"median over {args.runs} runs of {args.snapshots} snapshots"
          f"{' with ' + ' '.join(args.env) if args.env else ''}: "
          f"web process {med['web_per_snapshot']:.0f} ms CPU a snapshot, native "
          f"{med['native_per_snapshot']:.0f} ms; web process resident {med['web_rss']:.0f} MB, "
          f"native {med['native_rss']:.0f} MB; load average {load_average()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
