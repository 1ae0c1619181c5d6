"""The keys a desktop user presses without thinking: Ctrl+C copies (and leaves the output
alone), Ctrl+X cuts (and leaves the program running), Ctrl+A selects, Ctrl+V pastes, Ctrl+L
clears and Ctrl+Q quits; in raw mode every Ctrl key goes to the device instead. And the
window's title says where it is connected. The toolbar's drawn buttons are pressed through
their accessible action, as a screen reader presses them."""

import os
import subprocess
import time
import unittest

import pyatspi

from vantri_e2e import (DASH, TIMEOUT, VERSION, VantriTestCase, choose, click, clipboard_text,
                        describe, descendants, find, fresh, make_settings, press, set_text,
                        wait_find, wait_for, xdotool)

IDN = "vantri,Simulated Instrument,0,1.0"


class EditingKeys(VantriTestCase):

    def start_connected(self, instrument, **columns):
        settings = os.path.join(self.home, "bench.db")
        make_settings(settings, winport=instrument.link, baudrate=115200, connect=1, eos=2,
                      **columns)
        vantri = self.start_vantri("-x", settings)
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        return vantri

    def test_copy_cut_paste_select_clear_and_quit(self):
        instrument = self.start_instrument()
        vantri = self.start_connected(instrument)
        vantri.type_line("*IDN?")
        vantri.wait_output(IDN)

        # Ctrl+A and Ctrl+C in the output view: the answer is on the clipboard, and the
        # output still holds it.
        click(vantri.output)
        vantri.keys("ctrl+a", "ctrl+c")
        wait_for("the answer on the clipboard",
                 lambda: (clipboard_text() or "").startswith(IDN))
        self.assertIn(IDN, vantri.output_text())

        # The view's selection goes first, even while the input line has the keyboard.
        vantri.focus_console()
        set_text(vantri.console, "MEAS?")
        vantri.keys("ctrl+c")
        self.assertTrue(clipboard_text().startswith(IDN))

        # In the input line: Ctrl+A selects its text, Ctrl+X cuts it; vantri runs on.
        vantri.keys("ctrl+a", "ctrl+x")
        wait_for("the input line to be empty", lambda: vantri.console_text() == "")
        self.assertEqual("MEAS?", clipboard_text())
        self.assertTrue(vantri.alive())
        self.assertIn(IDN, vantri.output_text())

        # Ctrl+V puts it back; Return sends it.
        vantri.keys("ctrl+v")
        wait_for("the pasted text", lambda: vantri.console_text() == "MEAS?")
        vantri.keys("Return")
        instrument.wait_received(b"*IDN?\r\nMEAS?\r\n")

        # Ctrl+L clears the output; Ctrl+Q quits as the close box does.
        vantri.keys("ctrl+l")
        wait_for("the output to be cleared", lambda: IDN not in vantri.output_text())
        vantri.keys("ctrl+q")
        self.assertEqual(0, vantri.wait_exit())

    def test_raw_mode_sends_every_ctrl_key_to_the_device(self):
        instrument = self.start_instrument()
        vantri = self.start_connected(instrument, term=2)
        vantri.type_line("*IDN?", end=None)  # raw: each key at once
        vantri.keys("Return")
        vantri.wait_output(IDN)

        # None of them copies, clears, cuts, pastes or quits here: they are bytes.
        vantri.focus_console()
        for key in ("ctrl+c", "ctrl+l", "ctrl+x", "ctrl+v", "ctrl+a", "ctrl+q"):
            vantri.keys(key)
        instrument.wait_received(b"*IDN?\r\x03\x0c\x18\x16\x01\x11")
        self.assertTrue(vantri.alive())
        self.assertIn(IDN, vantri.output_text())

        # Back in cooked mode the same key is the desktop's again.
        choose(vantri.combo("raw"), "cooked")
        vantri.keys("ctrl+q")
        self.assertEqual(0, vantri.wait_exit())

    def test_help_and_about_open_beside_the_window(self):
        settings = os.path.join(self.home, "lab.db")
        vantri = self.start_vantri("-x", "lab.db")
        vantri.keys("F1")
        help_window = vantri.dialog("Vantri Help")
        manual = wait_for("the manual's text", lambda: find(help_window, "text", "Manual"))
        text = manual.queryText().getText(0, -1)
        self.assertIn("Ctrl+Q", text)
        self.assertIn("--version", text)
        click(wait_find(help_window, "push button", "Close"))
        vantri.wait_closed("Vantri Help")

        # About names the settings file in full, while the main window goes on working.
        vantri.menu("Help", "About...")
        about = vantri.dialog("About vantri")
        field = wait_for("the About text", lambda: find(about, "text", "About"))
        text = field.queryText().getText(0, -1)
        self.assertTrue(text.startswith("vantri %s\n" % VERSION), text)
        self.assertIn("Settings file: %s\n" % settings, text)
        self.assertIn("GPIB library: not looked for", text)
        vantri.type_line("still typing", end=None)
        wait_for("the typed text", lambda: vantri.console_text() == "still typing")
        press(wait_find(about, "push button", "Close"))
        vantri.wait_closed("About vantri")
        self.assertEqual(0, vantri.close())

    def test_esc_closes_help_and_return_closes_about(self):
        vantri = self.start_vantri("-x", "lab.db")

        def key_in(title, key):
            """Presses the key in the window of exactly that title (xdotool's search
            ignores case: "^vantri " finds "Vantri Help" too)."""
            def named():
                return [w for w in vantri.windows_titled("^%s$" % title) if subprocess.run(
                    ["xdotool", "getwindowname", w], capture_output=True, text=True,
                    timeout=TIMEOUT).stdout.strip() == title]
            window = wait_for("%r on the display" % title, named)[0]
            xdotool("windowfocus", "--sync", window)
            xdotool("key", key)

        vantri.keys("F1")
        help_window = vantri.dialog("Vantri Help")
        # The manual's text has the keyboard, and Esc still closes the window.
        manual = wait_for("the manual's text", lambda: find(help_window, "text", "Manual"))
        manual.queryComponent().grabFocus()
        key_in("Vantri Help", "Escape")
        vantri.wait_closed("Vantri Help")

        vantri.menu("Help", "About...")
        about = vantri.dialog("About vantri")
        wait_for("the About text", lambda: find(about, "text", "About")).queryComponent(
        ).grabFocus()
        key_in("About vantri", "Return")
        vantri.wait_closed("About vantri")
        self.assertTrue(vantri.alive())
        self.assertEqual(0, vantri.close())

    def test_the_title_follows_the_connection(self):
        instrument = self.start_instrument()
        vantri = self.start_connected(instrument)
        click(vantri.tool("Connect"))
        vantri.wait_title("vantri %s %s not connected" % (VERSION, DASH))
        click(vantri.tool("Connect"))
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        # The port goes away: not connected any more.
        instrument.stop()
        vantri.wait_title("vantri %s %s not connected" % (VERSION, DASH))
        self.assertEqual(0, vantri.close())


class TabOrder(VantriTestCase):

    def test_tab_goes_round_the_controls_and_passes_over_the_lamps_and_the_toolbar(self):
        vantri = self.start_vantri("-x", "lab.db")
        # The serial panel's six modem lamps and the status bar's log lamp show states only.
        lamps = [describe(lamp) for lamp in descendants(vantri.frame, "icon")]
        self.assertEqual(7, len(lamps), lamps)

        def focused():
            node = find(vantri.frame, where=lambda n: n.getState().contains(
                pyatspi.STATE_FOCUSED))
            return describe(node) if node else None

        vantri.focus_console()
        stops = []
        for _ in range(30):
            vantri.keys("Tab")
            time.sleep(0.2)  # the focus moves in the program after the key is sent
            stops.append(focused())
            if stops[-1] == "[text] 'Input'":
                break
        # Round the window and back to the input line, stopping at no lamp, nor at the
        # toolbar (its tools have menu items and keys; a screen reader presses them).
        self.assertEqual("[text] 'Input'", stops[-1], stops)
        self.assertIn("[check box] 'Reconnect'", stops)
        self.assertFalse([stop for stop in stops if stop and (
            stop.startswith("[icon]") or stop.startswith("[panel]"))], stops)
        self.assertEqual(0, vantri.close())


class ToolbarThroughTheAccessibilityTree(VantriTestCase):

    def test_every_tool_is_pressed_through_its_action_and_keeps_its_name(self):
        instrument = self.start_instrument()
        settings = os.path.join(self.home, "bench.db")
        make_settings(settings, winport=instrument.link, baudrate=115200, eos=2)
        vantri = self.start_vantri("-x", settings)
        vantri.wait_title("vantri %s %s not connected" % (VERSION, DASH))

        connect = vantri.tool("Connect")
        self.assertEqual("toggle button", connect.getRoleName())
        press(connect)
        vantri.wait_title("vantri %s %s %s 115200 8N1" % (VERSION, DASH, instrument.link))
        vantri.type_line("*IDN?")
        vantri.wait_output(IDN)
        press(vantri.tool("Clear"))
        wait_for("the output to be cleared", lambda: IDN not in vantri.output_text())

        # A tool that opens a modal dialog: the action returns first, the dialog can be
        # read and answered, and its page bar is pressed the same way.
        press(vantri.tool("Settings"))
        dialog = vantri.dialog("Settings Dialog")
        macro = wait_find(dialog, "text", "Macro 1 name")
        self.assertFalse(fresh(macro).getState().contains(pyatspi.STATE_SHOWING))
        press(wait_find(dialog, "page tab", "Macros"))
        wait_for("the Macros page", lambda: fresh(macro).getState().contains(
            pyatspi.STATE_SHOWING))
        press(wait_find(dialog, "push button", "Cancel"))
        vantri.wait_closed("Settings Dialog")

        # Without the toolbar's text the tools keep their names.
        vantri.menu("Extras", "Show toolbar text")
        wait_for("the toolbar without its text",
                 lambda: vantri.tool("Connect").queryComponent().getExtents(0).height < 40)
        press(vantri.tool("Connect"))
        vantri.wait_title("vantri %s %s not connected" % (VERSION, DASH))
        self.assertEqual(0, vantri.close())


if __name__ == "__main__":
    unittest.main()
