"""The window at 800 x 600, as a newcomer's first look has it: the GPIB page shows its
instrument row as soon as an adapter is chosen, and the chart takes a share of the window's
width instead of widening it."""

import os
import re
import subprocess
import unittest

import pyatspi

from vantri_e2e import (TIMEOUT, VantriTestCase, child, choose, click, fresh, make_settings,
                        press, wait_find, wait_for)


def extents(node):
    return fresh(node).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def on_screen(node):
    """True when the node is showing and has an area of its own."""
    box = extents(node)
    return (fresh(node).getState().contains(pyatspi.STATE_SHOWING)
            and box.width > 0 and box.height > 0)


def window_size(window):
    """The X window's width and height, as the display has it."""
    out = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True,
                         text=True, timeout=TIMEOUT, check=True).stdout
    found = re.search(r"Geometry: (\d+)x(\d+)", out)
    return int(found.group(1)), int(found.group(2))


def minimum_size(window):
    """The least size the program asks of the window manager (WM_NORMAL_HINTS)."""
    out = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True,
                         text=True, timeout=TIMEOUT, check=True).stdout
    found = re.search(r"minimum size: (\d+) by (\d+)", out)
    return (int(found.group(1)), int(found.group(2))) if found else (0, 0)


class Layout(VantriTestCase):

    def small_window(self, **columns):
        settings = os.path.join(self.home, "small.db")
        make_settings(settings, xpos=0, ypos=0, width=800, height=600, **columns)
        vantri = self.start_vantri("-x", settings)
        window = vantri.main_window()
        wait_for("800 x 600", lambda: window_size(window) == (800, 600))
        return vantri, window

    def test_the_gpib_page_shows_its_instrument_row_once_the_adapter_is_chosen(self):
        vantri, window = self.small_window()
        # No GPIB library (-x): the notebook has no GPIB page yet.
        tabs = wait_find(vantri.frame, "page tab list",
                         where=lambda n: child(n, "page tab", "Serial") is not None)
        self.assertIsNone(child(tabs, "page tab", "GPIB"))

        vantri.menu("Options", "Preference")
        dialog = vantri.dialog("Settings Dialog")
        click(wait_find(dialog, "page tab", "GPIB Settings"))
        choose(wait_find(dialog, "combo box", "GPIB library"), "Adapter (++ commands)")
        press(wait_find(dialog, "push button", "OK"))
        vantri.wait_closed("Settings Dialog")

        # The GPIB page, without a restart: its instrument row is on the screen whole.
        wait_for("the GPIB page", lambda: child(fresh(tabs), "page tab", "GPIB"))
        tabs.querySelection().selectChild(1)
        for name in ("Device Clear", "Find instruments", "Serial poll", "Go To Local"):
            button = wait_find(vantri.frame, "push button", name)
            wait_for("%r on the screen" % name, lambda: on_screen(button))
            box = extents(button)
            frame = extents(vantri.frame)
            self.assertLessEqual(box.y + box.height, frame.y + frame.height, name)
        # The window kept its size, and the output view a usable height.
        self.assertEqual(800, window_size(window)[0])
        self.assertGreaterEqual(extents(vantri.output).height, 40)

        # Back on the serial page the notebook is as low as that page needs again.
        gpib_top = extents(wait_find(vantri.frame, "push button", "Device Clear")).y
        output_with_gpib = extents(vantri.output).height
        tabs.querySelection().selectChild(0)
        wait_for("the output view taller again",
                 lambda: extents(vantri.output).height > output_with_gpib)
        self.assertGreater(gpib_top, 0)
        self.assertEqual(0, vantri.close())

    def test_the_chart_takes_a_share_of_the_width_and_gives_it_back(self):
        vantri, window = self.small_window()
        least = minimum_size(window)
        self.assertLessEqual(least[0], 800)
        output_width = extents(vantri.output).width

        vantri.submenu("View", "Chart", "Show Chart")
        chart = wait_find(vantri.frame, "chart", "Chart")
        wait_for("the chart on the screen", lambda: on_screen(chart))
        wait_for("the output view narrower", lambda: extents(vantri.output).width < output_width)
        # The window stays as wide as it was; the chart has a fair share of it, the output
        # view keeps the larger one.
        self.assertEqual((800, 600), window_size(window))
        self.assertEqual(least, minimum_size(window))
        chart_width = extents(chart).width
        self.assertGreaterEqual(chart_width, 200)
        self.assertGreater(extents(vantri.output).width, chart_width)
        # The chart's own controls are on the screen too (they wrap in a narrow pane).
        self.assertTrue(on_screen(wait_find(vantri.frame, "push button", "Clear chart")))

        vantri.submenu("View", "Chart", "Show Chart")
        wait_for("the output view as wide as before",
                 lambda: extents(vantri.output).width >= output_width)
        self.assertEqual(least, minimum_size(window))
        self.assertEqual((800, 600), window_size(window))
        self.assertEqual(0, vantri.close())

    def test_a_hidden_tabs_chart_does_not_widen_the_window(self):
        vantri, window = self.small_window(**{"tab2.chart": 1, "tab2.winport": "/dev/null"})
        least = minimum_size(window)
        self.assertLessEqual(least[0], 800)
        strip = wait_find(vantri.frame, "page tab list",
                          where=lambda n: child(n, "page tab", "Serial") is None)
        self.assertEqual((800, 600), window_size(window))
        # Shown, the second tab's chart fits in the same window.
        strip.querySelection().selectChild(1)
        chart = wait_find(vantri.frame, "chart", "Chart", where=on_screen)
        self.assertGreaterEqual(extents(chart).width, 200)
        self.assertEqual((800, 600), window_size(window))
        self.assertLessEqual(minimum_size(window)[0], 800)
        self.assertEqual(0, vantri.close())


if __name__ == "__main__":
    unittest.main()
