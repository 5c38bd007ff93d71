#!/usr/bin/env python3
"""Tests of scripts/check-file-local-names on small projects made in a temporary folder."""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-file-local-names")
_loader = importlib.machinery.SourceFileLoader("check_file_local_names", CHECK)
check = importlib.util.module_from_spec(importlib.util.spec_from_loader(_loader.name, _loader))
_loader.exec_module(check)

CMAKE = """\
file(GLOB core_sources CONFIGURE_DEPENDS src/*.cpp)
add_library(core STATIC ${core_sources})
foreach(area one two)
  if(area STREQUAL "two")
    set(area_sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/two_test.cpp)
  else()
    file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS tests/${area}/*.cpp)
  endif()
  add_executable(test_${area} ${area_sources})
endforeach()
"""


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {"CMakeLists.txt": CMAKE, **files}.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text))
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
            code = check.main(["check-file-local-names", root])
        return code, out.getvalue()


class RepeatsTest(unittest.TestCase):
    def test_each_kind_of_file_local_name_is_found_when_it_repeats(self):
        cases = [
            ("anonymous function",
             "namespace { int floor_div(int a, int b) { return a / b; } }",
             "namespace x { namespace {\nlong floor_div(long a, long b) { return a; }\n} }",
             "floor_div", "src/b.cpp:2"),
            ("static function", "static void write_all(int) {}",
             "namespace x {\nstatic bool write_all(int fd) { return fd; }\n}", "write_all",
             "src/b.cpp:2"),
            ("namespace-scope constant", "namespace x { constexpr long kMsPerDay = 1; }",
             "constexpr int kMsPerDay = 86400000;", "kMsPerDay", "src/b.cpp:1"),
            ("type", "namespace {\nstruct Seams { int a; };\n}",
             "namespace { class Seams final : public Base {}; }", "Seams", "src/b.cpp:1"),
            ("alias to another type", "namespace { using Strings = std::vector<std::string>; }",
             "namespace { using Strings = std::set<std::string>; }", "Strings", "src/b.cpp:1"),
            ("enumerator", "namespace { enum { kLimit = 3 }; }",
             "namespace { const int kLimit = 4; }", "kLimit", "src/b.cpp:1"),
            ("variable without initializer", "namespace { std::mutex g_lock; }",
             "namespace {\nstd::timed_mutex g_lock;\n}", "g_lock", "src/b.cpp:2"),
            ("later declarator", "namespace { constexpr int kMin = 1, kMax = 9; }",
             "namespace { constexpr unsigned kLow = 0, kHigh = 8, kMax = 5; }", "kMax",
             "src/b.cpp:1"),
        ]
        for what, a, b, name, where in cases:
            with self.subTest(what):
                code, out = run({"src/a.cpp": a, "src/b.cpp": b})
                self.assertEqual(code, 1, out)
                self.assertIn("`%s`" % name, out)
                self.assertIn(where, out)
                self.assertIn("src/a.cpp", out)
                self.assertIn("target core", out)

    def test_names_that_cannot_meet_pass(self):
        cases = [
            ("distinct names", "namespace { int a_helper() { return 1; } }",
             "namespace { int b_helper() { return 2; } }"),
            ("named namespace", "namespace x { int helper() { return 1; } void run(); }",
             "namespace x { void helper2(); int helper(int); }"),
            ("inline and extern constants",
             "namespace x { inline constexpr int kA = 1; extern const int kB; }",
             "namespace x { inline constexpr int kA = 1; extern const int kB; }"),
            ("member definitions", "namespace { struct A { void run(); }; }\nvoid A::run() {}",
             "namespace { struct B { void run(); }; }\nvoid B::run() {}\nstatic int B_n;"),
            ("same alias", "namespace { namespace fs = std::filesystem; }",
             "namespace fs = std::filesystem;"),
            ("test macros, comments and texts",
             "namespace {\nTEST(A, B) { int x = 1; }\n// static int kX = 1;\n"
             "const char* t = \"static int kY = 2;\";\n}",
             "namespace {\nTEST(A, C) { int x = 2; }\n/* static int kX = 1; */\n"
             "const char* u = R\"(static int kY = 2;)\";\n}"),
            ("a function's own statics", "void f() { static int count = 0; }",
             "void g() { static int count = 1; }"),
        ]
        for what, a, b in cases:
            with self.subTest(what):
                code, out = run({"src/a.cpp": a, "src/b.cpp": b})
                self.assertEqual((code, out), (0, ""))

    def test_a_file_local_name_that_a_header_of_the_target_declares_is_found(self):
        header = "#pragma once\nnamespace x {\ninline constexpr int kIntervalDefault = 301;\n}\n"
        local = "namespace x { namespace { constexpr unsigned kIntervalDefault = 5; } }"
        code, out = run({"src/config.h": header, "src/a.cpp": '#include "config.h"\n',
                         "src/b.cpp": local})
        self.assertEqual(code, 1)
        self.assertIn("src/b.cpp:1: file-local variable `kIntervalDefault` has the name that "
                      "src/config.h:3 declares for target core", out)
        # In another namespace, or in a target that never includes the header, it cannot meet.
        code, out = run({"src/config.h": header, "src/a.cpp": '#include "config.h"\n',
                         "src/b.cpp": local.replace("namespace x", "namespace y")})
        self.assertEqual((code, out), (0, ""))
        code, out = run({"src/config.h": header, "tests/one/a_test.cpp": local})
        self.assertEqual((code, out), (0, ""))

    def test_targets_come_from_the_cmake_files(self):
        # One name in files of different targets never meets; within one test program it does.
        one = "namespace { int kNow = 1; }"
        code, out = run({"src/a.cpp": one, "tests/one/a_test.cpp": one,
                         "tests/two_test.cpp": one})
        self.assertEqual((code, out), (0, ""))
        code, out = run({"tests/one/a_test.cpp": one, "tests/one/deeper/b_test.cpp": one})
        self.assertEqual(code, 1)
        self.assertIn("tests/one/deeper/b_test.cpp:1: file-local variable `kNow` repeats in "
                      "target test_one; first in tests/one/a_test.cpp:1", out)


if __name__ == "__main__":
    unittest.main()
