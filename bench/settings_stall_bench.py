"""How long the program's main thread stops answering while the page saves its settings, and how
long a first start takes to put its tray icon up, on a disk whose every fsync is slow, measured
on the real program.

    scripts/with-desktop python3 bench/settings_stall_bench.py [[LABEL=]TEST_APP ...] [--runs 5]
        [--fsync-ms 1000] [--deadline 60]

Each run starts tallymere_test_app (the test-hooks build) as at a first login after the welcome:
settings that say so, no start at log-in switched on yet, the page hidden. Every fsync of the
data folder and of the configuration folder (where the start at log-in entry goes) takes
--fsync-ms longer (a shim, bench/slow_fsync_shim.c, put in front of the program with
LD_PRELOAD), as on a busy disk or a network home folder. It measures
  - tray: from the program's start until its tray icon answers over D-Bus (the first start
    writes the start at log-in entry and its marker);
  - stall: asking the tray icon for a property over D-Bus, one question after the other, the
    longest wait for an answer while the page makes three saves of the settings one right after
    the other (bench/settings_probe.js): the tray answers on the main thread, so that is the
    longest the main thread was held;
  - saves: how long the three saves took to be answered, as the page saw it;
and checks that each save was answered and that the file ends with the last. With several
programs (e.g. before=build-a/tallymere_test_app after=build-b/...), their runs take turns
within each round. Per program it prints the medians and the highest of the runs, and the
machine's load average when the runs began and ended. Nothing is asserted.
"""

import argparse
import json
import os
import shutil
import sys
import tempfile
import time


BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH)
from history_bench import program_labels, report_lines  # noqa: E402
from smoke_support import ROOT, data_dir, start, stop, write_settings  # noqa: E402
from stand_ins import median, slow_fsync_shim  # noqa: E402
from tray_pinger import Pinger  # noqa: E402


def run_once(app_path, fsync_ms, shim, deadline_s, work):
    run_dir = tempfile.mkdtemp(prefix="run-", dir=work)
    data_home = os.path.join(run_dir, "data")
    home = os.path.join(run_dir, "home")
    config_home = os.path.join(run_dir, "config")
    for folder in (data_home, home, config_home):
        os.makedirs(folder)
    write_settings('{"welcomed":true}\n', data_home)
    settings_path = os.path.join(data_dir(data_home), "settings.json")
    report_path = os.path.join(run_dir, "report.jsonl")
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=data_home, XDG_CONFIG_HOME=config_home, HOME=home,
               TALLYMERE_TEST_REPORT=report_path,
               TALLYMERE_TEST_SCRIPT=os.path.join(BENCH, "settings_probe.js"),
               PATH="/usr/bin:/bin", LD_PRELOAD=shim, TALLYMERE_BENCH_FSYNC_MS=str(fsync_ms),
               TALLYMERE_BENCH_FSYNC_UNDER=f"{data_dir(data_home)}:{config_home}")
    pinger = Pinger()
    t0 = time.monotonic()
    app, _ = start(app_path, env)
    pinger.start()
    begin = end = None
    saves = None
    try:
        while time.monotonic() < t0 + deadline_s and app.poll() is None and saves is None:
            for line in report_lines(report_path):
                m = line.get("message") or {}
                if not isinstance(m, dict):
                    continue
                if m.get("saves_begin") and begin is None:
                    begin = time.monotonic()
                if "saves_ms" in m:
                    saves = m
            time.sleep(0.02)
        if app.poll() is not None:
            raise RuntimeError("the program ended")
        end = time.monotonic()
        # A question asked before the end and still waiting is a stall that goes on.
        time.sleep(0.3)
        pinger.done.set()
        pinger.join(timeout=deadline_s)
        stall = pinger.longest_between(begin if begin is not None else end, end)
        with open(settings_path, encoding="utf-8") as f:
            last = json.loads(f.read()).get("benchSave")
    finally:
        pinger.done.set()
        stop(app)
        pinger.join(timeout=30)
        shutil.rmtree(run_dir, ignore_errors=True)
    answers = (saves or {}).get("answers") or []
    return {
        "tray_ms": (pinger.found_at - t0) * 1000 if pinger.found_at else None,
        "stall_ms": stall * 1000 if saves else None,
        "saves_ms": saves["saves_ms"] if saves else None,
        "answered": sum(1 for a in answers if a.get("ok")),
        "in_order": [a.get("n") for a in answers] == [1, 2, 3] and last == 3,
    }


def figures(values):
    got = sorted(v for v in values if v is not None)
    if not got:
        return "none"
    return f"{median(got):>7.0f} ms {max(got):>6.0f} ms"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("apps", nargs="*", help="[LABEL=]path of a tallymere_test_app",
                        default=[os.path.join(ROOT, "build", "default", "tallymere_test_app")])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--fsync-ms", type=int, default=1000)
    parser.add_argument("--deadline", type=float, default=60.0)
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop", file=sys.stderr)
        return 2
    apps = program_labels(args.apps)
    work = tempfile.mkdtemp(prefix="tallymere-settings-bench-", dir="/var/tmp")
    try:
        shim = slow_fsync_shim(work)
        load_before = os.getloadavg()
        results = {label: [] for label, _ in apps}
        for _ in range(max(1, args.runs)):
            for label, path in apps:
                results[label].append(run_once(path, args.fsync_ms, shim, args.deadline, work))
        load_after = os.getloadavg()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"every fsync under the data and configuration folders {args.fsync_ms} ms longer; "
          f"{max(1, args.runs)} runs each; load average "
          f"{' '.join(f'{v:.2f}' for v in load_before)} at the start, "
          f"{' '.join(f'{v:.2f}' for v in load_after)} at the end")
    print(f"  {'':14}{'median':>10}{'highest':>10}")
    for label, _ in apps:
        rs = results[label]
        print(f"{label}:")
        print(f"  {'tray up':14}{figures(r['tray_ms'] for r in rs)}   first start to tray icon")
        print(f"  {'tray stall':14}{figures(r['stall_ms'] for r in rs)}   "
              "longest tray answer through three saves: "
              + ", ".join("-" if r["stall_ms"] is None else f"{r['stall_ms']:.0f}" for r in rs))
        print(f"  {'three saves':14}{figures(r['saves_ms'] for r in rs)}   answered as the page saw it")
        print(f"  answered {sum(r['answered'] for r in rs)} of {3 * len(rs)} saves; "
              f"in order with the last in the file in {sum(r['in_order'] for r in rs)} of "
              f"{len(rs)} runs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
