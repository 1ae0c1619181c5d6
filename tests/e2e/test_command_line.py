"""What the command line does to a start: the usage text, an unknown option, and a settings
file that is no database."""

import os
import subprocess
import unittest

from vantri_e2e import TIMEOUT, VANTRI, VantriTestCase, click, find, read_bytes, wait_find, wait_for

USAGE = (
    "usage vantri [options] [configfile]\n"
    "Valid options are:\n"
    "-d      : debug facilities\n"
    "-f file : use file for load/save program settings\n"
    "          default is vantri.db in the working directory\n"
    "          (for example vantri -f ~/myconfig.db)\n"
    "-h      : print this\n"
    "-x      : omit check for GPIB (disables GPIB support)\n"
    "At starting vantri automatically by double click in the\n"
    "microsoft explorer, the config file can also be committed\n"
    "as the last parameter without -f\n")


class CommandLine(VantriTestCase):

    def test_help_prints_the_usage_and_starts_nothing(self):
        # Options before -h change nothing, those after it are not read.
        run = subprocess.run([VANTRI, "-x", "-h", "-q", "other.db"], cwd=self.home,
                             env=dict(os.environ, HOME=self.home), capture_output=True,
                             timeout=TIMEOUT)
        self.assertEqual(0, run.returncode)
        self.assertEqual(USAGE, run.stdout.decode())
        self.assertEqual("", run.stderr.decode())
        self.assertEqual([], os.listdir(self.home), "a file was made")

    def test_unknown_option_and_a_settings_file_that_is_no_database(self):
        settings = os.path.join(self.home, "notes.db")
        junk = b"These are my notes, not settings.\n" + bytes(range(256)) * 8
        with open(settings, "wb") as f:
            f.write(junk)

        vantri = self.start_vantri("-q", settings)
        wait_for("the unknown option message",
                 lambda: "%s: unknown option -q\n" % VANTRI in vantri.stderr())
        # The message line says what is wrong with the file.
        wait_find(vantri.frame, "label",
                  where=lambda n: n.name.startswith("Settings file %s: " % settings))

        # The defaults are in force: the serial page shows them.
        vantri.menu("Options", "Preference")
        dialog = vantri.dialog("Settings Dialog")
        selector = wait_find(dialog, "combo box", where=lambda n: find(n, "text") is not None)
        self.assertEqual("com1", find(selector, "text").queryText().getText(0, -1).split(" ")[0])
        wait_find(dialog, "combo box", "19200",
                  where=lambda n: find(n, "menu item", "921600") is not None)
        click(wait_find(dialog, "push button", "Cancel"))
        vantri.wait_closed("Settings Dialog")

        self.assertEqual(0, vantri.close())
        self.assertEqual(junk, read_bytes(settings), "the file was changed")
        self.assertEqual(["notes.db"], [f for f in os.listdir(self.home) if f.endswith(".db")])


if __name__ == "__main__":
    unittest.main()
