"""End-to-end: a person clicks the frequency control of freq-demo and types a frequency;
the demo prints every change notification, which must match what was entered."""
import os
import queue
import subprocess
import sys
import threading

import xdo

TITLE = "Frequency Control Demo"
# Where freq-demo places its control inside the window.
CTRL_X, CTRL_Y, CTRL_W, CTRL_H = 10, 10, 320, 50


class Lines:
    """Collects the program's output lines as they come."""

    def __init__(self, stream):
        self.q = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.q.put(line.rstrip("\n"))
        self.q.put(None)

    def next(self, timeout=15.0):
        try:
            line = self.q.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no output within {timeout} s") from None
        if line is None:
            raise AssertionError("the program ended")
        return line


def expect(lines, value, what):
    got = lines.next()
    if got != str(value):
        raise AssertionError(f"{what}: expected {value}, the program printed {got!r}")
    print(f"ok: {what}: {got}")


def main():
    build = os.environ.get("ZORV_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    demo = os.path.join(build, "bin", "freq-demo")
    proc = subprocess.Popen([demo, "8", "7074000"], stdout=subprocess.PIPE, text=True)
    try:
        lines = Lines(proc.stdout)
        wid = xdo.find_window(TITLE)
        xdo.focus(wid)

        # The middle of an 8-digit row is the units digit (1 kHz); its upper half steps up.
        xdo.click(wid, CTRL_X + CTRL_W // 2, CTRL_Y + CTRL_H // 4)
        expect(lines, 7075000, "click on the upper half of the units digit")

        # Typing is silent until Enter, which reports once.
        xdo.type_text("14070")
        xdo.key("Return")
        expect(lines, 14070000, "typed 14070 and Enter")

        # Escape drops an entry without a report; the next step starts from the kept value.
        xdo.type_text("5")
        xdo.key("Escape")
        xdo.key("Page_Up")
        expect(lines, 14070001, "typed 5, Escape, then Page Up")
        xdo.key("shift+Up")
        expect(lines, 14170001, "Shift+Up")
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)
