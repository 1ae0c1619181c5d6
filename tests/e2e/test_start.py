"""A start as on a desktop: under a window manager (openbox) nothing is printed on standard
error and the window comes back where it was left, at the size it had; with -d the "Debug
Log" opens beside the main window and shows what vantri logs."""

import os
import re
import shutil
import subprocess
import time
import unittest

import pyatspi

from vantri_e2e import TIMEOUT, VantriTestCase, fresh, make_settings, wait_find, wait_for, xdotool


def client_rect(window):
    """Where the window's own area is on the screen, and its size (without the frame the
    window manager puts around it)."""
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True,
                         timeout=TIMEOUT, check=True).stdout
    numbers = [int(re.search(r"%s:\s+(-?\d+)" % name, out).group(1)) for name in (
        "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(numbers)


class WindowManager:
    """openbox on the test display while a test runs."""

    def __init__(self, test):
        log = open(os.path.join(test.home, "openbox.log"), "wb")
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdout=log, stderr=log)
        log.close()
        # It has taken the display when it names itself on the root window.
        test.addCleanup(self.stop)
        wait_for("openbox to manage the display",
                 lambda: self.process.poll() is None and self.name() == "Openbox")

    @staticmethod
    def name():
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True, timeout=TIMEOUT).stdout
        found = re.search(r"window id # (0x[0-9a-f]+)", check)
        if not found:
            return None
        out = subprocess.run(["xprop", "-id", found.group(1), "_NET_WM_NAME"],
                             capture_output=True, text=True, timeout=TIMEOUT).stdout
        found = re.search(r'"(.*)"', out)
        return found.group(1) if found else None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class Start(VantriTestCase):

    def test_under_a_window_manager_a_start_is_quiet_and_the_window_comes_back(self):
        if shutil.which("openbox") is None:
            self.skipTest("openbox is not installed (Debian package openbox)")
        WindowManager(self)
        settings = os.path.join(self.home, "desk.db")
        make_settings(settings, xpos=200, ypos=150, width=800, height=600)

        places = []
        for run in range(3):
            vantri = self.start_vantri("-x", settings)
            window = vantri.main_window()
            wait_for("the window managed", lambda: client_rect(window)[1] > 0)
            if run == 0:
                # The user moves it: later starts put it there.
                xdotool("windowmove", "--sync", window, "120", "90")
                time.sleep(0.5)
            places.append(client_rect(window))
            # Nothing from the toolkit at the start nor after a move (the frame's size
            # arriving late once squeezed every control and put the window elsewhere).
            self.assertNotIn("Gtk-", vantri.stderr())
            self.assertEqual(0, vantri.close())
        # Where it was closed, at its size, start after start (no drift by the frame's width).
        self.assertEqual(places[0], places[1], places)
        self.assertEqual(places[1], places[2], places)
        self.assertEqual((800, 600), places[0][2:], places)

    def test_the_debug_log_opens_beside_the_main_window_and_shows_what_is_logged(self):
        settings = os.path.join(self.home, "debug.db")
        make_settings(settings, xpos=0, ypos=0, width=800, height=600,
                      winport=os.path.join(self.home, "no-such-port"))
        # Without -x the start asks for a GPIB board, and says so in a debugging line.
        vantri = self.start_vantri("-d", settings)
        log = wait_for("the Debug Log", lambda: vantri.window("Debug Log"))
        text = wait_find(log, "text")
        wait_for("the GPIB probe's line in the log",
                 lambda: "GPIB probe: " in fresh(text).queryText().getText(0, -1))
        main = vantri.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = fresh(log).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(box.width, 200)
        # Beside it, not over it.
        self.assertGreaterEqual(box.x, main.x + main.width, (box, main))
        self.assertEqual(box.y, main.y)
        # A message of the window is logged there too.
        vantri.menu("File", "Open COM")
        wait_for("the failed open in the log",
                 lambda: "Cannot open" in fresh(text).queryText().getText(0, -1))
        self.assertEqual(0, vantri.close())


if __name__ == "__main__":
    unittest.main()
