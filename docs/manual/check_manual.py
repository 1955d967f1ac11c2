#!/usr/bin/env python3
"""Builds the user manual and checks the PDF a guitarist gets: every picture of manual.md is in
it, every section a user looks for is there, every factory preset is in the preset table, and no
control's name is broken across a line.

    check_manual.py SOURCE_ROOT WORK_FOLDER
"""
import os
import re
import subprocess
import sys
import unittest

ROOT = WORK = None
CONTROLS = ["POWER", "VOLUME", "ATTEN", "CABINET", "INPUT BOOST", "OVERSAMPLING"]


def run(cmd):
    result = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"{cmd[0]} failed: {result.stderr}")
    return result.stdout


class Manual(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        out = os.path.join(WORK, "manual")
        build = subprocess.run(["bash", os.path.join(ROOT, "docs", "manual", "build.sh"), out],
                               capture_output=True, text=True, timeout=300)
        cls.build_messages = build.stdout + build.stderr
        if build.returncode != 0:
            raise AssertionError(f"the manual did not build: {cls.build_messages}")
        cls.pdf = os.path.join(out, "BasaltPowerAmp Manual.pdf")
        cls.text = run(["pdftotext", "-layout", cls.pdf, "-"])
        with open(os.path.join(ROOT, "docs", "manual", "manual.md"), encoding="utf-8") as f:
            cls.markdown = f.read()

    def test_it_builds_without_complaints(self):
        # groff and tbl report tables that overflow or lose entries; the build prints only its path.
        self.assertEqual(self.build_messages.strip().splitlines(), [f"manual: {self.pdf}"])

    def test_every_picture_is_in_the_pdf(self):
        pictures = re.findall(r"^!\[[^\]]*\]\(([^ )]+)", self.markdown, re.M)
        self.assertGreaterEqual(len(pictures), 5)
        listing = run(["pdfimages", "-list", self.pdf]).splitlines()[2:]
        images = [line for line in listing if line.split()[2] == "image"]
        self.assertEqual(len(images), len(pictures))
        for i in range(1, len(pictures) + 1):
            self.assertTrue(f"Figure {i}." in self.text, f"no caption of figure {i}")

    def test_the_sections_a_user_looks_for(self):
        for heading in ("Quick start", "The faceplate", "The top bar", "The preset menu", "The settings strip",
                        "Factory presets", "Using it in your recording program", "Ardour", "Reaper", "Carla",
                        "Automation names", "Rendering files with basalt-render", "When something does not work"):
            with self.subTest(heading=heading):
                self.assertTrue(re.search(r"\n\s*(\d+\.)+\s*" + re.escape(heading) + r"\s*\n", self.text),
                                f"no section {heading!r}")

    def test_every_factory_preset_is_in_the_table(self):
        presets = os.path.join(ROOT, "presets", "Ver.1.0.0")
        names = [os.path.splitext(name)[0] for _, _, files in os.walk(presets) for name in files
                 if name.endswith(".vbpap")]
        self.assertGreater(len(names), 10)
        flat = re.sub(r"\s+", " ", self.text)
        for name in names:
            with self.subTest(preset=name):
                self.assertTrue(name in flat, f"{name} is not in the manual")

    def test_no_control_name_is_hyphenated(self):
        for control in CONTROLS:
            with self.subTest(control=control):
                self.assertTrue(control in self.text, f"{control} is not in the manual")
                # A name broken at the end of a line ("OVER-" then "SAMPLING"), or written with a
                # hyphen ("INPUT-BOOST").
                broken = re.search(r"\b" + control[:3] + r"[A-Z]*-\s*\n", self.text)
                self.assertIsNone(broken, broken and broken.group(0))
                if " " in control:
                    self.assertFalse(control.replace(" ", "-") in self.text, f"{control} hyphenated")
        # The package and the standalone command are named basalt-power-amp: a name, not prose.
        prose = self.markdown.replace("basalt-power-amp", "")
        self.assertIsNone(re.search(r"\b(input|over|cabinet|power|volume)-(boost|sampling|type|amp|knob)\b",
                                    prose, re.I))


def main():
    global ROOT, WORK
    ROOT, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()
