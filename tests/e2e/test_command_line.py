"""What the command line does to a start: the usage text, an unknown option, and a settings
file that is no database."""

import os
import subprocess
import unittest

from vantri_e2e import TIMEOUT, VANTRI, VERSION, VantriTestCase, click, find, read_bytes, wait_find, wait_for

USAGE = (
    "usage vantri [options] [configfile]\n"
    "      vantri [options] PORT [configfile]\n"
    "Valid options are:\n"
    "-d             : debug facilities (the Debug Log window)\n"
    "-f file        : use file for load/save program settings\n"
    "                 default is vantri.db in the working directory\n"
    "                 (for example vantri -f ~/myconfig.db)\n"
    "-b N, --baud N : open PORT at N bits per second\n"
    "                 (default: the rate stored in the settings)\n"
    "-h, --help     : print this\n"
    "-V, --version  : print the program's name and version\n"
    "-x             : omit check for GPIB (disables GPIB support)\n"
    "PORT opens at start with the stored line settings: a device\n"
    "(/dev/ttyUSB0, /dev/serial/by-id/...), com1 for /dev/ttyS0,\n"
    "rfc2217://host:port or socket://host:port.\n"
    "When vantri is started from a file manager or a desktop entry,\n"
    "the settings file can also be given as the last argument\n"
    "without -f\n")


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

    def test_version_prints_name_and_version_without_a_window_or_a_file(self):
        environment = dict(os.environ, HOME=self.home)
        environment.pop("DISPLAY", None)  # no window could be made
        for args in (["--version"], ["-V"], ["-x", "-V", "other.db"]):
            run = subprocess.run([VANTRI] + args, cwd=self.home, env=environment,
                                 capture_output=True, timeout=TIMEOUT)
            self.assertEqual(0, run.returncode, args)
            self.assertEqual("vantri %s\n" % VERSION, run.stdout.decode())
            self.assertEqual("", run.stderr.decode())
        self.assertEqual([], os.listdir(self.home), "a file was made")

    def test_unknown_option_and_a_settings_file_that_is_no_database(self):
        settings = os.path.join(self.home, "notes.db")
        junk = b"These are my notes, not settings.\n" + bytes(range(256)) * 8
        with open(settings, "wb") as f:
            f.write(junk)

        vantri = self.start_vantri("-q", "--frobnicate", settings)
        # One message for each unknown option, a long one whole.
        wait_for("the unknown option messages",
                 lambda: vantri.stderr().startswith(
                     "%s: unknown option -q\n%s: unknown option --frobnicate\n"
                     % (VANTRI, VANTRI)))
        # The message line says what is wrong with the file.
        wait_find(vantri.frame, "label",
                  where=lambda n: n.name.startswith("Settings file %s: " % settings))

        # The defaults are in force: the serial page shows them.
        vantri.menu("Options", "Preference")
        dialog = vantri.dialog("Settings Dialog")
        selector = wait_find(dialog, "combo box", where=lambda n: find(n, "text") is not None)
        self.assertEqual("com1", find(selector, "text").queryText().getText(0, -1).split(" ")[0])
        bauds = wait_find(dialog, "combo box",
                          where=lambda n: find(n, "menu item", "921600") is not None)
        wait_for("the baud rate 19200 shown",
                 lambda: find(bauds, "text").queryText().getText(0, -1) == "19200")
        click(wait_find(dialog, "push button", "Cancel"))
        vantri.wait_closed("Settings Dialog")

        self.assertEqual(0, vantri.close())
        self.assertEqual(junk, read_bytes(settings), "the file was changed")
        self.assertEqual(["notes.db"], [f for f in os.listdir(self.home) if f.endswith(".db")])


if __name__ == "__main__":
    unittest.main()
