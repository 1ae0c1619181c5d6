"""A person works with a serial instrument: sets the port up in the settings dialog,
connects, sends in every input mode and with every line end, saves what came back, logs,
and finds everything as it was at the next start, or is told when the port has gone."""

import os
import re
import signal
import sqlite3
import time
import unittest

from vantri_e2e import (DASH, TIMEOUT, VERSION, VantriTestCase, click, choose, find,
                        make_settings, read_bytes, wait_find, press, wait_for)

IDN = b"vantri,Simulated Instrument,0,1.0\r\n"


def stored_setup(path):
    """The settings row of a settings file, as a dict of column to value."""
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        db.row_factory = sqlite3.Row
        return dict(db.execute("SELECT * FROM setup").fetchone())


class SerialSession(VantriTestCase):

    def connected(self, name, baud):
        """An instrument, and vantri on settings file `name` connected to it at `baud`
        through the settings dialog and the Connect tool."""
        instrument = self.start_instrument()
        settings = os.path.join(self.home, name)
        vantri = self.start_vantri(settings)
        self.configure_port(vantri, instrument.link, baud)
        click(vantri.tool("Connect"))
        wait_for("the port at %d baud" % baud, lambda: instrument.speed() == baud)
        return instrument, settings, vantri

    def configure_port(self, vantri, port, baud):
        """Options > Preference: the serial page gets the port typed in and a baud rate."""
        vantri.menu("Options", "Preference")
        dialog = vantri.dialog("Settings Dialog")
        wait_find(dialog, "page tab", "RS232 Settings")
        selector = wait_find(dialog, "combo box", where=lambda n: find(n, "text") is not None)
        entry = find(selector, "text")
        entry.queryEditableText().setTextContents(port)
        bauds = wait_find(dialog, "combo box", where=lambda n: find(n, "menu item", "57600"))
        choose(bauds, str(baud))
        press(wait_find(dialog, "push button", "OK"))
        vantri.wait_closed("Settings Dialog")

    def test_settings_connect_send_every_way_save_and_log(self):
        instrument, settings, vantri = self.connected("bench.db", 57600)

        # Cooked mode with each line end: the instrument gets the line and the end.
        sent = b""
        eos = vantri.combo("<lf>")
        for choice, end in (("<lf>", b"\n"), ("<cr>", b"\r"), ("<crlf>", b"\r\n"),
                            ("<lfcr>", b"\n\r")):
            choose(eos, choice)
            line = "line %s" % choice[1:-1]
            vantri.type_line(line)
            sent += line.encode() + end
            instrument.wait_received(sent)
        answers = b"line lf\r\nline cr\r\nline crlf\r\nline lfcr\r\n"
        vantri.wait_output("line lfcr")

        # No line end at all: the bytes alone.
        choose(eos, "<none>")
        vantri.type_line("bare")
        sent += b"bare"
        instrument.wait_received(sent)

        # Cooked hex: escapes become bytes; the CR LF ends the line begun above.
        choose(eos, "<crlf>")
        choose(vantri.combo("cooked"), "cooked hex")
        vantri.type_line("$41$42-$7A")
        sent += b"AB-z\r\n"
        instrument.wait_received(sent)
        answers += b"bareAB-z\r\n"

        # Raw: every key at once, Return as a CR.
        choose(vantri.combo("cooked hex"), "raw")
        vantri.type_line("xyz")
        sent += b"xyz\r"
        instrument.wait_received(sent)
        answers += b"xyz\r\n"

        choose(vantri.combo("raw"), "cooked")
        vantri.type_line("*IDN?")
        sent += b"*IDN?\r\n"
        instrument.wait_received(sent)
        answers += IDN
        vantri.wait_output(IDN.decode().strip())

        # Save as: everything received, byte for byte.
        saved = os.path.join(self.home, "saved.dat")
        click(vantri.tool("Save as"))
        vantri.file_dialog("Save to file", saved)
        wait_for("the saved file", lambda: read_bytes(saved) == answers)

        # A data log holds what arrived while it ran, and nothing before.
        log = os.path.join(self.home, "capture.log")
        click(wait_find(vantri.frame, "push button", "Start Log"))
        vantri.file_dialog("Log to file", log)
        wait_find(vantri.frame, "push button", "Stop Log")
        vantri.type_line("logged")
        vantri.wait_output("logged")
        press(wait_find(vantri.frame, "push button", "Stop Log"))
        wait_for("the log file", lambda: read_bytes(log) == b"logged\r\n")

        self.assertEqual(0, vantri.close())
        setup = stored_setup(settings)
        self.assertEqual(instrument.link, setup["winport"])
        self.assertEqual(57600, setup["baudrate"])
        self.assertEqual(1, setup["connect"])
        self.assertEqual(2, setup["eos"])   # <crlf>
        self.assertEqual(0, setup["term"])  # cooked

    def test_show_sent_puts_the_query_on_its_own_row_above_its_answer(self):
        instrument = self.start_instrument()
        settings = os.path.join(self.home, "bench.db")
        make_settings(settings, winport=instrument.link, baudrate=115200, connect=1, eos=2)
        vantri = self.start_vantri("-x", settings)
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        answer = IDN.decode().strip()
        # Off at first: only the answer shows.
        vantri.type_line("*IDN?")
        vantri.wait_output(answer)
        self.assertEqual(vantri.output_text().split("\n"), [answer])

        # View > Show Sent: the next query stands on a row of its own, marked, its answer
        # below it.
        vantri.menu("View", "Show Sent")
        vantri.type_line("*IDN?")
        wait_for("the second answer", lambda: vantri.output_text().count(answer) == 2)
        self.assertEqual(vantri.output_text().split("\n"), [answer, "> *IDN?", answer])
        self.assertEqual(vantri.close(), 0)
        self.assertEqual(stored_setup(settings)["showsent"], 1)

    def test_next_start_reopens_the_port_or_says_it_is_gone(self):
        instrument = self.start_instrument()
        settings = os.path.join(self.home, "bench.db")
        vantri = self.start_vantri(settings)
        self.configure_port(vantri, instrument.link, 9600)
        vantri.menu("File", "Open COM")
        wait_for("the port at 9600 baud", lambda: instrument.speed() == 9600)
        self.assertEqual(0, vantri.close())

        # The next start opens the port again, with its settings, and works at once.
        vantri = self.start_vantri(settings)
        wait_for("the port at 9600 baud", lambda: instrument.speed() == 9600)
        vantri.type_line("*IDN?")
        vantri.wait_output(IDN.decode().strip())
        self.assertEqual(0, vantri.close())

        # The instrument is gone (its port with it): the start says so in the message line,
        # with no box in the way, and goes on.
        instrument.stop()
        self.assertFalse(os.path.lexists(instrument.link))
        vantri = self.run_vantri(settings)
        vantri.start()
        text = "Cannot open %s: No such file or directory" % instrument.link
        wait_find(vantri.frame, "label", text)
        self.assertIsNone(find(vantri.app, "alert"))
        # A close signal (a logout) ends it at once, and the settings are saved.
        with open(settings, "rb") as f:
            before = f.read()
        started = time.monotonic()
        vantri.process.send_signal(signal.SIGTERM)
        self.assertEqual(0, vantri.process.wait(timeout=TIMEOUT))
        self.assertLess(time.monotonic() - started, 2.0)
        setup = stored_setup(settings)
        self.assertEqual(0, setup["connect"])
        self.assertEqual(instrument.link, setup["winport"])
        self.assertNotEqual(before, read_bytes(settings))

    def test_a_close_signal_stops_a_large_send_and_saves_the_settings(self):
        instrument, settings, vantri = self.connected("bench.db", 115200)
        big = os.path.join(self.home, "big.bin")
        with open(big, "wb") as f:
            f.truncate(512 << 20)  # far more than goes in a few seconds

        click(vantri.tool("Open"))
        vantri.file_dialog("Choose a file to send", big)
        wait_for("the send to be under way", lambda: len(instrument.received()) > 65536)
        started = time.monotonic()
        vantri.process.send_signal(signal.SIGTERM)
        self.assertEqual(0, vantri.process.wait(timeout=TIMEOUT))
        self.assertLess(time.monotonic() - started, 2.0)
        self.assertLess(len(instrument.received()), 512 << 20)
        # What was sent is said; the settings, the open connection with them, are saved.
        self.assertRegex(vantri.stderr(), r"Sending %s stopped after [0-9,]+ bytes: the program "
                         r"is closing" % re.escape(big))
        setup = stored_setup(settings)
        self.assertEqual(1, setup["connect"])
        self.assertEqual(115200, setup["baudrate"])
        self.assertEqual(instrument.link, setup["winport"])

    def test_a_close_signal_ends_vantri_while_a_file_chooser_is_open(self):
        instrument, settings, vantri = self.connected("chooser.db", 19200)
        # The chooser runs a loop of its own; a close signal (a logout) still ends the
        # program at once, with its settings saved.
        click(vantri.tool("Open"))
        vantri.dialog("Choose a file to send")
        started = time.monotonic()
        vantri.process.send_signal(signal.SIGTERM)
        self.assertEqual(0, vantri.process.wait(timeout=TIMEOUT))
        self.assertLess(time.monotonic() - started, 2.0)
        setup = stored_setup(settings)
        self.assertEqual(1, setup["connect"])
        self.assertEqual(19200, setup["baudrate"])
        self.assertEqual(instrument.link, setup["winport"])


if __name__ == "__main__":
    unittest.main()
