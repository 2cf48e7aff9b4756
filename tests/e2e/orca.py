"""Runs GNOME's screen reader Orca on the current X display and D-Bus session and
collects what it says.

    with Orca() as orca:          # started and ready, or Unavailable
        mark = orca.mark()
        ...                       # real keys and clicks at the program
        orca.wait_said("Nummer", since=mark)
        lines = orca.said(since=mark)

Every wait ends in Failed (a timeout, or Orca gone) after a bound that grows with
the machine's load: many runs side by side make every Orca slow.

Speech is switched off (-d speech): Orca then speaks to no synthesizer, yet writes
every utterance into its debug file as a "SPEECH OUTPUT: '...'" line, the same
whatever sound the machine has. The debug file is a pseudo-terminal, which Orca
writes line by line; a thread reads it as it comes.

Orca refuses to start beside another Orca of the same user (it looks with pgrep),
so each one runs in a process namespace of its own (unshare --pid, as root) and
parallel runs do not see each other. It keeps its settings in a temporary home of
its own and GSettings in memory, so nothing of the user's desktop is read or
written. Needs DISPLAY, DBUS_SESSION_BUS_ADDRESS and the orca package.
"""

import os
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

# The utterance, then perhaps the voice and the voice's settings.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?(?:\{.*\})?$")
READY = "ORCA: Starting registry"
WAIT = 30.0  # seconds, on an idle machine
# Orca's debug output for each event it handles, from its "Dequeued" line on:
# "vvvvv PROCESS OBJECT EVENT type vvvvv", the event and the source's properties,
# then "^^^^^ PROCESS OBJECT EVENT type ^^^^^" once it has dealt with it.
EVENT_START = re.compile(r"^vvvvv PROCESS OBJECT EVENT (\S+) vvvvv$")
EVENT_END = re.compile(r"^\^\^\^\^\^ PROCESS OBJECT EVENT (\S+) \^\^\^\^\^$")


def bound(base):
    """`base` seconds scaled by the load per core above one: twenty Orcas on fifteen
    cores each take about twice as long over every event."""
    try:
        load = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        load = 1.0
    return base * max(1.0, load)


class Unavailable(Exception):
    """Orca cannot run here (not installed, no process namespace)."""


class Failed(Exception):
    """Orca did not do what was waited for in time, or ended."""


class Orca:
    def __init__(self, wait=WAIT):
        self.wait = wait
        self.lines = []  # every line of the debug file so far
        self._lock = threading.Lock()
        self._grew = threading.Condition(self._lock)
        self.process = None
        self.home = None
        self.log = None  # a copy of the whole debug file, if asked for

    # -- start and stop -----------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        if shutil.which("orca") is None:
            raise Unavailable("orca is not installed")
        if shutil.which("unshare") is None or subprocess.run(
                ["unshare", "--pid", "--fork", "--mount-proc", "true"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            raise Unavailable("no process namespace for Orca")
        self.home = tempfile.mkdtemp(prefix="zelvur-orca-")
        env = dict(os.environ)
        for var, sub in (("HOME", ""), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_RUNTIME_DIR", "run")):
            path = os.path.join(self.home, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[var] = path
        env["GSETTINGS_BACKEND"] = "memory"
        # Orca's own words ("text", "combo box") in English, whatever the locale.
        env["LC_ALL"] = "C.UTF-8"
        env.pop("LANGUAGE", None)
        env.pop("SESSION_MANAGER", None)
        master, slave = pty.openpty()
        self._master = master
        tty = os.ttyname(slave)
        self.process = subprocess.Popen(
            ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
             "orca", "-d", "speech", "-d", "braille", "-d", "main-window",
             "-d", "splash-window", "-u", os.path.join(self.home, "prefs"),
             "--debug-file", tty],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        # The terminal stays open here too: a read from a terminal whose other
        # end nobody holds fails, and Orca opens it only after a while.
        self._slave = slave
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        try:
            self.wait_line(lambda line: READY in line, "Orca to start")
        except BaseException:
            self.stop()
            raise

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self._grew:
                self.lines.extend(line.decode("utf-8", "replace").rstrip("\r")
                                  for line in complete)
                self._grew.notify_all()

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            # unshare passes the signal on; --kill-child ends what is left.
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        for end in ("_slave", "_master"):
            fd = getattr(self, end, None)
            if fd is not None:
                os.close(fd)
                setattr(self, end, None)
        if self.log:
            with open(self.log, "w", encoding="utf-8") as out:
                out.write("\n".join(self.lines) + "\n")
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None

    # -- what it said -------------------------------------------------------

    def mark(self):
        """A position in the debug file: said(since=mark) is what came after it."""
        with self._lock:
            return len(self.lines)

    def said(self, since=0):
        """The utterances since `since`, in order."""
        with self._lock:
            lines = self.lines[since:]
        return [m.group(1) for m in map(SPEECH.search, lines) if m]

    def wait_line(self, match, what, since=0):
        """The first line after `since` for which `match` holds, as soon as it comes."""
        return self.lines[self.wait_index(match, what, since)]

    def wait_index(self, match, what, since=0):
        limit = bound(self.wait)
        end = time.monotonic() + limit
        seen = since
        with self._grew:
            while True:
                for index in range(seen, len(self.lines)):
                    if match(self.lines[index]):
                        return index
                seen = len(self.lines)
                if self.process.poll() is not None:
                    raise Failed(f"Orca ended with {self.process.returncode} before {what}")
                left = end - time.monotonic()
                if left <= 0:
                    raise Failed(f"gave up waiting {limit:.0f} s for {what}")
                self._grew.wait(min(left, 0.2))

    def wait_handled(self, match, what, since=0):
        """Waits until Orca has dealt with an event after `since` whose debug output
        (the lines of one event, from its start to its end) `match` accepts; returns
        the position after it. Orca handles the events one at a time in the order
        they came, so every event sent before that one has been dealt with too."""
        start = since
        while True:
            first = self.wait_index(lambda line: EVENT_START.match(line) is not None,
                                    what, start)
            last = self.wait_index(lambda line: EVENT_END.match(line) is not None,
                                   what, first + 1)
            with self._lock:
                block = self.lines[first:last + 1]
            if match(block):
                return last + 1
            start = last + 1

    def wait_said(self, text, since=0):
        """Waits until an utterance that contains `text` came after `since`."""
        def spoken(line):
            m = SPEECH.search(line)
            return m is not None and text in m.group(1)
        return SPEECH.search(self.wait_line(spoken, f"Orca to say {text!r}", since)).group(1)

