"""Drives the list box demo as a person would and checks what its callback saw."""

import os
import queue
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdo  # noqa: E402

TITLE = "List Box Demo"
ARROW = (330, 18)  # middle of the arrow button, window-relative
ITEMS = 5          # COM1, COM10, com2, COM3, NONE


class Demo:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))

    def expect(self, wanted, timeout=10):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no callback line within {timeout} s; wanted '{wanted}', saw {self.seen}")
        self.seen.append(line)
        if line != wanted:
            raise AssertionError(f"callback printed '{line}', wanted '{wanted}'")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def main():
    demo = Demo(os.path.join(os.environ["ZORV_BUILD"], "bin", "listbox_demo"))
    try:
        wid = xdo.find_window(TITLE)
        baseline = xdo.visible_windows()

        def wait_open():
            popup = xdo.wait_for(lambda: next(iter(xdo.visible_windows() - baseline), None), 10, "the list to open")
            # A click that reaches the list before it has drawn once finds no line under it.
            xdo.wait_drawn(popup)
            return popup

        def wait_closed(popup):
            xdo.wait_for(lambda: popup not in xdo.visible_windows(), 10, "the list to close")

        def row_y(popup, line):
            # Rows fill the list between its 2-pixel frame lines; the list starts at line 1 here.
            _, h = xdo.size(popup)
            fh = (h - 4) // ITEMS
            return 2 + (line - 1) * fh + fh // 2

        def open_by_arrow():
            xdo.click(wid, *ARROW)
            return wait_open()

        def open_by_down():
            xdo.focus(wid)
            xdo.key("Down")
            return wait_open()

        # Mouse: open with the arrow, pick the third line.
        popup = open_by_arrow()
        xdo.click(popup, 20, row_y(popup, 3))
        demo.expect("value=com2 index=2")
        wait_closed(popup)

        # Keyboard: Down opens, Down selects the first line, Enter takes it.
        popup = open_by_down()
        xdo.key("Down")
        xdo.key("Return")
        demo.expect("value=COM1 index=0")
        wait_closed(popup)

        # Picking the current item again still calls back.
        popup = open_by_arrow()
        xdo.click(popup, 20, row_y(popup, 1))
        demo.expect("value=COM1 index=0")
        wait_closed(popup)

        # Type-ahead, case-insensitive.
        popup = open_by_down()
        xdo.type_text("n")
        xdo.key("Return")
        demo.expect("value=NONE index=4")
        wait_closed(popup)

        popup = open_by_down()
        xdo.type_text("com1")
        xdo.type_text("0")
        xdo.key("Return")
        demo.expect("value=COM10 index=1")
        wait_closed(popup)

        # The line taken with Enter stays selected; Down moves on from it.
        popup = open_by_down()
        xdo.key("Down")
        xdo.key("Return")
        demo.expect("value=com2 index=2")
        wait_closed(popup)

        # Escape on the closed list box closes the window; the program ends cleanly.
        xdo.focus(wid)
        xdo.key("Escape")
        try:
            code = demo.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise AssertionError("the demo did not end after its window was closed")
        rest = demo.proc.stdout.read() if demo.proc.stdout else ""
        while not demo.lines.empty():
            demo.seen.append(demo.lines.get())
        if rest.strip() or len(demo.seen) != 6:
            raise AssertionError(f"unexpected extra callback lines: {demo.seen} {rest!r}")
        if code != 0:
            raise AssertionError(f"the demo exited with {code}: {demo.proc.stderr.read()}")
        print("listbox e2e: all picks seen:", demo.seen)
        return 0
    except Exception:
        demo.stop()
        err = demo.proc.stderr.read() if demo.proc.stderr else ""
        if err:
            print("demo stderr:\n" + err, file=sys.stderr)
        raise
    finally:
        demo.stop()


if __name__ == "__main__":
    sys.exit(main())
