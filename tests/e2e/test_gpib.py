"""A person talks to a GPIB instrument through the simulated GPIB library: picks its
address in the settings dialog, connects on the GPIB page, asks and reads the answer."""

import os
import sqlite3
import time
import unittest

import pyatspi

from vantri_e2e import GPIB_SIM_DIR, VantriTestCase, child, click, find, press, wait_find, wait_for


class GpibSession(VantriTestCase):

    def test_query_and_answer_at_the_address_set_in_the_dialog(self):
        library_path = GPIB_SIM_DIR + ":" + os.environ.get("LD_LIBRARY_PATH", "")
        vantri = self.start_vantri(os.path.join(self.home, "bench.db"), env={
            "LD_LIBRARY_PATH": library_path.rstrip(":"), "GPIB_SIM_ADDRESSES": "7"})

        # The settings dialog's GPIB page: chosen in the page bar, the address typed in.
        vantri.menu("Options", "Preference")
        dialog = vantri.dialog("Settings Dialog")
        click(wait_find(dialog, "page tab", "GPIB Settings"))
        address = wait_for("the address field", lambda: find(
            dialog, "spin button", where=lambda n: n.getState().contains(
                pyatspi.STATE_SHOWING)))
        address.queryValue().currentValue = 7
        wait_for("the address 7", lambda: address.queryValue().currentValue == 7)
        press(wait_find(dialog, "push button", "OK"))
        vantri.wait_closed("Settings Dialog")

        # The GPIB page of the notebook, then connect.
        tabs = wait_find(vantri.frame, "page tab list",
                         where=lambda n: child(n, "page tab", "GPIB") is not None)
        tabs.querySelection().selectChild(1)
        read = wait_find(vantri.frame, "push button", "Read")
        vantri.menu("File", "Open COM")
        wait_for("the Read button enabled", lambda: read.getState().contains(
            pyatspi.STATE_SENSITIVE))

        vantri.type_line("*IDN?")
        press(read)
        vantri.wait_output("VANTRI,GPIB SIMULATED METER,7,1.0")
        self.assertEqual(0, vantri.close())

    def gpib_env(self, **more):
        library_path = GPIB_SIM_DIR + ":" + os.environ.get("LD_LIBRARY_PATH", "")
        env = {"LD_LIBRARY_PATH": library_path.rstrip(":"), "GPIB_SIM_ADDRESSES": "1",
               "GPIB_SIM_LOG": os.path.join(self.home, "calls.log")}
        env.update(more)
        return env

    def calls(self, name):
        """The simulated library's logged calls of one function, in order."""
        with open(os.path.join(self.home, "calls.log")) as log:
            return [line.strip() for line in log if line.split()[0] == name]

    def connect_on_gpib_page(self, vantri):
        tabs = wait_find(vantri.frame, "page tab list",
                         where=lambda n: child(n, "page tab", "GPIB") is not None)
        tabs.querySelection().selectChild(1)
        read = wait_find(vantri.frame, "push button", "Read")
        vantri.menu("File", "Open COM")
        wait_for("the Read button enabled", lambda: read.getState().contains(
            pyatspi.STATE_SENSITIVE))

    def test_a_write_slower_than_the_panel_waits_is_sent_whole_and_answered(self):
        # A first run leaves the GPIB connection open at its close: the second reopens it.
        settings = os.path.join(self.home, "slow.db")
        first = self.start_vantri(settings, env=self.gpib_env())
        self.connect_on_gpib_page(first)
        self.assertEqual(0, first.close())
        os.remove(os.path.join(self.home, "calls.log"))

        vantri = self.start_vantri(settings, env=self.gpib_env(GPIB_SIM_WRITE_DELAY_MS="400"))
        read = wait_find(vantri.frame, "push button", "Read")
        wait_for("the GPIB connection reopened", lambda: read.getState().contains(
            pyatspi.STATE_SENSITIVE))
        vantri.type_line("MEAS:VOLT:D")  # 11 characters: with the line feed, 12 bytes
        time.sleep(1)
        vantri.type_line("*IDN?")
        # "Auto read" is ticked: the answer comes by itself, and the program lives on.
        vantri.wait_output("VANTRI,GPIB SIMULATED METER,1,1.0")
        self.assertIsNone(vantri.process.poll())
        self.assertIsNone(find(vantri.frame, "label", where=lambda n: "Sending" in n.name))
        # Each line went to the instrument once, whole, in order.
        self.assertEqual(["ibwrta 16 12 4d 45 41 53 3a 56 4f 4c 54 3a 44 0a",
                          "ibwrta 16 6 2a 49 44 4e 3f 0a"], self.calls("ibwrta"))
        self.assertEqual(0, vantri.close())

    def test_a_connection_open_on_the_gpib_page_is_reopened_there(self):
        settings = os.path.join(self.home, "restore.db")
        vantri = self.start_vantri(settings, env=self.gpib_env())
        # Starting addresses no instrument: only the board is asked.
        self.assertEqual([], self.calls("ibdev"))
        self.connect_on_gpib_page(vantri)
        self.assertEqual(0, vantri.close())
        with sqlite3.connect(settings) as db:
            self.assertEqual((1, 1), db.execute("SELECT connect, connpage FROM setup").fetchone())

        os.remove(os.path.join(self.home, "calls.log"))
        again = self.start_vantri(settings, env=self.gpib_env())
        read = wait_find(again.frame, "push button", "Read")
        wait_for("the GPIB connection reopened", lambda: read.getState().contains(
            pyatspi.STATE_SENSITIVE))
        self.assertEqual(1, len(self.calls("ibdev")))
        again.type_line("*IDN?")
        again.wait_output("VANTRI,GPIB SIMULATED METER,1,1.0")
        self.assertEqual(0, again.close())


if __name__ == "__main__":
    unittest.main()
