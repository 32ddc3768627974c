#!/usr/bin/env python3
"""scripts/check-layering over a copy of the tree (run by ctest as the test
LayeringCheck). The copy as it is passes; each fault planted alone makes the
check fail with a line naming the file and the fault; what the rules allow,
planted alone, still passes."""
import importlib.machinery
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
CHECK = ROOT / "scripts" / "check-layering"


def load_check():
    loader = importlib.machinery.SourceFileLoader("check_layering", str(CHECK))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


# The cases run the check in this process (it keeps what it read of the files
# that no case changed); the program itself runs on the tree as it is and on
# one fault.
check = load_check()


class Tree:
    """A copy of src/ and bench/ that a case changes. Its files are links to
    those of the clean copy until a case writes one: writing replaces the
    link by a file of its own."""

    def __init__(self, root):
        self.root = root

    def production_file(self, folder, suffix=".cpp"):
        """The first file of src/<folder> with that ending that is neither a
        test nor a test-support header, as a path under the copy."""
        for path in sorted((self.root / "src" / folder).glob("*" + suffix)):
            if "test" not in path.name:
                return path.relative_to(self.root).as_posix()
        raise AssertionError(f"no production {suffix} file in src/{folder}")

    def test_file(self, folder):
        return sorted((self.root / "src" / folder).glob("*_test.cpp"))[0].relative_to(self.root).as_posix()

    def header(self, folder):
        return self.production_file(folder, ".h").removeprefix("src/")

    def append(self, file, text):
        return self.write(file, (self.root / file).read_text() + "\n" + text + "\n")

    def write(self, file, text):
        path = self.root / file
        path.parent.mkdir(parents=True, exist_ok=True)
        path.unlink(missing_ok=True)
        path.write_text(text)
        return file

    def with_file(self, file, text):
        self.write(file, text)
        return self

    def replace(self, file, old, new):
        text = (self.root / file).read_text()
        if old not in text:
            raise AssertionError(f"{old!r} is not in {file}")
        return self.write(file, text.replace(old, new, 1))


# Each fault: what it is, how to plant it (returns the file that must be
# named), and what the check's line must say about it.
FAULTS = [
    ("an angled include of a higher layer",
     lambda t: t.append(t.production_file("core"), "#include <api/senders.h>"), "(core may not use api)"),
    ("a relative include climbing from a family to cli",
     lambda t: t.append(t.production_file("commands/connections"), f'#include "../../{t.header("cli")}"'),
     "(commands/connections may not use cli)"),
    ("the output kit's production code including the command test kit",
     lambda t: t.append(t.production_file("commands/output"), '#include "commands/testing/test_context.h"'),
     "test code, outside a test"),
    ("a family's production code including the fake transport",
     lambda t: t.append(t.production_file("commands/connections"), '#include "api/testing/fake_transport.h"'),
     "test code, outside a test"),
    ("a library's production code including a test-support header",
     lambda t: t.append(t.production_file("spec"), '#include "spec/test_support.h"'), "test code, outside a test"),
    ("a family including another family",
     lambda t: t.append(t.production_file("commands/connections"), f'#include "{t.header("commands/fleet")}"'),
     "(commands/connections may not use commands/fleet: no family uses another)"),
    ("a test of a family including another family",
     lambda t: t.append(t.test_file("commands/connections"), f'#include <{t.header("commands/fleet")}>'),
     "no family uses another"),
    ("the framework including a family",
     lambda t: t.append(t.production_file("commands/framework"), f'#include "{t.header("commands/fleet")}"'),
     "(commands/framework may not use commands/fleet)"),
    ("a file of another ending",
     lambda t: t.write("src/core/tables.inc", '#include "platform/time.h"\n'), "(core may not use platform)"),
    ("a test including a file of bench/ by a relative path",
     lambda t: t.with_file("bench/fixture.h", "#pragma once\n").append(
         t.test_file("spec"), '#include "../../bench/fixture.h"'),
     "which is bench/fixture.h: code under src/ includes only src/"),
    ("a test including a file of bench/ from the root",
     lambda t: t.with_file("bench/fixture.h", "#pragma once\n").append(
         t.test_file("spec"), '#include "bench/fixture.h"'),
     "which is bench/fixture.h: code under src/ includes only src/"),
    ("a library's production code writing to std::cout",
     lambda t: t.append(t.production_file("spec"), 'void shout() { std::cout << "x"; }'), "std::cout reaches"),
    ("a library's production code including <fstream>",
     lambda t: t.append(t.production_file("mib"), "#include <fstream>"), "reaches the standard file and console"),
    ("a library's production code reading the environment",
     lambda t: t.append(t.production_file("wasm"), 'const char* home() { return std::getenv("HOME"); }'),
     "getenv reaches the environment"),
    ("the command layer reading the system clock",
     lambda t: t.append(t.production_file("commands/framework"), "auto t = std::chrono::system_clock::now();"),
     "system_clock::now reaches a clock"),
    ("api asking whether a stream is a terminal",
     lambda t: t.append(t.production_file("api"), "bool tty() { return isatty(1); }"), "isatty reaches the terminal"),
    ("a component linking a layer it may not use",
     lambda t: t.replace("src/core/CMakeLists.txt", "DEPS ", "DEPS qm_api "), "links qm_api (core may not use api)"),
    ("a component's tests linking a test kit of a layer above",
     lambda t: t.replace("src/spec/CMakeLists.txt", "DEPS ", "TEST_DEPS qm_commands_testing DEPS "),
     "links qm_commands_testing (spec may not use commands)"),
    ("a folder that is in no layer",
     lambda t: t.write("src/extras/extra.cpp", '#include "core/json.h"\n'), "src/extras is in no layer"),
    ("a library including a folder that is in no layer",
     lambda t: t.with_file("src/extras/extra.h", "#pragma once\n").append(
         t.production_file("diff"), '#include "extras/extra.h"'),
     "src/extras is in no layer"),
]

# What the rules allow, planted alone: the check still passes.
ALLOWED = [
    ("a test writing to std::cout", lambda t: t.append(t.test_file("spec"), 'void shout() { std::cout << "x"; }')),
    ("std::cout in a comment and a string of production code",
     lambda t: t.append(t.production_file("spec"), '// never std::cout\nconst char* kText = "std::cout";')),
    ("a family's test including the fake transport",
     lambda t: t.append(t.test_file("commands/connections"), '#include "api/testing/fake_transport.h"')),
    ("a system header and a header of our own, angled",
     lambda t: t.append(t.production_file("spec"), "#include <vector>\n#include <core/json.h>")),
    ("the root including a family",
     lambda t: t.append(t.production_file("commands/root"), f'#include "{t.header("commands/fleet")}"')),
]


class LayeringCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="layering-")
        cls.clean = pathlib.Path(cls.work.name) / "clean"
        for folder in ("src", "bench"):
            shutil.copytree(ROOT / folder, cls.clean / folder, symlinks=True)
        cls.copies = 0

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def fresh_tree(self):
        LayeringCheck.copies += 1
        root = pathlib.Path(self.work.name) / f"case-{self.copies}"
        shutil.copytree(self.clean, root, symlinks=True, copy_function=os.link)
        return Tree(root)

    def run_program(self, tree):
        run = subprocess.run([sys.executable, str(CHECK), str(tree.root)], capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def test_the_program_passes_the_tree_as_it_is_and_fails_a_fault(self):
        self.assertEqual(self.run_program(Tree(self.clean)), (0, ""))
        tree = self.fresh_tree()
        file = tree.append(tree.production_file("core"), '#include "cli/config.h"')
        status, output = self.run_program(tree)
        self.assertEqual(status, 1, output)
        self.assertRegex(output, rf"^{re.escape(file)}:\d+: includes \"cli/config.h\" \(core may not use cli\)\n$")

    def test_each_fault_fails_and_is_named(self):
        for name, plant, says in FAULTS:
            with self.subTest(name):
                tree = self.fresh_tree()
                file = plant(tree)
                faults = check.Checker(tree.root).run()
                lines = [line for line in faults if line.startswith(file + ":") and says in line]
                self.assertEqual(len(lines), 1, f"no single line on {file} saying {says!r} in: {faults}")

    def test_what_the_rules_allow_passes(self):
        for name, plant in ALLOWED:
            with self.subTest(name):
                tree = self.fresh_tree()
                plant(tree)
                self.assertEqual(check.Checker(tree.root).run(), [])


if __name__ == "__main__":
    unittest.main()
