"""Shared fixture of the end-to-end tests: starts the real vantri binary and the simulated
instruments, finds controls through the accessibility tree (AT-SPI), presses keys with
xdotool, waits with timeouts, and always cleans up.

The tests run inside a private D-Bus session with its own accessibility bus (run_e2e.sh).
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_DIR = os.environ.get("VANTRI_BUILD_DIR") or os.path.join(HERE, "..", "..", "build")
VANTRI = os.path.join(BUILD_DIR, "vantri")
INSTRUMENT = os.path.join(BUILD_DIR, "tools", "instrument", "vantri-instrument")
GPIB_SIM_DIR = os.path.join(BUILD_DIR, "tools", "gpib_sim")
GPIB_ADAPTER = os.path.join(BUILD_DIR, "tools", "gpib_adapter", "vantri-gpib-adapter")
SETTINGS_TOOL = os.path.join(BUILD_DIR, "tools", "settings_tool", "vantri-settings")
VERSION = "0.5.8"
DASH = "\u2014"

# Generous: a loaded machine may take seconds to start a GTK program.
TIMEOUT = float(os.environ.get("VANTRI_E2E_TIMEOUT", "30"))


def wait_for(what, condition, timeout=TIMEOUT):
    """Polls until condition() gives a true value and returns it; fails after the timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except AssertionError:
            raise
        except Exception as error:  # an object may vanish while the tree changes
            last_error = error
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s%s" % (
                what, " (last error: %s)" % last_error if last_error else ""))
        time.sleep(0.05)


def read_bytes(path):
    """Whole content of a file, or None when it does not exist."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


# ---- the accessibility tree -------------------------------------------------------------

def fresh(node):
    """The node with the properties it has now, not those remembered from an earlier look."""
    node.clear_cache()
    return node


def describe(node):
    return "[%s] %r" % (node.getRoleName(), node.name)


def descendants(root, role=None, name=None, where=None):
    """The descendants of root with that role name, name and property (each optional),
    depth first, as they are found."""
    for child in root:
        if child is None:
            continue
        if ((role is None or child.getRoleName() == role)
                and (name is None or child.name == name)
                and (where is None or where(child))):
            yield child
        yield from descendants(child, role, name, where)


def find(root, role=None, name=None, where=None):
    """The first such descendant, or None."""
    return next(descendants(root, role, name, where), None)


def child(root, role=None, name=None):
    """The first such child of root (not a deeper descendant), or None."""
    return next((c for c in root if c is not None
                 and (role is None or c.getRoleName() == role)
                 and (name is None or c.name == name)), None)


def wait_find(root, role=None, name=None, where=None, timeout=TIMEOUT):
    return wait_for("%s %r" % (role or "object", name),
                    lambda: find(root, role, name, where), timeout)


def press(node):
    """Runs the node's first action: a native button's or a menu item's click. The program
    opens a menu item's modal dialog after the action has returned; a button's action that
    ran a dialog's own loop would stop the accessibility bridge until the dialog closed."""
    action = node.queryAction()
    assert action.nActions > 0, "%s has no action" % describe(node)
    action.doAction(0)


def click(node):
    """A left click in the middle of the node, with the display's real pointer."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    assert box.width > 0 and box.height > 0, "%s is not on the screen" % describe(node)
    xdotool("mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2))
    xdotool("click", "1")


def choose(combo, text):
    """Selects the entry of a drop-down list by its text, as a pick from the list does."""
    menu = combo[0]
    names = [item.name for item in menu]
    assert text in names, "%r is not among %r" % (text, names)
    combo.querySelection().selectChild(names.index(text))
    wait_for("%r chosen" % text, lambda: fresh(combo).name == text)


def set_text(entry, text):
    entry.queryEditableText().setTextContents(text)


def clipboard_text():
    """What the desktop's clipboard holds now (asked of the program that owns it)."""
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, Gtk
    return Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()


def make_settings(path, **columns):
    """Makes a settings file through vantri's own settings code (tools/settings_tool)."""
    subprocess.run([SETTINGS_TOOL, path] + ["%s=%s" % item for item in columns.items()],
                   check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL)


def xdotool(*args):
    subprocess.run(["xdotool"] + list(args), check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL)


# ---- processes --------------------------------------------------------------------------

class Instrument:
    """The simulated serial instrument on a pseudo-terminal, with a transcript of all it
    received and a stable link to its port."""

    def __init__(self, folder, *options):
        self.transcript = os.path.join(folder, "transcript.bin")
        self.link = os.path.join(folder, "instrument-port")
        self.process = subprocess.Popen(
            [INSTRUMENT, "--transcript", self.transcript, "--link", self.link] + list(options),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.path = self.process.stdout.readline().decode().strip()
        if not self.path:
            self.stop()
            raise AssertionError("the instrument did not start: %s"
                                 % self.process.stderr.read().decode())

    def received(self):
        return read_bytes(self.transcript) or b""

    def wait_received(self, expected):
        """Waits until the transcript holds exactly these bytes."""
        try:
            wait_for("the instrument to receive %r" % expected,
                     lambda: self.received() == expected, timeout=TIMEOUT / 2)
        except AssertionError:
            raise AssertionError("the instrument received %r, not %r"
                                 % (self.received(), expected))

    def speed(self):
        """The line speed set on the port, in bits per second."""
        fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            code = termios.tcgetattr(fd)[5]
        finally:
            os.close(fd)
        for name in dir(termios):
            if name.startswith("B") and name[1:].isdigit() and getattr(termios, name) == code:
                return int(name[1:])
        return None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


class Program:
    """One run of the real vantri binary, found in the accessibility tree by its process."""

    def __init__(self, test, args, env=None):
        self.test = test
        self.out_path = os.path.join(test.home, "vantri-%d.out" % test.runs)
        self.err_path = os.path.join(test.home, "vantri-%d.err" % test.runs)
        test.runs += 1
        environment = dict(os.environ)
        # The tests run with the toolkit's accessibility bridge switched off: not this one.
        environment.pop("NO_AT_BRIDGE", None)
        environment["HOME"] = test.home
        environment.update(env or {})
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([VANTRI] + list(args), cwd=test.home,
                                            env=environment, stdout=out, stderr=err)
        self.app = None
        self.frame = None

    def start(self):
        """Waits until the main window is in the accessibility tree; returns self."""
        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            if self.process.poll() is not None:
                raise AssertionError("vantri ended at start with %d: %s"
                                     % (self.process.returncode, self.stderr()))
            for app in desktop:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            return None

        self.app = wait_for("vantri in the accessibility tree", application)
        # The main window, not the "Debug Log" of -d beside it.
        self.frame = wait_for("the main window", lambda: find(
            self.app, "frame", where=lambda n: n.name.startswith("vantri ")))
        self.output = wait_find(self.frame, "text", "Output")
        self.console = wait_find(self.frame, "text", "Input",
                                 where=lambda n: n.getState().contains(pyatspi.STATE_EDITABLE))
        # On the display too, before anything is clicked or typed.
        self.main_window()
        return self

    def stdout(self):
        return (read_bytes(self.out_path) or b"").decode(errors="replace")

    def stderr(self):
        return (read_bytes(self.err_path) or b"").decode(errors="replace")

    def menu(self, *path):
        """Chooses a menu item by the names along its path, with the mouse as a person does.
        (test_dialogs chooses items through their accessibility action instead.)"""
        node = self.frame
        for name in path:
            node = wait_find(node, None, name)
            wait_for("%r on the screen" % name,
                     lambda: fresh(node).getState().contains(pyatspi.STATE_SHOWING))
            click(node)

    def submenu(self, top, name, item):
        """Chooses an item of a submenu: the pointer rests on the submenu to open it, as a
        person's does, then clicks the item."""
        menu = wait_find(self.frame, None, top)
        click(menu)
        submenu = wait_find(menu, "menu", name)
        wait_for("the %r submenu on the screen" % name,
                 lambda: fresh(submenu).getState().contains(pyatspi.STATE_SHOWING))
        box = submenu.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2))
        entry = wait_find(submenu, None, item)
        wait_for("%r on the screen" % item,
                 lambda: fresh(entry).getState().contains(pyatspi.STATE_SHOWING))
        click(entry)

    def tool(self, name):
        """The toolbar button of that name."""
        return wait_find(self.frame, where=lambda n: n.name == name and n.getRoleName() in (
            "push button", "toggle button", "radio button"))

    def combo(self, current_text):
        """The drop-down list of the serial panel that shows this text now."""
        return wait_find(self.frame, "combo box", current_text)

    def output_text(self):
        """The text the output view shows now."""
        return fresh(self.output).description

    def wait_output(self, text):
        """Waits until the output view shows the text somewhere on its page."""
        try:
            return wait_for("%r in the output view" % text, lambda: text in self.output_text())
        except AssertionError:
            raise AssertionError("the output view shows %r, not %r"
                                 % (self.output_text(), text))

    def windows_titled(self, title):
        """The X windows of the program with that title."""
        return subprocess.run(["xdotool", "search", "--pid", str(self.process.pid),
                               "--onlyvisible", "--name", title],
                              capture_output=True, text=True, timeout=TIMEOUT).stdout.split()

    def has_window_titled(self, title):
        return bool(wait_for("a window titled %r" % title,
                             lambda: self.windows_titled("^%s$" % title)))

    def main_window(self):
        """The X window of the main window, once it is shown."""
        return wait_for("the main window on the display",
                        lambda: self.windows_titled("^vantri "))[0]

    def focus_window(self):
        """Gives the main window the display's keyboard focus (no window manager runs)."""
        xdotool("windowfocus", "--sync", self.main_window())

    def title(self):
        """The main window's title as the accessibility tree shows it now."""
        return fresh(self.frame).name

    def wait_title(self, title):
        try:
            wait_for("the title %r" % title, lambda: self.title() == title)
        except AssertionError:
            raise AssertionError("the title is %r, not %r" % (self.title(), title))

    def alive(self):
        return self.process.poll() is None

    def keys(self, *keys):
        """Presses keys (xdotool names, such as ctrl+c) in the main window as they are."""
        self.focus_window()
        for key in keys:
            xdotool("key", key)

    def console_text(self):
        return fresh(self.console).queryText().getText(0, -1)

    def focus_console(self):
        self.focus_window()
        self.console.queryComponent().grabFocus()
        try:
            wait_for("the console to have the focus",
                     lambda: fresh(self.console).getState().contains(pyatspi.STATE_FOCUSED),
                     timeout=5)
        except AssertionError:
            # Without a window manager the window may hold the keyboard without GTK saying
            # so: where the input line had the focus before the window got the keyboard, its
            # state is not told again. A click in it is what a person would do.
            click(self.console)
            wait_for("the console to have the focus or take the keys",
                     lambda: fresh(self.console).getState().contains(pyatspi.STATE_FOCUSED)
                     or self.console_has_keys())

    def console_has_keys(self):
        """Whether keys typed now reach the input line: a space typed and taken back."""
        before = self.console_text()
        xdotool("key", "space")
        try:
            wait_for("the space", lambda: self.console_text() != before, timeout=2)
        except AssertionError:
            return False
        xdotool("key", "BackSpace")
        wait_for("the space taken back", lambda: self.console_text() == before, timeout=2)
        return True

    def type_line(self, text, end="Return"):
        """Types the text into the console, then the end key (None for none)."""
        self.focus_console()
        if text:
            xdotool("type", "--delay", "20", text)
        if end:
            xdotool("key", end)

    def window(self, title):
        """The program's top-level window (a dialog too) of that title, or None."""
        for node in self.app:
            if node is not None and node.name == title:
                return node
        return None

    def dialog(self, title):
        """Waits for a dialog of the program with that title."""
        return wait_for("the window %r" % title, lambda: self.window(title))

    def wait_closed(self, title):
        wait_for("the window %r to close" % title, lambda: not self.window(title))

    def file_dialog(self, title, path):
        """Answers the file selector of that title with a path, as typed into its name field."""
        dialog = self.dialog(title)

        def name_field():
            return find(dialog, "text", where=lambda n: n.getState().contains(
                pyatspi.STATE_EDITABLE) and n.getState().contains(pyatspi.STATE_SHOWING))
        try:
            entry = wait_for("the file name field", name_field, timeout=3)
        except AssertionError:
            # An open dialog shows its location field on Ctrl+L.
            window = wait_for("the dialog on the display",
                              lambda: self.windows_titled("^%s$" % title))[0]
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "--window", window, "ctrl+l")
            entry = wait_for("the file name field", name_field)
        set_text(entry, path)
        press(wait_find(dialog, "push button", where=lambda n: n.name in ("Save", "Open")))
        self.wait_closed(title)

    def close(self):
        """Ends the program through its menu and waits for the process; its exit code."""
        self.menu("File", "Exit")
        return self.wait_exit()

    def wait_exit(self):
        try:
            return self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("vantri did not end")

    def kill(self):
        """Ends a run the test left (it failed on the way): what the program said helps."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
            sys.stderr.write("\n--- vantri %s, killed; its error output:\n%s\n"
                             % (" ".join(self.process.args[1:]), self.stderr()[-4000:]))


class VantriTestCase(unittest.TestCase):
    """A test with its own home folder; every program and instrument it starts ends with it."""

    def setUp(self):
        if not os.path.exists(VANTRI):
            self.fail("%s is not built" % VANTRI)
        self.home = tempfile.mkdtemp(prefix="vantri-e2e-")
        self.runs = 0
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    def start_instrument(self, *options):
        instrument = Instrument(self.home, *options)
        self.addCleanup(instrument.stop)
        return instrument

    def run_vantri(self, *args, env=None):
        """Starts vantri; it is killed at the end of the test if still running."""
        program = Program(self, args, env)
        self.addCleanup(program.kill)
        return program

    def start_vantri(self, *args, env=None):
        """Starts vantri and waits for its window."""
        return self.run_vantri(*args, env=env).start()
