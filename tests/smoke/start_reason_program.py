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
import sys

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_support import (Failure, claude_home, panel_program, picture, step,  # noqa: E402
                           write_settings)

DEADLINE_S = 60.0
LANGUAGES = ["en", "et", "de", "fi", "es", "sv", "lv", "ja", "ko", "zh-CN"]


def one_language(app_path, probe, out_dir, lang, bus):
    write_settings(json.dumps({"welcomed": True, "lang": lang}))
    home, tool_dir = claude_home("tallymere-start-reason-", "Current session: 10% used\\n")
    with open(os.path.join(tool_dir, "start"), "w", encoding="utf-8") as f:
        f.write("exit 1 the run failed\n")
    with panel_program(app_path, out_dir, f"start-reason-{lang}", probe, home, bus,
                       DEADLINE_S) as (report, _, deadline, app):
        at, why = step(report, "why", deadline, app)
        picture(report, at, os.path.join(out_dir, f"start-reason-{lang}.png"), deadline, app)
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
