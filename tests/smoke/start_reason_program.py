"""The reason line of a failed Start now in the real program's web engine, in every language.

    start_reason_program.py TEST_APP PROBE OUT_DIR

For each of the page's ten languages: the stand-in Claude Code tool signed in with a 5-hour
window, its start runs failing with exit code 1; the panel opened from the tray. The probe
(start_reason_probe.js) makes the result word too wide for its place, presses the start button
and reports where the word, moved into the reason line, and the reason's first letter are
drawn. The word must start the line and the reason must follow it; a picture of each language
goes to OUT_DIR/start-reason-<lang>.png.
"""

import json
import os
import shutil
import subprocess
import sys
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_support import (Failure, activate, claude_home, claude_only_path,  # noqa: E402
                           fresh_report, main_tray_item, message, start, stop, tell_failure,
                           wait_for, write_settings)

DEADLINE_S = 60.0
LANGUAGES = ["en", "et", "de", "fi", "es", "sv", "lv", "ja", "ko", "zh-CN"]


def one_language(app_path, probe, out_dir, lang, bus):
    write_settings(json.dumps({"welcomed": True, "lang": lang}))
    home, tool_dir = claude_home("tallymere-start-reason-", "Current session: 10% used\\n")
    with open(os.path.join(tool_dir, "start"), "w", encoding="utf-8") as f:
        f.write("exit 1 the run failed\n")
    report = fresh_report(os.path.join(out_dir, f"start-reason-{lang}.jsonl"))
    env = dict(os.environ, HOME=home, TZ="UTC", PATH=claude_only_path(home, "/usr/bin:/bin"),
               TALLYMERE_TEST_SCRIPT=probe, TALLYMERE_TEST_REPORT=report.path)
    app, log = start(app_path, env, os.path.join(out_dir, f"start-reason-{lang}.log"))
    try:
        deadline = time.monotonic() + DEADLINE_S
        activate(wait_for("the tray icon", lambda: main_tray_item(bus), deadline, app))

        def step():
            report.refresh()
            i = report.find(message("popover", lambda m: m.get("step") == "why" or "error" in m))
            return (i, report.lines[i]["message"]) if i is not None else None
        at, why = wait_for("the probe's reason line", step, deadline, app)
        if "error" in why:
            raise Failure(f"the probe failed: {why['error']}")
        wait_for("a painted frame", lambda: report.refresh() or report.find(
            message("popover", lambda m: m.get("painted") is True), at), deadline, app)
        shot = os.path.join(out_dir, f"start-reason-{lang}.png")
        if subprocess.run(["import", "-window", "root", shot], timeout=30).returncode != 0:
            raise Failure("the picture failed")
        problems = []
        if not why["text"].startswith(why["word"]):
            problems.append("the line does not start with the word")
        if abs(why["wordLeft"] - why["lineLeft"]) > 1:
            problems.append("the word is not drawn at the line's start")
        if why["firstLeft"] is None or (abs(why["firstTop"] - why["wordTop"]) < 2 and
                                        why["firstLeft"] < why["wordRight"] - 1):
            problems.append("the reason's first letter is not drawn after the word")
        if problems:
            raise Failure(f"{lang}: {'; '.join(problems)}: {why}")
        return why["text"]
    except Failure as e:
        tell_failure(e, report)
        raise
    finally:
        stop(app, log)
        shutil.rmtree(home, ignore_errors=True)


def main():
    app_path, probe, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    bus = dbus.SessionBus()
    try:
        lines = [one_language(app_path, probe, out_dir, lang, bus) for lang in LANGUAGES]
    except Failure:
        return 1
    print("the start's word starts its reason line in every language:\n  " + "\n  ".join(lines))
    print(f"pictures in {out_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
