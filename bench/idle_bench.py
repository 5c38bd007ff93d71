"""The idle program's CPU and memory against its floor, with all fourteen sources answering from
their stand-ins (bench/stand_ins.py) and the panel hidden:

    python3 bench/idle_bench.py [APP] [--runs 5] [--seconds 300]

APP defaults to the test-hooks build (tallymere_test_app), run without any test hook switched
on, so it idles as the shipped program does. Builds the floor program (bench/webkit_floor.c:
bare GTK and one hidden WebKitGTK view), then runs --runs desktop sessions side by side
(scripts/with-desktop), each with the program and the floor idling beside each other. In each
session, after a start-up stretch, it samples every thread's CPU time a few times a second for
--seconds and prints:
  - native CPU per minute idle: outside the refresh passes, as ms a minute and % of a core,
    with the floor's beside it; the threads each went to (WebKit's own threads, such as its
    memory-pressure monitor, run in both);
  - native CPU per pass: the CPU of each pass stretch (from the moment a pass thread starts
    working until it has been still for a few seconds) above the idle rate;
  - resident memory of the native process and of the floor's, and their ratio.
Then the medians over the runs and the load average. Nothing is asserted.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
WARMUP_S = 20.0
SAMPLE_S = 0.25
# A pass stretch ends once the pass threads have been still this long.
PASS_TAIL_S = 3.0


def floor_build(out_dir):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"],
                           capture_output=True, text=True, check=True).stdout.split()
    exe = os.path.join(out_dir, "webkit_floor")
    subprocess.run(["cc", "-O2", "-o", exe, os.path.join(BENCH, "webkit_floor.c"), *flags],
                   check=True)
    return exe


def pass_thread(name):
    """Threads that run the refresh passes and the reads they start."""
    return name.startswith(("worker", "blocking", "pool", "refresh", "read"))


def one_run(app_path, floor_path, seconds):
    from stand_ins import cpu_ms, program, rss_mb, thread_cpu_ms
    floor = subprocess.Popen([floor_path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with program(app_path) as (app, work):
            time.sleep(WARMUP_S)
            samples = []
            floor_threads = thread_cpu_ms(floor.pid)
            end = time.monotonic() + seconds
            while time.monotonic() < end and app.poll() is None:
                samples.append((time.monotonic(), thread_cpu_ms(app.pid), cpu_ms(floor.pid),
                                cpu_ms(app.pid)))
                time.sleep(SAMPLE_S)
            if app.poll() is not None:
                raise RuntimeError(f"the program ended (code {app.returncode})")
            log = os.path.join(work, "language-server.jsonl")
            served = sum(1 for _ in open(log, encoding="utf-8")) if os.path.exists(log) else 0
            result = analyse(samples)
            # The floor's own threads over the same stretch (the toolkit's share of ours).
            span = samples[-1][0] - samples[0][0]
            result["floor_threads"] = {k: (v - floor_threads.get(k, 0.0)) / span * 60 for k, v in
                                       sorted(thread_cpu_ms(floor.pid).items(),
                                              key=lambda kv: floor_threads.get(kv[0], 0.0) - kv[1])}
            result.update(native_rss=rss_mb(app.pid), floor_rss=rss_mb(floor.pid),
                          language_server_requests=served)
            return result
    finally:
        floor.terminate()
        floor.wait(timeout=10)


def analyse(samples):
    """Idle rate, per-pass cost and the idle time's threads, from per-thread samples."""
    # The process's own count: threads that ended (idle pool threads do) keep their time in it.
    total = [s[3] for s in samples]
    passing = [sum(v for k, v in s[1].items() if pass_thread(k)) for s in samples]
    # Pass stretches: from the sample before the pass threads move to PASS_TAIL_S after they
    # stop.
    in_pass = [False] * len(samples)
    stretches = []
    last_move = None
    for i in range(1, len(samples)):
        if passing[i] > passing[i - 1]:
            if last_move is None or samples[i][0] - samples[last_move][0] > PASS_TAIL_S:
                stretches.append([i - 1, i])
            last_move = i
            stretches[-1][1] = i
    for s in stretches:
        stop = s[1]
        while stop + 1 < len(samples) and samples[stop + 1][0] - samples[s[1]][0] <= PASS_TAIL_S:
            stop += 1
        s[1] = stop
        for i in range(s[0] + 1, stop + 1):
            in_pass[i] = True
    idle_time = idle_cpu = 0.0
    idle_threads = {}
    for i in range(1, len(samples)):
        if in_pass[i]:
            continue
        idle_time += samples[i][0] - samples[i - 1][0]
        idle_cpu += total[i] - total[i - 1]
        for k, v in samples[i][1].items():
            d = v - samples[i - 1][1].get(k, 0.0)
            if d > 0:
                idle_threads[k] = idle_threads.get(k, 0.0) + d
    rate = idle_cpu / idle_time if idle_time else 0.0
    passes = []
    for a, b in stretches:
        cost = total[b] - total[a] - rate * (samples[b][0] - samples[a][0])
        passes.append(cost)
    span = samples[-1][0] - samples[0][0]
    floor_rate = (samples[-1][2] - samples[0][2]) / span
    return {
        "idle_ms_per_min": rate * 60,
        "floor_ms_per_min": floor_rate * 60,
        "pass_ms": sorted(passes),
        "all_ms_per_min": (total[-1] - total[0]) / span * 60,
        "idle_threads": {k: v / idle_time * 60 for k, v in sorted(
            idle_threads.items(), key=lambda kv: -kv[1])} if idle_time else {},
        "idle_s": idle_time,
        "span_s": span,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app", nargs="?",
                        default=os.path.join(ROOT, "build", "default", "tallymere_test_app"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=300)
    parser.add_argument("--one", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.one:
        # One session's run: the result goes to the named file.
        sys.path.insert(0, BENCH)
        result = one_run(args.app, args.one.split(":", 1)[1], args.seconds)
        with open(args.one.split(":", 1)[0], "w", encoding="utf-8") as f:
            json.dump(result, f)
        return 0
    from stand_ins import load_average, median
    work = tempfile.mkdtemp(prefix="tallymere-idle-bench-")
    try:
        floor = floor_build(work)
        runs = []
        for i in range(args.runs):
            out = os.path.join(work, f"run-{i}.json")
            runs.append((out, subprocess.Popen(
                [os.path.join(ROOT, "scripts", "with-desktop"), "/usr/bin/python3",
                 os.path.abspath(__file__), args.app, "--seconds", str(args.seconds),
                 "--one", f"{out}:{floor}"])))
        results = []
        for out, proc in runs:
            proc.wait()
            if proc.returncode != 0 or not os.path.exists(out):
                print(f"a run failed (code {proc.returncode})", file=sys.stderr)
                continue
            with open(out, encoding="utf-8") as f:
                results.append(json.load(f))
        load = load_average()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not results:
        return 1
    print(f"{'run':>4}{'idle':>14}{'floor':>14}{'per pass':>22}{'native RSS':>12}"
          f"{'floor RSS':>11}{'ratio':>7}")
    for i, r in enumerate(results):
        passes = r["pass_ms"]
        print(f"{i + 1:>4}{r['idle_ms_per_min']:>8.1f} ms/min{r['floor_ms_per_min']:>8.1f} ms/min"
              f"{median(passes) or 0:>8.0f} ms ({len(passes)} passes)"
              f"{r['native_rss']:>9.0f} MB{r['floor_rss']:>8.0f} MB"
              f"{r['native_rss'] / r['floor_rss']:>7.3f}")
        top = ", ".join(f"{k} {v:.1f}" for k, v in list(r["idle_threads"].items())[:5])
        print(f"      idle ms/min by thread: {top}; language server answered "
              f"{r['language_server_requests']} requests")
        top = ", ".join(f"{k} {v:.1f}" for k, v in list(r["floor_threads"].items())[:4])
        print(f"      floor ms/min by thread: {top}")
    idle = median([r["idle_ms_per_min"] for r in results])
    fl = median([r["floor_ms_per_min"] for r in results])
    per_pass = median([median(r["pass_ms"]) or 0 for r in results])
    nat = median([r["native_rss"] for r in results])
    flr = median([r["floor_rss"] for r in results])
    ratio = median([r["native_rss"] / r["floor_rss"] for r in results])
    print(f"median over {len(results)} runs of {args.seconds:.0f} s: native idle {idle:.1f} ms a "
          f"minute ({idle / 600:.3f} % of a core; floor {fl:.1f} ms, {fl / 600:.3f} %), "
          f"{per_pass:.0f} ms a pass; resident {nat:.0f} MB against the floor's {flr:.0f} MB "
          f"({ratio:.3f} x); load average {load}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
