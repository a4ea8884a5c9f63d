#!/usr/bin/env python3
"""The resource compiler refuses bad descriptions with a message and writes nothing."""
import os
import subprocess
import sys
import tempfile
import unittest

COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../cmake/yvrc.py")


def run(text, files=None):
    with tempfile.TemporaryDirectory() as d:
        for name, data in (files or {}).items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        src = os.path.join(d, "r.yvres")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(d, "r.cpp")
        p = subprocess.run([sys.executable, COMPILER, src, out], capture_output=True, text=True)
        return p.returncode, p.stderr, os.path.exists(out)


class Refusals(unittest.TestCase):
    CASES = [
        ("unknown statement", "WIDGET 1\n", "unknown statement"),
        ("unterminated string table", "STRINGTABLE\n 1 \"a\"\n", "end of file"),
        ("string without quotes", "STRINGTABLE\n 1 hello\nEND\n", "quoted text"),
        ("bad escape", "STRINGTABLE\n 1 \"a\\q\"\nEND\n", "unknown escape"),
        ("undefined id", "STRINGTABLE\n IDS_NONE \"a\"\nEND\n", "expected a number"),
        ("duplicate", "STRINGTABLE\n 1 \"a\"\n 1 \"b\"\nEND\n", "defined twice"),
        ("missing icon file", "ICON 1 \"nope.ico\"\n", "cannot read"),
        ("icon that is no ICO", "ICON 1 \"x.bin\"\n", "not an ICO"),
        ("bitmap that is no image", "BITMAP 1 \"x.bin\"\n", "PNG or BMP"),
        ("toolbar button 0", "TOOLBAR 1 16 16\n BUTTON 0\nEND\n", "id other than 0"),
        ("toolbar size", "TOOLBAR 1 0 16\nEND\n", "button size"),
        ("dialog coordinate", "DIALOG D 0 0 40000 10\nEND\n", "dialog coordinate"),
        ("unknown directive", "#pragma once\n#warning x\n", "unknown directive"),
    ]

    def test_refusals(self):
        for label, text, message in self.CASES:
            with self.subTest(label):
                rc, err, written = run(text, {"x.bin": b"\1\2\3\4\5\6\7\x08"})
                self.assertEqual(rc, 1)
                self.assertIn(message, err)
                self.assertFalse(written)

    def test_same_id_in_two_languages_is_fine(self):
        rc, err, written = run("LANGUAGE 1031\nSTRINGTABLE\n 1 \"a\"\nEND\nLANGUAGE 1033\nSTRINGTABLE\n 1 \"b\"\nEND\n")
        self.assertEqual(rc, 0, err)
        self.assertTrue(written)


if __name__ == "__main__":
    unittest.main()
