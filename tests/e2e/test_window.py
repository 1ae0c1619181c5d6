"""The window a newcomer sees: panes that stay usable however the window is sized, a start
that prints nothing, and a port in use that names the program holding it."""

import os
import unittest

import pyatspi

from vantri_e2e import (DASH, VERSION, VantriTestCase, click, fresh, make_settings, wait_find,
                        wait_for, xdotool)


def height(node):
    return fresh(node).queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height


class Window(VantriTestCase):

    def test_panes_stay_usable_through_the_smallest_window_and_back(self):
        vantri = self.start_vantri("-x", "lab.db")
        # The output view has the larger share: about three quarters.
        wait_for("the first layout", lambda: height(vantri.console) > 0)
        # A normal start prints nothing on the error output (no debugging lines).
        self.assertEqual("", vantri.stderr())
        first_output, first_console = height(vantri.output), height(vantri.console)
        self.assertGreater(first_output, 2 * first_console)

        window = vantri.main_window()
        # As small as the window goes (its minimum is 600 x 300, or what its contents need).
        xdotool("windowsize", "--sync", window, "600", "300")
        wait_for("the window at its smallest", lambda: height(vantri.output) < first_output)
        # Both panes keep a usable height once the layout has settled.
        wait_for("a usable output view and input line",
                 lambda: height(vantri.output) >= 40 and height(vantri.console) >= 40)
        small_console = height(vantri.console)

        xdotool("windowsize", "--sync", window, "1000", "900")
        wait_for("the window grown", lambda: height(vantri.output) > first_output)
        # The output view takes the growth; the input line keeps a usable height.
        self.assertGreaterEqual(height(vantri.console), small_console)
        self.assertGreater(height(vantri.output), 3 * height(vantri.console))

        # No toolkit complaint about sizes: every part got at least its least size.
        self.assertNotIn("allocat", vantri.stderr())
        self.assertEqual(0, vantri.close())

    def test_a_port_in_use_names_the_program_that_holds_it(self):
        instrument = self.start_instrument()
        first = os.path.join(self.home, "first.db")
        make_settings(first, winport=instrument.link, connect=1)
        holder = self.start_vantri("-x", first)
        holder.wait_title("vantri %s %s %s 19200 8N1" % (VERSION, DASH, instrument.link))

        second = os.path.join(self.home, "second.db")
        make_settings(second, winport=instrument.link)
        vantri = self.start_vantri("-x", second)
        click(vantri.tool("Connect"))
        # The instrument keeps its side of the pseudo-terminal open too: both are named.
        start = "Cannot open %s: Port in use by " % instrument.link
        label = wait_find(vantri.frame, "label", where=lambda n: n.name.startswith(start))
        holders = label.name[len(start):].split(" and ")
        self.assertIn("vantri (pid %d)" % holder.process.pid, holders)
        self.assertIn("vantri-instrument (pid %d)" % instrument.process.pid, holders)
        vantri.wait_title("vantri %s %s not connected" % (VERSION, DASH))
        self.assertEqual(0, vantri.close())
        self.assertEqual(0, holder.close())


if __name__ == "__main__":
    unittest.main()
