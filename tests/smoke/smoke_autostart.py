"""The Auto-Starter of the real program under a private desktop session (scripts/with-desktop).

    smoke_autostart.py TEST_APP OUT_DIR

Starts tallymere_test_app with a clock of the test's own that starts at 06:59 UTC and runs
sixty times as fast as the real one (a real second is a minute), the Auto-Starter ticking every
second, the stand-in Claude Code tool (tests/fixtures/bin/claude) signed in with a reading, and
the Auto-Starter set to start Claude Code at 07:00. Checks that the tool is started exactly once,
in the private work folder and with the start's arguments, that poll.log has the run's line and
the state file the day's success, and that nothing more starts over the next ten ticks.
"""

import glob
import json
import os
import shutil
import sys
import time

from smoke_support import ROOT, Failure, claude_home, data_dir, start, stop, wait_for, write_settings

DEADLINE_S = 60.0
CLOCK_START_MS = 1772434740000  # 2026-03-02 06:59:00 UTC
SLOT_LINE = ('autostart slot=daily:2026-03-02:0 '
             'results=[{"target":"claudeCode","outcome":"ok"}]')
START_ARGS = ["-p", "OK", "--tools", "", "--strict-mcp-config", "--disable-slash-commands",
              "--no-session-persistence", "--model", "haiku"]


def starts(tool_dir):
    """The start runs the stand-in tool recorded: (arguments, working folder) each. A run is
    counted once it has written its working folder, the last of its records."""
    out = []
    for args_path in sorted(glob.glob(os.path.join(tool_dir, "starts", "*.args"))):
        with open(args_path, "rb") as f:
            args = [a.decode() for a in f.read().split(b"\0")[:-1]]
        try:
            with open(args_path[:-len(".args")] + ".cwd", encoding="utf-8") as f:
                cwd = f.read()
        except FileNotFoundError:
            cwd = ""
        if cwd.endswith("\n"):
            out.append((args, cwd.strip()))
    return out


def slot_lines():
    path = os.path.join(os.environ["XDG_STATE_HOME"], "Tallymere", "Logs", "poll.log")
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    return [line.partition(" ")[2] for line in lines if " autostart slot=" in line]


def main():
    app_path, out_dir = sys.argv[1:3]
    os.makedirs(out_dir, exist_ok=True)
    write_settings(json.dumps({"welcomed": True, "autoStart": {
        "on": True, "time": "07:00", "targets": ["claudeCode"]}}))
    # A reading held from an earlier run: Claude Code is offered from the first tick on.
    with open(os.path.join(data_dir(), "last-claude.json"), "w", encoding="utf-8") as f:
        json.dump({"at": CLOCK_START_MS - 60000, "data": {}}, f)
    home, tool_dir = claude_home("tallymere-autostart-home-", "Current session: 10% used\\n")

    env = dict(os.environ)
    env.update(HOME=home, TZ="UTC", TALLYMERE_TEST_CLOCK_START_MS=str(CLOCK_START_MS),
               TALLYMERE_TEST_CLOCK_SPEED="60", TALLYMERE_TEST_AUTOSTART_TICK_MS="1000",
               PATH=os.path.join(ROOT, "tests", "fixtures", "bin") + os.pathsep + env["PATH"])
    app, log = start(app_path, env, os.path.join(out_dir, "program-autostart.log"))
    try:
        run(app, tool_dir, time.monotonic() + DEADLINE_S)
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        print(f"starts: {starts(tool_dir)}", file=sys.stderr)
        print(f"poll.log: {slot_lines()}", file=sys.stderr)
        return 1
    finally:
        stop(app, log)
        shutil.rmtree(home, ignore_errors=True)
    print("smoke.autostart: one start at the daily time and none over the next ten ticks")
    return 0


def run(app, tool_dir, deadline):
    wait_for("the daily start", lambda: starts(tool_dir) or None, deadline, app)
    wait_for("the run's poll.log line", lambda: slot_lines() or None, deadline, app)
    # Ten more ticks: ten minutes on the test's clock.
    quiet_until = time.monotonic() + 10.0
    wait_for("ten more ticks", lambda: time.monotonic() > quiet_until, deadline, app)

    runs = starts(tool_dir)
    if len(runs) != 1:
        raise Failure(f"expected exactly one start, got {runs}")
    args, cwd = runs[0]
    if args != START_ARGS:
        raise Failure(f"the start's arguments are wrong: {args}")
    if cwd != os.path.join(os.environ["XDG_RUNTIME_DIR"], "tallymere-autostart"):
        raise Failure(f"the start did not run in the private work folder: {cwd}")
    if slot_lines() != [SLOT_LINE]:
        raise Failure(f"poll.log should hold one run line: {slot_lines()}")
    with open(os.path.join(data_dir(), "autostart-state.json"), encoding="utf-8") as f:
        state = json.load(f)
    if state["lastRunDate"] != "2026-03-02" or not state["last"]["counted"]:
        raise Failure(f"the state file does not hold the day's success: {state}")


if __name__ == "__main__":
    sys.exit(main())
