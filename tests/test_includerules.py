#!/usr/bin/python3
"""Cases for scripts/checkincludes.py: a small source tree per case, checked
the way the include_rules test checks the real one."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
SCRIPT = os.path.join(ROOT, 'scripts', 'checkincludes.py')

# platform/base holds the window-free store, frame a window-free record and a
# window; frame includes platform/base, never the other way round. qt/QtWidgets
# stands for Qt's Widgets include folder.
TREE = {
    'platform/base/store.h': '#pragma once\n',
    'platform/base/store.cpp': '#include "store.h"\n#include <string.h>\n#include <QString>\n',
    'frame/record.h': '#pragma once\n',
    'frame/record.cpp': '#include "record.h"\n#include "platform/base/store.h"\n',
    'frame/window.h': '#pragma once\n',
    'frame/window.cpp': '#include "window.h"\n#include <platform/base/store.h>\n#include <QWidget>\n',
    'qt/QtWidgets/QWidget': '',
}
BASE = ['platform/base/store.cpp', 'frame/record.cpp']
UI = ['frame/window.cpp']


def check(files):
    """Writes files ({path: text}) into a new tree and runs the checker on it:
    (exit status, output)."""
    with tempfile.TemporaryDirectory() as tree:
        for path, text in files.items():
            full = os.path.join(tree, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as f:
                f.write(text)
        lists = os.path.join(tree, 'sources.txt')
        with open(lists, 'w', encoding='utf-8') as f:
            f.write('\n'.join(['base'] + BASE + ['ui'] + UI) + '\n')
        run = subprocess.run([sys.executable, SCRIPT, tree, os.path.join(tree, 'build'), lists,
                              os.path.join(tree, 'qt', 'QtWidgets')], capture_output=True, text=True)
        return run.returncode, run.stdout


class IncludeRules(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        status, out = check(TREE)
        self.assertEqual(status, 0, out)
        self.assertIn('no cycle', out)

    def test_faults_are_found_however_the_include_is_written(self):
        cases = [
            # (what platform/base/store.cpp includes, what the checker must say)
            ('#include <frame/record.h>', 'folders include each other in a cycle: frame, platform/base'),
            ('#include "frame/record.h"', 'folders include each other in a cycle: frame, platform/base'),
            ('#include <frame/window.h>', 'a header of the window library, in the window-free library'),
            ('#include "frame/window.h"', 'a header of the window library, in the window-free library'),
            ('#include <QWidget>', 'a Qt Widgets header, in the window-free library'),
        ]
        for line, fault in cases:
            with self.subTest(line=line):
                files = dict(TREE)
                files['platform/base/store.cpp'] += line + '\n'
                status, out = check(files)
                self.assertEqual(status, 1, out)
                self.assertIn(fault, out)
                self.assertIn('platform/base/store.cpp:4', out)


if __name__ == '__main__':
    unittest.main()
