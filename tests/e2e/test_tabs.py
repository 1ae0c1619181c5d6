"""A person watches two instruments at once, each in its own tab of one window: each tab
shows its own device's data and sends only to it, both come back connected at the next start,
a port open in one tab is refused in another, and an unplug in one tab leaves the other
streaming."""

import os
import re
import unittest

import pyatspi

from vantri_e2e import (Instrument, VantriTestCase, child, click, find, make_settings, press,
                        wait_find, wait_for)

IDN = "vantri,Simulated Instrument,0,1.0"
CONNECTED = "\u25CF"


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


class TwoTabs(VantriTestCase):

    def instrument(self, name, *options):
        """A simulated instrument in a folder of its own (its link and transcript)."""
        folder = os.path.join(self.home, name)
        os.mkdir(folder)
        instrument = Instrument(folder, *options)
        self.addCleanup(instrument.stop)
        return instrument

    def strip(self, vantri):
        """The window's strip of connection tabs (not the panels' Serial/GPIB tabs)."""
        return wait_find(vantri.frame, "page tab list",
                         where=lambda n: child(n, "page tab", "Serial") is None)

    def tab_names(self, vantri):
        return [node.name for node in self.strip(vantri) if node is not None]

    def shown_output(self, vantri):
        """The text the shown tab's output view shows now."""
        view = wait_find(vantri.frame, "text", "Output", where=showing)
        return view.description

    def wait_shown_output(self, vantri, text):
        try:
            wait_for("%r in the shown output view" % text,
                     lambda: text in self.shown_output(vantri))
        except AssertionError:
            raise AssertionError("the shown output view shows %r, not %r"
                                 % (self.shown_output(vantri), text))

    def type_in_shown_tab(self, vantri, text):
        """Types a line into the shown tab's input line."""
        vantri.console = wait_find(vantri.frame, "text", "Input", where=lambda n: showing(n)
                                   and n.getState().contains(pyatspi.STATE_EDITABLE))
        vantri.type_line(text)

    def shown_tab(self, vantri):
        """The number (1 the first) of the tab the strip shows."""
        strip = self.strip(vantri)
        for i, node in enumerate(strip):
            if node is not None and node.getState().contains(pyatspi.STATE_SELECTED):
                return i + 1
        return 0

    def go_to_tab(self, vantri, number):
        vantri.keys("alt+%d" % number)
        wait_for("tab %d shown" % number, lambda: self.shown_tab(vantri) == number)

    def test_two_instruments_in_two_tabs(self):
        one = self.instrument("one", "--stream", "lines", "--trigger", "--rate", "400",
                              "--seconds", "120")
        two = self.instrument("two")
        settings = os.path.join(self.home, "two.db")
        make_settings(settings, winport=one.link, connect=1,
                      **{"tab2.winport": two.link, "tab2.connect": 1})
        vantri = self.start_vantri("-x", settings)
        wait_for("two connected tabs", lambda: [name.endswith(CONNECTED)
                                                for name in self.tab_names(vantri)] == [True, True])
        self.assertEqual(1, self.shown_tab(vantri))

        # Each tab shows its own device's data, and a line typed goes to its device only.
        self.type_in_shown_tab(vantri, "*IDN?")
        self.wait_shown_output(vantri, IDN)
        one.wait_received(b"*IDN?\n")
        vantri.keys("ctrl+Next")
        wait_for("tab 2 shown", lambda: self.shown_tab(vantri) == 2)
        self.type_in_shown_tab(vantri, "only two")
        two.wait_received(b"only two\n")
        self.wait_shown_output(vantri, "only two")
        self.assertNotIn(IDN, self.shown_output(vantri))
        self.assertEqual(b"*IDN?\n", one.received())
        self.go_to_tab(vantri, 1)
        self.wait_shown_output(vantri, IDN)
        self.assertNotIn("only two", self.shown_output(vantri))

        # Closed and started again: both tabs are there, both connected.
        self.assertEqual(0, vantri.close())
        vantri = self.start_vantri("-x", settings)
        wait_for("two connected tabs again", lambda: [
            name.endswith(CONNECTED) for name in self.tab_names(vantri)] == [True, True])
        self.go_to_tab(vantri, 2)
        self.type_in_shown_tab(vantri, "again")
        two.wait_received(b"only two\nagain\n")
        self.wait_shown_output(vantri, "again")

        # A port open in tab 1 is refused in another tab, which says which tab has it.
        self.go_to_tab(vantri, 1)
        vantri.menu("File", "New Tab")
        wait_for("a third tab shown", lambda: self.shown_tab(vantri) == 3)
        # The new tab does not start on that port: its settings do not offer it as
        # "(cannot open)". Typed in, it is refused.
        vantri.menu("Options", "Preference")
        dialog = vantri.dialog("Settings Dialog")
        selector = wait_find(dialog, "combo box", where=lambda n: find(n, "text") is not None)
        entry = find(selector, "text")
        self.assertNotIn("cannot open", entry.queryText().getText(0, -1))
        self.assertNotIn(one.link, entry.queryText().getText(0, -1))
        entry.queryEditableText().setTextContents(one.link)
        press(wait_find(dialog, "push button", "OK"))
        vantri.wait_closed("Settings Dialog")
        click(vantri.tool("Connect"))
        label = wait_find(vantri.frame, "label",
                          where=lambda n: n.name.startswith("Cannot open "))
        self.assertRegex(label.name, r": it is open in tab 1 \(instrument-port\)$")
        self.assertFalse(self.tab_names(vantri)[2].endswith(CONNECTED))
        vantri.keys("ctrl+shift+w")
        wait_for("the third tab closed", lambda: len(self.tab_names(vantri)) == 2)

        # Tab 1 streams; the instrument of tab 2 goes away; tab 1 goes on streaming.
        self.go_to_tab(vantri, 1)
        self.type_in_shown_tab(vantri, "*TRG")
        wait_for("the stream in tab 1", lambda: re.search(r"\d{8} The quick brown fox",
                                                          self.shown_output(vantri)))
        two.stop()
        message = wait_find(vantri.frame, "label", where=lambda n: n.name.startswith(
            "Tab 2 (instrument-port): "))
        self.assertIn("was removed", message.name)
        wait_for("tab 2 marked as lost", lambda: not self.tab_names(vantri)[1].endswith(
            CONNECTED))
        self.assertTrue(self.tab_names(vantri)[0].endswith(CONNECTED))
        before = self.shown_output(vantri)
        wait_for("tab 1 still streaming", lambda: self.shown_output(vantri) != before)
        self.assertEqual(0, vantri.close())


if __name__ == "__main__":
    unittest.main()
