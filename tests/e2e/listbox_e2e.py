# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Drives the list box of the program's own port window (listbox_demo) as a person would and
checks what its callback saw."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import BIN, PORT_ARROW, PORTS_TITLE, Program, run_tests  # noqa: E402

ITEMS = 5  # COM1, COM10, com2, COM3, NONE


class ListBoxDemoTest(unittest.TestCase):
    def setUp(self):
        self.demo = Program([os.path.join(BIN, "listbox_demo")], stderr=subprocess.PIPE)
        self.addCleanup(self.demo.stop)
        self.wid = xdo.find_window(PORTS_TITLE)
        self.baseline = xdo.visible_windows()

    def expect(self, wanted):
        self.assertEqual(self.demo.next_line(10), wanted, f"callback lines so far: {self.demo.all_lines()}")

    def wait_open(self):
        popup = xdo.wait_for(lambda: next(iter(xdo.visible_windows() - self.baseline), None), 10,
                             "the list to open")
        # A click that reaches the list before it has drawn once finds no line under it.
        xdo.wait_drawn(popup)
        return popup

    def wait_closed(self, popup):
        xdo.wait_for(lambda: popup not in xdo.visible_windows(), 10, "the list to close")

    @staticmethod
    def row_y(popup, line):
        # Rows fill the list between its 2-pixel frame lines; the list starts at line 1 here.
        _, h = xdo.size(popup)
        fh = (h - 4) // ITEMS
        return 2 + (line - 1) * fh + fh // 2

    def open_by_arrow(self):
        xdo.click(self.wid, *PORT_ARROW)
        return self.wait_open()

    def open_by_down(self):
        xdo.focus(self.wid)
        xdo.key("Down")
        return self.wait_open()

    def test_picks_by_mouse_keys_and_type_ahead(self):
        # Mouse: open with the arrow, pick the third line.
        popup = self.open_by_arrow()
        xdo.click(popup, 20, self.row_y(popup, 3))
        self.expect("value=com2 index=2")
        self.wait_closed(popup)

        # Keyboard: Down opens, Down selects the first line, Enter takes it.
        popup = self.open_by_down()
        xdo.key("Down")
        xdo.key("Return")
        self.expect("value=COM1 index=0")
        self.wait_closed(popup)

        # Picking the current item again still calls back.
        popup = self.open_by_arrow()
        xdo.click(popup, 20, self.row_y(popup, 1))
        self.expect("value=COM1 index=0")
        self.wait_closed(popup)

        # Type-ahead, case-insensitive.
        popup = self.open_by_down()
        xdo.type_text("n")
        xdo.key("Return")
        self.expect("value=NONE index=4")
        self.wait_closed(popup)

        popup = self.open_by_down()
        xdo.type_text("com1")
        xdo.type_text("0")
        xdo.key("Return")
        self.expect("value=COM10 index=1")
        self.wait_closed(popup)

        # The line taken with Enter stays selected; Down moves on from it.
        popup = self.open_by_down()
        xdo.key("Down")
        xdo.key("Return")
        self.expect("value=com2 index=2")
        self.wait_closed(popup)

        # Escape on the closed list box closes the window; the program ends cleanly.
        xdo.focus(self.wid)
        xdo.key("Escape")
        try:
            code = self.demo.wait(10)
        except subprocess.TimeoutExpired:
            self.fail("the demo did not end after its window was closed")
        self.assertEqual(self.demo.untaken(), [], "no callback lines beyond the six picks")
        self.assertEqual(code, 0, self.demo.proc.stderr.read())


if __name__ == "__main__":
    run_tests()
