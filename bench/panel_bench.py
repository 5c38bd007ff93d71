"""CPU per pass and memory with the panel open, on the real program with all fourteen sources
answering from their stand-ins (bench/stand_ins.py):

    scripts/with-desktop python3 bench/panel_bench.py [TEST_APP] [--pass own|asked] [--runs 5]
                                                       [--snapshots 6] [--period-ms 60000]
                                                       [--quiet-ms 3000] [--hidden]
                                                       [--env NAME=VALUE ...]

Each run starts tallymere_test_app (the test-hooks build), waits for a snapshot in which every
card has a reading, opens the panel from its tray icon and, once it is painted, measures one of:
  - own (the default): the program's own passes, those of its refresh loop, as the minute's
    tick runs them, every --period-ms (the loop's minute unless given; through
    TALLYMERE_TEST_PASS_PERIOD_MS). Nothing is asked of the program. Each pass is timed over a
    whole period, from shortly before the loop wakes to shortly before its next wake, so what
    the pass sets off later in the period counts too; the second halves of the periods give
    the idle rate every figure is net of (the test hooks' own timer and the open page's idle
    cost). What a pass costs depends on the time since the last one: the engines keep code,
    heap and painted pixels warm for a while. Per run, the median over --snapshots passes.
    --hidden leaves the panel closed (the passes of a program whose panel is hidden).
  - asked: an idle stretch with the panel open and no snapshot (the idle rate), then a stretch
    of snapshots asked for one after the other through the `refresh` command, each followed by
    a quiet time. The loop's period is set to an hour, so no own pass falls into the stretch.
Per run it prints the web process's and the native process's CPU per pass (net of the idle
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
# Own passes: how long before the loop's next wake a period's stretch ends (a pass's trim and
# the report's way to this process come after the snapshot), and at least how long the page
# takes to finish painting after a snapshot.
WAKE_MARGIN_S = 2.0
QUIET_S = 3.0
# With the panel open, how long after its first paint the own passes start to count.
SETTLE_S = 4.0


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


def probe_env(work_dir, extra_env, settings):
    """The program's environment with the probe, given its settings (window.__tallymereBench*)."""
    report_path = os.path.join(work_dir, f"panel-bench-{time.monotonic_ns()}.jsonl")
    script_path = report_path + ".js"
    with open(PROBE, encoding="utf-8") as f, open(script_path, "w", encoding="utf-8") as out:
        for name, value in settings.items():
            out.write(f"window.__tallymereBench{name} = {value};\n")
        out.write(f.read())
    return report_path, dict(extra_env, TALLYMERE_TEST_REPORT=report_path,
                             TALLYMERE_TEST_SCRIPT=script_path)


def sample(app_pid, web):
    return (time.monotonic(), cpu_ms(app_pid), cpu_ms(web) if web else None)


def run_own(app_path, passes, period_ms, hidden, extra_env, work_dir):
    """The program's own passes: per pass the CPU of both processes over a whole period, from
    shortly before the loop wakes to shortly before it wakes again (so whatever a pass sets off
    later counts too), net of the idle rate of the second halves of the periods."""
    report_path, env = probe_env(work_dir, extra_env, {"Pass": '"own"'})
    env["TALLYMERE_TEST_PASS_PERIOD_MS"] = str(period_ms)
    period_s = period_ms / 1000.0
    if period_s < 2 * (QUIET_S + WAKE_MARGIN_S):
        raise ValueError("--period-ms must leave an idle stretch between the passes")
    bus = dbus.SessionBus()
    with program(app_path, env) as (app, work):
        env = app.env
        deadline = time.monotonic() + 120 + (period_s + 5) * (passes + 3)
        activated = False
        counting_from = None  # passes count once the panel is painted and settled
        seen = 0
        web = None
        # Per snapshot of the loop: its arrival, samples halfway to the next wake and shortly
        # before it, and whether another snapshot came in between.
        marks = []
        timed = []
        while time.monotonic() < deadline and app.poll() is None:
            web = web or web_process(app.pid)
            now = time.monotonic()
            lines = report_lines(report_path)
            for line in lines[seen:]:
                m = line.get("message")
                if not isinstance(m, dict):
                    continue
                if "error" in m:
                    raise RuntimeError(f"the probe failed: {m['error']}")
                if not activated and "snapshot" in m and m["read"] == m["cards"] == 14:
                    activated = True
                    if hidden:
                        counting_from = now
                    else:
                        panel_open(bus, app_path, env)
                if "painted" in m and not hidden and counting_from is None:
                    counting_from = now + SETTLE_S
                if "snapshot" in m and counting_from is not None and now >= counting_from:
                    if marks and marks[-1]["idle_end"] is None:
                        marks[-1]["spoiled"] = True  # not the loop's: that period is left out
                    else:
                        marks.append({"at": now, "half": None, "idle_end": None,
                                      "spoiled": False})
            seen = len(lines)
            if marks:
                last = marks[-1]
                if last["half"] is None and now >= last["at"] + period_s / 2:
                    last["half"] = sample(app.pid, web)
                if last["idle_end"] is None and now >= last["at"] + period_s - WAKE_MARGIN_S:
                    last["idle_end"] = sample(app.pid, web)
            timed = [k for k in range(1, len(marks))
                     if not marks[k]["spoiled"] and marks[k]["idle_end"] is not None]
            if len(timed) >= passes:
                break
            time.sleep(0.02)
        if len(timed) < passes:
            raise RuntimeError(f"the run did not finish (panel opened: {activated}, own passes "
                               f"seen: {len(marks)}, timed: {len(timed)}); report: "
                               f"{report_lines(report_path)[-5:]}")
        if web is None:
            raise RuntimeError("no web process")
        idle = [[m["idle_end"][i] - m["half"][i] for i in range(3)]
                for m in marks if not m["spoiled"] and m["idle_end"] is not None]
        idle_t, idle_n, idle_w = (sum(column) for column in zip(*idle))
        native_rate, web_rate = idle_n / idle_t, idle_w / idle_t
        web_costs, native_costs = [], []
        for k in timed:
            before, after = marks[k - 1]["idle_end"], marks[k]["idle_end"]
            span = after[0] - before[0]
            native_costs.append((after[1] - before[1]) - native_rate * span)
            web_costs.append((after[2] - before[2]) - web_rate * span)
        return {
            "web_per_snapshot": median(web_costs),
            "native_per_snapshot": median(native_costs),
            "web_idle_per_s": web_rate,
            "native_idle_per_s": native_rate,
            "web_rss": rss_mb(web),
            "native_rss": rss_mb(app.pid),
            "snapshots": len(native_costs),
            "web_passes": web_costs,
            "native_passes": native_costs,
        }


def run_asked(app_path, snapshots, quiet_ms, extra_env, work_dir):
    report_path, env = probe_env(work_dir, extra_env,
                                 {"Snapshots": snapshots, "QuietMs": quiet_ms})
    # No pass of the loop's own during the run.
    env["TALLYMERE_TEST_PASS_PERIOD_MS"] = "3600000"
    bus = dbus.SessionBus()
    with program(app_path, env) as (app, work):
        env = app.env
        deadline = time.monotonic() + 120 + (7 + quiet_ms / 1000.0) * snapshots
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
    parser.add_argument("--pass", dest="which", choices=["own", "asked"], default="own")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--snapshots", type=int, default=6, help="passes timed per run")
    parser.add_argument("--period-ms", type=int, default=60000,
                        help="the refresh loop's period, for --pass own")
    parser.add_argument("--quiet-ms", type=int, default=3000,
                        help="for --pass asked, the wait after each snapshot before the next ask")
    parser.add_argument("--hidden", action="store_true", help="own passes with the panel closed")
    parser.add_argument("--env", action="append", default=[])
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop", file=sys.stderr)
        return 2
    extra = dict(e.split("=", 1) for e in args.env)
    work = os.environ.get("XDG_RUNTIME_DIR", "/tmp")
    rows = []
    print(f"{args.which} passes" + (f" every {args.period_ms} ms" if args.which == "own" else "")
          + (" with the panel hidden" if args.hidden else " with the panel open"))
    print(f"{'run':>4}{'web/snap':>11}{'native/snap':>13}{'web idle':>10}{'native idle':>13}"
          f"{'web RSS':>10}{'native RSS':>12}  load")
    for i in range(args.runs):
        if args.which == "own":
            r = run_own(args.app, args.snapshots, args.period_ms, args.hidden, extra, work)
        else:
            r = run_asked(args.app, args.snapshots, args.quiet_ms, extra, work)
        rows.append(r)
        print(f"{i + 1:>4}{r['web_per_snapshot']:>8.0f} ms{r['native_per_snapshot']:>10.0f} ms"
              f"{r['web_idle_per_s']:>7.1f} ms/s{r['native_idle_per_s']:>8.1f} ms/s"
              f"{r['web_rss']:>7.0f} MB{r['native_rss']:>9.0f} MB  {load_average()}", flush=True)
        if "web_passes" in r:
            print("     per pass, web: " + " ".join(f"{v:.0f}" for v in r["web_passes"])
                  + " ms; native: " + " ".join(f"{v:.0f}" for v in r["native_passes"]) + " ms",
                  flush=True)
    med = {k: median([r[k] for r in rows]) for k in rows[0] if not k.endswith("_passes")}
    print(f"median over {args.runs} runs of {args.snapshots} {args.which} passes"
          f"{' with ' + ' '.join(args.env) if args.env else ''}: "
          f"web process {med['web_per_snapshot']:.0f} ms CPU a pass, native "
          f"{med['native_per_snapshot']:.0f} ms; web process resident {med['web_rss']:.0f} MB, "
          f"native {med['native_rss']:.0f} MB; load average {load_average()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
