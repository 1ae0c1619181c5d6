"""Menu items that open a modal dialog, chosen through the accessibility tree: the choice
returns at once and the dialog follows, so a screen reader keeps working meanwhile."""

import time
import unittest

from vantri_e2e import TIMEOUT, VantriTestCase, find, press, wait_find, wait_for


class DialogsThroughTheAccessibilityTree(VantriTestCase):

    def test_preference_returns_at_once_and_its_dialog_opens_and_closes(self):
        vantri = self.start_vantri()
        item = wait_find(vantri.frame, "menu item", "Preference")
        started = time.monotonic()
        press(item)  # the menu item's own action, as a screen reader runs it
        took = time.monotonic() - started
        # A modal dialog run inside the bridge's call would hold the call until it closed.
        self.assertLess(took, TIMEOUT / 2, "the menu item's action waited for the dialog")
        dialog = vantri.dialog("Settings Dialog")
        # The bridge answers while the dialog is open: its pages can be read.
        wait_find(dialog, "page tab", "RS232 Settings")
        press(wait_find(dialog, "push button", "Cancel"))
        vantri.wait_closed("Settings Dialog")
        # And the window goes on answering afterwards.
        wait_find(vantri.frame, "menu item", "Preference")


if __name__ == "__main__":
    unittest.main()
