"""A person polls a simulated instrument's reading on a timer and watches it in the chart:
the chart's accessible description counts one point per answer, and the exported CSV holds
the readings the instrument gave, in order."""

import math
import os
import re
import time
import unittest

import pyatspi

from vantri_e2e import (DASH, VERSION, VantriTestCase, click, fresh, make_settings, wait_find,
                        wait_for, xdotool)


def reading(k):
    """The instrument's k-th MEAS? answer, as it writes it (%+.6E) and read back."""
    return float("%+.6E" % (5.0 + 0.5 * math.sin(0.7 * k) + 1e-3 * k))


def showing(node):
    return fresh(node).getState().contains(pyatspi.STATE_SHOWING)


def chart_points(chart):
    """(points, last value) of series 1 from the chart's description; (0, None) for none."""
    found = re.match(r"Series 1: (\d+) points?, last (\S+?)(;|$)", fresh(chart).description or "")
    if not found:
        return 0, None
    return int(found.group(1)), float(found.group(2))


class PollAndChart(VantriTestCase):

    def test_poll_meas_fills_the_chart_and_the_export_holds_the_readings(self):
        instrument = self.start_instrument()
        settings = os.path.join(self.home, "bench.db")
        make_settings(settings, winport=instrument.link, baudrate=115200, connect=1, eos=2,
                      macro1="MEAS?", chart=1, **{"macro1.every": 200})
        vantri = self.start_vantri("-x", settings)
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        chart = wait_find(vantri.frame, "chart", "Chart")
        self.assertEqual(chart.description, "No points")
        # The status bar: the panel named Status that tells what its fields say.
        status = wait_find(vantri.frame, "panel", "Status",
                           where=lambda n: "Connected" in (n.description or ""))

        # Ctrl+1 starts polling; the status bar says so.
        vantri.focus_console()
        vantri.keys("ctrl+1")
        wait_for("the status bar to say what is polled",
                 lambda: "Polling MEAS? every 200 ms" in (fresh(status).description or ""))
        # The points grow while it polls.
        wait_for("a first point", lambda: chart_points(chart)[0] >= 1)
        first = chart_points(chart)[0]
        time.sleep(3)
        self.assertGreater(chart_points(chart)[0], first + 5)

        # Macros > Stop polling: the last answer comes, then nothing more is sent.
        vantri.menu("Macros", "Stop polling")
        wait_for("the status bar to stop saying it polls",
                 lambda: "Polling" not in (fresh(status).description or ""))
        polls = instrument.received().count(b"MEAS?\r\n")
        self.assertEqual(instrument.received(), b"MEAS?\r\n" * polls)
        wait_for("a point for every answer", lambda: chart_points(chart)[0] == polls)
        time.sleep(1)
        self.assertEqual(instrument.received().count(b"MEAS?\r\n"), polls, "polled after the stop")
        points, last = chart_points(chart)
        self.assertEqual(points, polls)
        self.assertEqual(last, reading(polls - 1))

        # File > Export chart data...: a row per answer, each the instrument's reading.
        export = os.path.join(self.home, "readings.csv")
        vantri.menu("File", "Export chart data...")
        vantri.file_dialog("Export chart data", export)
        wait_for("the export file", lambda: os.path.exists(export))
        with open(export, newline="") as f:
            rows = f.read().split("\r\n")
        self.assertEqual(rows[0], "time,Series 1")
        self.assertEqual(rows[-1], "")
        rows = rows[1:-1]
        self.assertEqual(len(rows), polls)
        times = []
        for k, row in enumerate(rows):
            stamp, value = row.split(",")
            self.assertRegex(stamp, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$")
            times.append(stamp)
            self.assertEqual(float(value), reading(k), "row %d" % k)
        self.assertEqual(times, sorted(times))
        self.assertEqual(vantri.close(), 0)

    def test_only_the_polls_answers_are_charted_unless_every_answer_is(self):
        instrument = self.start_instrument()
        settings = os.path.join(self.home, "bench.db")
        make_settings(settings, winport=instrument.link, baudrate=115200, connect=1, eos=2,
                      macro1="MEAS?", chart=1, **{"macro1.every": 200})
        vantri = self.start_vantri("-x", settings)
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        chart = wait_find(vantri.frame, "chart", "Chart")

        # *IDN? ("vantri,Simulated Instrument,0,1.0"), then MEAS? polled: only the readings
        # are points, in series 1 alone.
        vantri.type_line("*IDN?")
        vantri.wait_output("Simulated Instrument,0,1.0")
        vantri.focus_console()
        vantri.keys("ctrl+1")
        wait_for("three readings", lambda: chart_points(chart)[0] >= 3)
        vantri.menu("Macros", "Stop polling")
        time.sleep(1)  # the last answer comes
        polls = instrument.received().count(b"MEAS?\r\n")
        wait_for("a point for every reading", lambda: chart_points(chart)[0] == polls)
        self.assertNotIn("Series 2", fresh(chart).description)
        self.assertEqual(chart_points(chart)[1], reading(polls - 1))

        # View > Chart > Chart every answer: the identification's numbers are charted too.
        vantri.submenu("View", "Chart", "Chart every answer")
        vantri.type_line("*IDN?")
        wait_for("the identification's numbers",
                 lambda: "Series 2: 1 point, last 1" in (fresh(chart).description or ""))
        self.assertEqual(chart_points(chart), (polls + 1, 0.0))
        self.assertEqual(vantri.close(), 0)


if __name__ == "__main__":
    unittest.main()
