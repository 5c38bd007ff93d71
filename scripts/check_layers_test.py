#!/usr/bin/env python3
"""Tests of scripts/check-layers on small source trees made in a temporary folder."""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers")
_loader = importlib.machinery.SourceFileLoader("check_layers", CHECK)
check = importlib.util.module_from_spec(importlib.util.spec_from_loader(_loader.name, _loader))
_loader.exec_module(check)


def run(files):
    """check-layers over a tree of `files` (path under src/ -> text): its code and its lines."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, "src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
            code = check.main(["check-layers", root])
        return code, out.getvalue().splitlines()


class LayersTest(unittest.TestCase):
    def test_includes_down_and_within_a_layer_pass(self):
        code, lines = run({
            "util/files.h": "#pragma once\n",
            "core/app_paths.h": '#include "util/files.h"\n#include "core/settings.h"\n',
            "core/settings.h": '#include <string>\n#include "local.h"\n',
            "reports/updates.cpp": '#include "reports/updates.h"\n#include "util/files.h"\n',
            "reports/updates.h": "",
            "shell/startup.cpp": '#include "sources.h"\n#include "core/app_paths.h"\n',
            "sources.h": "",
            "sources.cpp": '#include "readers/claude/claude_read.h"\n#include "keyed/k.h"\n',
            "readers/claude/claude_read.h": '#include "run/exe_finder.h"\n',
            "keyed/k.h": "",
            "run/exe_finder.h": "",
        })
        self.assertEqual((code, lines), (0, []))

    def test_each_include_up_or_across_is_named_with_its_line(self):
        cases = [
            ("reports into core", "reports/updates.cpp",
             '#include "reports/updates.h"\n#include "core/app_paths.h"\n', "core/app_paths.h",
             "src/reports/updates.cpp:2: includes core/app_paths.h: core is a layer above reports"),
            ("core into the table of sources", "core/refresh.cpp", '#include "sources.h"\n',
             "sources.h",
             "src/core/refresh.cpp:1: includes sources.h: sources is a layer above core"),
            ("a reader into a keyed source", "readers/grok/grok_rpc.cpp",
             '  #  include "keyed/keyed_request.h"\n', "keyed/keyed_request.h",
             "src/readers/grok/grok_rpc.cpp:1: includes keyed/keyed_request.h: keyed and readers "
             "are siblings, and neither includes the other"),
            ("a folder without a place", "core/x.cpp", '#include "extras/y.h"\n', "extras/y.h",
             "src/core/x.cpp:1: includes extras/y.h: the folder extras/ has no place among the "
             "layers"),
        ]
        for name, path, text, header, want in cases:
            with self.subTest(name):
                code, lines = run({path: text, header: ""})
                self.assertEqual(code, 1)
                self.assertIn(want, lines)

    def test_a_folder_without_a_place_is_named_even_when_nothing_includes_it(self):
        code, lines = run({"extras/y.cpp": '#include "util/files.h"\n', "util/files.h": ""})
        self.assertEqual((code, lines), (1, ["src/extras/y.cpp: the folder extras/ has no place "
                                             "among the layers"]))


if __name__ == "__main__":
    unittest.main()
