"""A newcomer's first hour: what is typed always reaches the instrument (whatever was clicked
or closed before), the input line is a command line with its history, and a port named on
the command line opens at start."""

import os
import sqlite3
import unittest

import pyatspi

from vantri_e2e import (DASH, VERSION, VantriTestCase, click, find, make_settings, press,
                        wait_find, wait_for, xdotool)

IDN = "vantri,Simulated Instrument,0,1.0"


class FirstHour(VantriTestCase):

    def settings_for(self, instrument, **columns):
        settings = os.path.join(self.home, "bench.db")
        make_settings(settings, winport=instrument.link, baudrate=115200, eos=2, **columns)
        return settings

    def type_keys(self, vantri, text):
        """Types into the main window wherever its keyboard focus is (no focus is given)."""
        vantri.focus_window()
        xdotool("type", "--delay", "20", text)
        xdotool("key", "Return")

    def test_typed_keys_reach_the_instrument_after_dialogs_connects_and_the_find_bar(self):
        instrument = self.start_instrument()
        vantri = self.start_vantri("-x", self.settings_for(instrument, connect=0))

        # While disconnected: the settings dialog, OK, then File > Open COM, and type.
        vantri.menu("Options", "Preference")
        press(wait_find(vantri.dialog("Settings Dialog"), "push button", "OK"))
        vantri.wait_closed("Settings Dialog")
        vantri.menu("File", "Open COM")
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        self.type_keys(vantri, "*IDN?")
        instrument.wait_received(b"*IDN?\r\n")
        vantri.wait_output(IDN)

        # The find bar: Esc closes it, and the keyboard is back in the input line.
        vantri.keys("ctrl+f")
        wait_for("the find field to have the keyboard", lambda: find(
            vantri.frame, "text", where=lambda n: n.getState().contains(
                pyatspi.STATE_FOCUSED) and n.name != "Input"))
        vantri.keys("Escape")
        self.type_keys(vantri, "MEAS?")
        instrument.wait_received(b"*IDN?\r\nMEAS?\r\n")

        # Keys typed while the output view has the keyboard go to the input line.
        click(vantri.output)
        self.type_keys(vantri, "ECHO")
        instrument.wait_received(b"*IDN?\r\nMEAS?\r\nECHO\r\n")

        # A disconnect through the tool bar, a connect again: typing still reaches it.
        click(vantri.tool("Connect"))
        vantri.wait_title("vantri %s %s not connected" % (VERSION, DASH))
        click(vantri.tool("Connect"))
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        self.type_keys(vantri, "AGAIN")
        instrument.wait_received(b"*IDN?\r\nMEAS?\r\nECHO\r\nAGAIN\r\n")
        self.assertEqual(0, vantri.close())

    def test_the_input_line_is_a_command_line_with_a_history_kept_across_starts(self):
        instrument = self.start_instrument()
        settings = self.settings_for(instrument, connect=1)
        vantri = self.start_vantri("-x", settings)
        vantri.type_line("*IDN?")
        vantri.type_line("MEAS?")
        wait_for("the input line to be empty", lambda: vantri.console_text() == "")
        sent = b"*IDN?\r\nMEAS?\r\n"
        instrument.wait_received(sent)

        # Up then Return sends the last line again, exactly; a second Up and Return the
        # line before it; the field is empty after each.
        vantri.keys("Up")
        wait_for("the recalled line", lambda: vantri.console_text() == "MEAS?")
        vantri.keys("Return")
        sent += b"MEAS?\r\n"
        instrument.wait_received(sent)
        vantri.keys("Up", "Up", "Return")
        sent += b"*IDN?\r\n"
        instrument.wait_received(sent)
        self.assertEqual("", vantri.console_text())

        # Return on an empty line sends its line end alone, on purpose.
        vantri.keys("Return")
        sent += b"\r\n"
        instrument.wait_received(sent)

        # A click into the input line lands in the line being edited, not an old one.
        click(vantri.console)
        self.type_keys(vantri, "SYST:ERR?")
        sent += b"SYST:ERR?\r\n"
        instrument.wait_received(sent)
        self.assertEqual(0, vantri.close())
        with sqlite3.connect("file:%s?mode=ro" % settings, uri=True) as db:
            lines = [row[0] for row in db.execute("SELECT line FROM history ORDER BY rowid")]
        self.assertEqual(["*IDN?", "MEAS?", "*IDN?", "SYST:ERR?"], lines)

        # The next start recalls them.
        vantri = self.start_vantri("-x", settings)
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        vantri.keys("Up")
        wait_for("the line of the last session", lambda: vantri.console_text() == "SYST:ERR?")
        self.assertEqual(0, vantri.close())

    def test_a_port_on_the_command_line_opens_at_start_and_the_panel_shows_it_while_closed(self):
        instrument = self.start_instrument()
        settings = self.settings_for(instrument, connect=0)
        other = os.path.join(self.home, "other-port")
        os.symlink(instrument.path, other)

        # The port and the rate of the command line, the stored line settings otherwise.
        vantri = self.start_vantri("-x", "--baud", "57600", other, settings)
        vantri.wait_title("vantri %s %s %s 57600 8N1" % (VERSION, DASH, other))
        wait_for("the port at 57600 baud", lambda: instrument.speed() == 57600)
        vantri.type_line("*IDN?")
        vantri.wait_output(IDN)
        self.assertEqual(0, vantri.close())

        # Closed: the serial panel names the port and the rate the next open uses.
        make_settings(settings, connect=0)
        vantri = self.start_vantri("-x", settings)
        wait_find(vantri.frame, "label", "other-port")
        vantri.combo("57600")
        click(vantri.tool("Connect"))
        vantri.wait_title("vantri %s %s %s 57600 8N1" % (VERSION, DASH, other))
        self.assertEqual(0, vantri.close())


if __name__ == "__main__":
    unittest.main()
