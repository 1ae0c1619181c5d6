"""A person talks to GPIB instruments through a "++" adapter (the simulated one, with a meter
at address 5 and an instrument at 9 that requests service after *OPC), with no GPIB library
on the machine: connects on the GPIB page, finds the instruments, picks one, asks it, and
reads its status byte and event status, decoded."""

import os
import signal
import sqlite3
import subprocess
import time
import unittest

from vantri_e2e import (GPIB_ADAPTER, VantriTestCase, child, click, find, make_settings, press, wait_find,
                        wait_for)

import pyatspi


class GpibAdapterSession(VantriTestCase):

    def start_adapter(self, *options):
        """Starts the simulated adapter; its pseudo-terminal and its socket:// name."""
        self.bus_log = os.path.join(self.home, "bus.log")
        adapter = subprocess.Popen([GPIB_ADAPTER, "--bus-log", self.bus_log] + list(options),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        def stop():
            adapter.terminate()
            adapter.wait(timeout=10)
            adapter.stdout.close()
            adapter.stderr.close()
        self.addCleanup(stop)
        pty = adapter.stdout.readline().decode().strip()
        socket = adapter.stdout.readline().decode().strip()
        if not (pty and socket.startswith("socket://")):
            self.fail("the adapter did not start: %s" % adapter.stderr.read().decode())
        return pty, socket

    def bus(self):
        try:
            with open(self.bus_log) as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def connect(self, port, adr1):
        """vantri with the adapter at `port` as the GPIB controller, connected on the GPIB page."""
        settings = os.path.join(self.home, "adapter.db")
        make_settings(settings, gpibctl=1, gpibport=port, adr1=adr1)
        vantri = self.start_vantri(settings)
        tabs = wait_find(vantri.frame, "page tab list",
                         where=lambda n: child(n, "page tab", "GPIB") is not None)
        tabs.querySelection().selectChild(1)
        read = wait_find(vantri.frame, "push button", "Read")
        vantri.menu("File", "Open COM")
        wait_for("the Read button enabled", lambda: read.getState().contains(
            pyatspi.STATE_SENSITIVE))
        # The page was chosen through the accessibility tree: a click puts the keyboard
        # focus back into the window, as a person's click on the input line does.
        vantri.focus_window()
        click(vantri.console)
        return vantri

    def two_tabs(self, port):
        """A settings file of two tabs on the adapter at `port`, at addresses 5 and 9, both
        connected at the start; its path."""
        settings = os.path.join(self.home, "two.db")
        tab = {"gpibctl": 1, "gpibport": port, "connect": 1, "connpage": 1}
        columns = dict(tab, adr1=5)
        columns.update({"tab2." + name: value for name, value in tab.items()})
        columns["tab2.adr1"] = 9
        make_settings(settings, **columns)
        return settings

    @staticmethod
    def field(vantri, name):
        """The text of a read-only field by its accessible name."""
        node = find(vantri.frame, "text", name)
        node.clear_cache()
        text = node.queryText()
        return text.getText(0, text.characterCount)

    def wait_field(self, vantri, name, value):
        try:
            wait_for("%s %r" % (name, value), lambda: self.field(vantri, name) == value)
        except AssertionError:
            raise AssertionError("%s shows %r, not %r" % (name, self.field(vantri, name), value))

    def test_find_choose_query_and_the_status_decoded_on_a_pseudo_terminal(self):
        pty, _ = self.start_adapter()
        vantri = self.connect(pty, 5)
        vantri.type_line("*IDN?")
        vantri.wait_output("VANTRI,GPIB SIMULATED METER,5,1.0")

        # Find instruments: both addresses answer, each with its identity.
        press(wait_find(vantri.frame, "push button", "Find instruments"))
        found = wait_find(vantri.frame, "combo box", "Instruments found")
        message = wait_find(vantri.frame, "label",
                            "2 instruments found: choose one to use its address")
        self.assertIsNotNone(message)
        entries = [item.name for item in found[0]]
        self.assertEqual(["5: VANTRI,GPIB SIMULATED METER,5,1.0",
                          "9: VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0"], entries)

        # Choosing the second sets its address: the title says so, and it answers.
        found.querySelection().selectChild(1)
        wait_for("address 9 in the title", lambda: vantri.title().endswith("address 9"))
        vantri.type_line("*IDN?")
        vantri.wait_output("VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0")

        # *OPC makes it request service: the panel polls it by itself, decoded.
        vantri.type_line("*OPC")
        self.wait_field(vantri, "Status byte", "0x60 MSS/RQS ESB")
        self.assertIn("data 9 eoi: *OPC", self.bus())
        # A poll on request: the request has been answered, the event summary stays.
        press(wait_find(vantri.frame, "push button", "Serial poll"))
        self.wait_field(vantri, "Status byte", "0x20 ESB")
        press(wait_find(vantri.frame, "push button", "*ESR?"))
        self.wait_field(vantri, "Event status", "0x81 PON OPC")
        # The history of polls, newest first.
        polls = wait_find(vantri.frame, name="Serial polls")
        lines = wait_for("two polls in the history", lambda: [
            n.name for n in descendants_named(polls, "address 9")] or None)
        self.assertEqual(2, len(lines), lines)
        self.assertTrue(lines[0].endswith("address 9  0x20 ESB"), lines)
        self.assertTrue(lines[1].endswith("address 9  0x60 MSS/RQS ESB  (SRQ)"), lines)

        press(wait_find(vantri.frame, "push button", "Trigger"))
        wait_for("the trigger on the bus", lambda: "trg 9" in self.bus())
        self.assertEqual(0, vantri.close())

    def test_query_and_serial_poll_over_tcp(self):
        _, socket = self.start_adapter()
        vantri = self.connect(socket, 9)
        vantri.type_line("*IDN?")
        vantri.wait_output("VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0")
        press(wait_find(vantri.frame, "push button", "Serial poll"))
        self.wait_field(vantri, "Status byte", "0x00 none set")
        self.assertEqual(0, vantri.close())

    def test_two_tabs_at_two_addresses_of_one_adapter(self):
        """Two tabs on one adapter, at addresses 5 and 9, both connected again at the start:
        each asks its own instrument and shows only its answers."""
        pty, _ = self.start_adapter()
        vantri = self.start_vantri(self.two_tabs(pty))

        def strip():
            return wait_find(vantri.frame, "page tab list",
                             where=lambda n: child(n, "page tab", "Serial") is None)

        def shown(node):
            return node.getState().contains(pyatspi.STATE_SHOWING)

        wait_for("two connected tabs", lambda: [
            n.name for n in strip() if n is not None] == ["GPIB 5 \u25CF", "GPIB 9 \u25CF"])
        meter = "VANTRI,GPIB SIMULATED METER,5,1.0"
        source = "VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0"
        for number, own, other in ((2, source, meter), (1, meter, source)):
            vantri.keys("alt+%d" % number)
            wait_for("tab %d shown" % number, lambda: strip()[number - 1].getState().contains(
                pyatspi.STATE_SELECTED))
            vantri.console = wait_find(vantri.frame, "text", "Input", where=lambda n: shown(n)
                                       and n.getState().contains(pyatspi.STATE_EDITABLE))
            vantri.type_line("*IDN?")

            def output():
                return wait_find(vantri.frame, "text", "Output", where=shown).description
            wait_for("%r in tab %d" % (own, number), lambda: own in output())
            self.assertNotIn(other, output())
        self.assertIn("data 9 eoi: *IDN?", self.bus())
        self.assertIn("data 5 eoi: *IDN?", self.bus())
        self.assertEqual(0, vantri.close())

    def test_a_close_signal_ends_vantri_while_an_answer_never_ends(self):
        """Two tabs on one adapter whose instrument's answer never ends: the first tab's answer
        streams, the second tab asks too (the line is taken from the first, bounded), and a
        close signal still ends vantri at once, with both tabs saved as connected."""
        pty, _ = self.start_adapter("--hostile", "endless")
        settings = self.two_tabs(pty)
        vantri = self.start_vantri(settings)
        strip = wait_find(vantri.frame, "page tab list",
                          where=lambda n: child(n, "page tab", "Serial") is None)
        wait_for("two connected tabs", lambda: [
            n.name for n in strip if n is not None] == ["GPIB 5 \u25CF", "GPIB 9 \u25CF"])

        def shown(node):
            return node.getState().contains(pyatspi.STATE_SHOWING)

        def show_tab(number):
            vantri.keys("alt+%d" % number)
            wait_for("tab %d shown" % number, lambda: strip[number - 1].getState().contains(
                pyatspi.STATE_SELECTED))
            vantri.console = wait_find(vantri.frame, "text", "Input", where=lambda n: shown(n)
                                       and n.getState().contains(pyatspi.STATE_EDITABLE))

        show_tab(1)
        vantri.type_line("*IDN?")
        wait_for("the first tab's question on the bus", lambda: "data 5 eoi: *IDN?" in self.bus())
        time.sleep(1)  # its answer streams meanwhile
        show_tab(2)
        vantri.type_line("*IDN?")
        wait_for("the second tab's question on the bus", lambda: "data 9 eoi: *IDN?" in self.bus())
        start = time.monotonic()
        vantri.process.send_signal(signal.SIGTERM)
        self.assertEqual(0, vantri.wait_exit())
        self.assertLess(time.monotonic() - start, 5, "vantri took long to end")
        with sqlite3.connect(settings) as db:
            self.assertEqual([(1,)], db.execute("SELECT connect FROM setup").fetchall())
            self.assertEqual([(1,)], db.execute("SELECT connect FROM tabs").fetchall())


def descendants_named(root, text):
    """Names of the descendants of root whose name holds `text`, depth first."""
    found = []
    for child in root:
        if child is None:
            continue
        if text in (child.name or ""):
            found.append(child)
        found.extend(descendants_named(child, text))
    return found


if __name__ == "__main__":
    unittest.main()
