"""A person talks to a GPIB instrument through the simulated GPIB library: picks its
address in the settings dialog, connects on the GPIB page, asks and reads the answer."""

import os
import unittest

import pyatspi

from vantri_e2e import GPIB_SIM_DIR, VantriTestCase, click, find, press, wait_find, wait_for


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
                         where=lambda n: find(n, "page tab", "GPIB") is not None)
        tabs.querySelection().selectChild(1)
        read = wait_find(vantri.frame, "push button", "Read")
        vantri.menu("File", "Open COM")
        wait_for("the Read button enabled", lambda: read.getState().contains(
            pyatspi.STATE_SENSITIVE))

        vantri.type_line("*IDN?")
        press(read)
        vantri.wait_output("VANTRI,GPIB SIMULATED METER,7,1.0")
        self.assertEqual(0, vantri.close())


if __name__ == "__main__":
    unittest.main()
