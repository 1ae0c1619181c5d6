"""Takes the README's pictures of the main window from the real program under Xvfb:
tests/e2e/run_e2e.sh build make_screenshots (they land in docs/). Not a test."""

import os
import time
import unittest

import gi
import pyatspi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

from vantri_e2e import (GPIB_SIM_DIR, HERE, VantriTestCase, click, make_settings, wait_find,
                        wait_for, xdotool)

DOCS = os.path.normpath(os.path.join(HERE, "..", "..", "docs"))
IDN = "vantri,Simulated Instrument,0,1.0"


def snap(vantri, name, size=(900, 640)):
    """Sizes the main window and saves what the display shows of it as docs/NAME."""
    window = vantri.main_window()
    xdotool("windowmove", "--sync", window, "0", "0")
    xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
    time.sleep(1.0)  # the window's own redraw after the resize
    root = Gdk.get_default_root_window()
    picture = Gdk.pixbuf_get_from_window(root, 0, 0, size[0], size[1])
    picture.savev(os.path.join(DOCS, name), "png", [], [])


def snap_window(node, name):
    """Saves what the display shows of a window of the program (its accessible node) as
    docs/NAME."""
    time.sleep(1.0)
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    root = Gdk.get_default_root_window()
    picture = Gdk.pixbuf_get_from_window(root, box.x, box.y, box.width, box.height)
    picture.savev(os.path.join(DOCS, name), "png", [], [])


class Screenshots(VantriTestCase):

    def session(self, *lines, **columns):
        instrument = self.start_instrument()
        settings = os.path.join(self.home, "bench.db")
        make_settings(settings, winport=instrument.link, connect=1, eos=0, width=900,
                      height=640, **columns)
        vantri = self.start_vantri("-x", settings)
        vantri.wait_title("vantri 0.5.8 \u2014 %s 19200 8N1" % instrument.link)
        for line in lines:
            vantri.type_line(line)
            time.sleep(0.4)
        return vantri

    def test_main_window(self):
        vantri = self.session("*IDN?", "MEAS?", "MEAS?", "hello")
        vantri.wait_output("hello")
        snap(vantri, "screenshot.png")
        snap(vantri, "screenshot-demo.png")
        self.assertEqual(0, vantri.close())

    def test_hex_without_labels(self):
        vantri = self.session("*IDN?", "MEAS?", tbtext=0, viewas=1)
        time.sleep(0.5)
        snap(vantri, "screenshot-hex-nolabels.png")
        self.assertEqual(0, vantri.close())

    def test_comforts(self):
        vantri = self.session()
        vantri.menu("View", "Timestamps")
        for line in ("*IDN?", "MEAS:VOLT?", "MEAS:VOLT?", "MEAS:VOLT?", "SYST:ERR?",
                     "MEAS:VOLT?"):
            vantri.type_line(line)
            time.sleep(0.6)
        vantri.wait_output("SYST:ERR?")
        vantri.keys("ctrl+f")
        xdotool("type", "ERR")
        xdotool("key", "Return")
        time.sleep(1.0)
        snap(vantri, "screenshot-comforts.png")
        self.assertEqual(0, vantri.close())

    def test_chart(self):
        vantri = self.session(**{"macro1": "MEAS?", "macro1.every": 200, "chart": 1})
        vantri.focus_console()
        vantri.keys("ctrl+1")
        time.sleep(12)
        snap(vantri, "screenshot-chart.png", size=(1100, 640))
        self.assertEqual(0, vantri.close())

    def test_gpib(self):
        settings = os.path.join(self.home, "gpib.db")
        make_settings(settings, width=900, height=640)
        vantri = self.start_vantri(settings, env={"LD_LIBRARY_PATH": GPIB_SIM_DIR})
        click(wait_find(vantri.frame, "page tab", "GPIB"))
        click(vantri.tool("Connect"))
        vantri.wait_title("vantri 0.5.8 \u2014 GPIB 0, address 1")
        vantri.type_line("*IDN?")
        vantri.wait_output("SIMULATED")
        vantri.type_line("MEAS?")
        time.sleep(1.0)
        snap(vantri, "screenshot-gpib.png")
        self.assertEqual(0, vantri.close())

    def test_settings_pages(self):
        settings = os.path.join(self.home, "pages.db")
        make_settings(settings, winport="/dev/ttyUSB0", baudrate=115200, macro1="*IDN?",
                      macro2="MEAS?", **{"macro2.every": 500})
        vantri = self.start_vantri("-x", settings)
        vantri.menu("Options", "Preference")
        dialog = vantri.dialog("Settings Dialog")
        for page, name in (("RS232 Settings", "settings-rs232.png"),
                           ("GPIB Settings", "settings-gpib.png"),
                           ("Logging", "settings-logging.png"),
                           ("Colors", "settings-colors.png"),
                           ("Macros", "settings-macros.png")):
            click(wait_find(dialog, "page tab", page))
            time.sleep(0.5)
            snap_window(dialog, name)
        click(wait_find(dialog, "push button", "Cancel"))
        vantri.wait_closed("Settings Dialog")
        self.assertEqual(0, vantri.close())

    def test_tabs(self):
        instrument = self.start_instrument()
        settings = os.path.join(self.home, "tabs.db")
        make_settings(settings, winport=instrument.link, connect=1, eos=0, width=900,
                      height=640, **{"tab2.connpage": 1, "tab2.adr1": 1, "tab2.connect": 1})
        vantri = self.start_vantri(settings, env={"LD_LIBRARY_PATH": GPIB_SIM_DIR})
        vantri.wait_title("vantri 0.5.8 \u2014 %s 19200 8N1" % instrument.link)
        # The meter in the second tab, then the instrument in the first.
        vantri.keys("alt+2")
        vantri.wait_title("vantri 0.5.8 \u2014 GPIB 0, address 1")
        for line in ("*IDN?", "MEAS?"):
            vantri.console = wait_find(vantri.frame, "text", "Input", where=lambda n: n.getState(
                ).contains(pyatspi.STATE_SHOWING) and n.getState().contains(pyatspi.STATE_EDITABLE))
            vantri.type_line(line)
            time.sleep(0.6)
        vantri.keys("alt+1")
        vantri.wait_title("vantri 0.5.8 \u2014 %s 19200 8N1" % instrument.link)
        vantri.console = wait_find(vantri.frame, "text", "Input", where=lambda n: n.getState(
            ).contains(pyatspi.STATE_SHOWING) and n.getState().contains(pyatspi.STATE_EDITABLE))
        for line in ("*IDN?", "MEAS?", "MEAS?"):
            vantri.type_line(line)
            time.sleep(0.4)
        snap(vantri, "screenshot-tabs.png")
        self.assertEqual(0, vantri.close())


if __name__ == "__main__":
    unittest.main()
