# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: a person clicks the frequency control of freq-demo and types a frequency;
the demo prints every change notification, which must match what was entered."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import BIN, Program, run_tests  # noqa: E402

TITLE = "Frequency Control Demo"
# Where freq-demo places its control inside the window.
CTRL_X, CTRL_Y, CTRL_W, CTRL_H = 10, 10, 320, 50


class FreqDemoTest(unittest.TestCase):
    def setUp(self):
        self.demo = Program([os.path.join(BIN, "freq-demo"), "8", "7074000"])
        self.addCleanup(self.demo.stop)

    def expect(self, value, what):
        self.assertEqual(self.demo.next_line(), str(value), what)

    def test_clicks_typing_and_keys_report_each_change(self):
        wid = xdo.find_window(TITLE)
        xdo.focus(wid)

        # The middle of an 8-digit row is the units digit (1 kHz); its upper half steps up.
        xdo.click(wid, CTRL_X + CTRL_W // 2, CTRL_Y + CTRL_H // 4)
        self.expect(7075000, "click on the upper half of the units digit")

        # Typing is silent until Enter, which reports once.
        xdo.type_text("14070")
        xdo.key("Return")
        self.expect(14070000, "typed 14070 and Enter")

        # Escape drops an entry without a report; the next step starts from the kept value.
        xdo.type_text("5")
        xdo.key("Escape")
        xdo.key("Page_Up")
        self.expect(14070001, "typed 5, Escape, then Page Up")
        xdo.key("shift+Up")
        self.expect(14170001, "Shift+Up")


if __name__ == "__main__":
    run_tests()
