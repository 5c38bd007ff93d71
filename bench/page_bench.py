"""The page benchmarks (ui/bench) in WebKitGTK, inside the real program's panel.

    scripts/with-desktop python3 bench/page_bench.py TEST_APP BENCH_JS [ROUNDS] [RUNS]

BENCH_JS is the browser bundle `npm run bench` builds (ui/bench/out/bench.js). It runs in the
panel page of tallymere_test_app (the test-hooks build) once the panel is on screen, with the
page's own style sheet, and the figures come back through the hooks' report channel. The
program is started RUNS times (5 unless given); each figure printed is the median of the runs'
own figures, with every run's render time and the machine's load average. Prints numbers
only; nothing is asserted about them.
"""

import os
import shutil
import sys
import tempfile
import time

import dbus

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [BENCH, os.path.join(os.path.dirname(BENCH), "tests", "smoke")]
from history_bench import report_lines  # noqa: E402
from smoke_support import activate, main_tray_item, start, stop, write_settings  # noqa: E402
from stand_ins import median  # noqa: E402

DRIVER = """
;(() => {
  if (window.__tallymereTestLabel !== "popover") return;
  const report = (m) => window.webkit.messageHandlers.tallymeretest.postMessage(JSON.stringify(m));
  report({ bench_ready: true });
  window.__tallymereTestShown = () => requestAnimationFrame(() => requestAnimationFrame(() => {
    try {
      const render = globalThis.runBench(%d);
      const history = globalThis.runHistoryBench(5);
      report({ bench: { render, history } });
    } catch (e) {
      report({ bench_error: String(e) + "\\n" + (e && e.stack) });
    }
  }));
})();
"""


def run_once(app_path, bundle, rounds):
    """One start of the program with the benchmark in its panel: its figures, or an error."""
    work = tempfile.mkdtemp(prefix="tallymere-page-bench-")
    try:
        script = os.path.join(work, "bench.js")
        with open(bundle, encoding="utf-8") as f, open(script, "w", encoding="utf-8") as out:
            out.write(f.read())
            out.write(DRIVER % rounds)
        write_settings('{"welcomed":true}\n', os.path.join(work, "data"))
        report_path = os.path.join(work, "report.jsonl")
        env = dict(os.environ)
        env.update(XDG_DATA_HOME=os.path.join(work, "data"), HOME=work, PATH="/usr/bin:/bin",
                   TALLYMERE_TEST_REPORT=report_path, TALLYMERE_TEST_SCRIPT=script)
        app, _ = start(app_path, env)
        bus = dbus.SessionBus()
        deadline = time.monotonic() + 300
        activated = False
        result = None
        try:
            while time.monotonic() < deadline and app.poll() is None and result is None:
                msgs = [line.get("message") or {} for line in report_lines(report_path)]
                msgs = [m for m in msgs if isinstance(m, dict)]
                if not activated and any(m.get("bench_ready") for m in msgs):
                    item = main_tray_item(bus)
                    if item is not None:
                        activate(item)
                        activated = True
                for m in msgs:
                    if "bench" in m or "bench_error" in m:
                        result = m
                time.sleep(0.05)
        finally:
            stop(app)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if result is None:
        raise RuntimeError("no figures came back")
    if "bench_error" in result:
        raise RuntimeError(result["bench_error"])
    return result["bench"]


def main():
    app_path, bundle = sys.argv[1:3]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    runs = max(1, int(sys.argv[4]) if len(sys.argv) > 4 else 5)
    load_before = os.getloadavg()
    results = []
    try:
        for _ in range(runs):
            results.append(run_once(app_path, bundle, rounds))
    except RuntimeError as e:
        print(f"webkitgtk: {e}", file=sys.stderr)
        return 1
    load_after = os.getloadavg()

    def med(part, key):
        return median([r[part][key] for r in results])

    fmt = lambda ms: f"{ms:.3f} ms"  # noqa: E731
    loads = lambda la: " ".join(f"{v:.2f}" for v in la)  # noqa: E731
    print(f"  webkitgtk, medians of {runs} program runs (load average {loads(load_before)} at the "
          f"start, {loads(load_after)} at the end):")
    print(f"  webkitgtk groups {fmt(med('render', 'groupsMs'))}  groups+markup "
          f"{fmt(med('render', 'markupMs'))}  groups+markup+DOM+layout "
          f"{fmt(med('render', 'renderMs'))} (of which innerHTML {fmt(med('render', 'domMs'))}, style "
          f"{fmt(med('render', 'styleMs'))}, layout {fmt(med('render', 'layoutMs'))})")
    print(f"  webkitgtk history decode {fmt(med('history', 'loadMs'))}  add one "
          f"snapshot's {results[0]['history']['appendPoints']} points "
          f"{fmt(med('history', 'appendMs'))}")
    print("  webkitgtk render of each run: "
          + ", ".join(f"{r['render']['renderMs']:.2f}" for r in results) + " ms; history decode: "
          + ", ".join(f"{r['history']['loadMs']:.0f}" for r in results) + " ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
