"""A print beside the person, on the built program: Qt's real printer dialog, the
private scheduler of with-cups.sh and real X11 keys and clicks (xdotool), the window
read back over AT-SPI. A report on the print comes while the person types the next
receipt; the notice over the heading shows it, and every key and click goes on into
the form exactly as typed: Tab, Tab from "Skriv ut" is Nummer with a report showing,
Escape closes the report and leaves the focus, a report on a queue of 40 characters
without a blank keeps to the heading's band, one for the minimised window asks for
attention and reaches the desktop's notification service, and a day of twenty receipts by the keys
with the queue paused midway loses no key, ends nothing and prints every receipt. A print that waits on a silent print system lasts its
bound whatever the person does meanwhile (minimising and restoring, Enter held
down), and closing the window ends it at once.

    x11_printing.py PROGRAM [SCREENSHOT.png]

Run by x11-receipt.sh (Xvfb, a D-Bus session of its own, openbox where
ZELVUR_E2E_WM says so) inside with-cups.sh (CUPS_SERVER, ZELVUR_CUPS_QUEUE). An X
focus watch beside the checks: no window of the program but the printer dialog
ever takes the focus. Exits 0 when every check holds, 1 otherwise.
"""

import contextlib
import ctypes
import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

import x11_receipt
from gi.repository import Atspi
from x11_receipt import Failure, Session, check, find, find_role, is_focused, text_of, wait_for

QUEUE = os.environ.get("ZELVUR_CUPS_QUEUE", "")
WM = os.environ.get("ZELVUR_E2E_WM", "")
# Qt's printer dialog: its window title and its accept button, in Swedish.
DIALOG = "Skriv ut"
WAIT_TEXT = "Väntar på utskriftssystemet …"
# What the client allows an exchange with the print system, in seconds.
ANSWER_LIMIT = 5.0
# A slow typist: the time between two keys while a report is awaited.
SLOW_KEY = 0.12

WAITS_TITLE = "Kvittot väntar i kön"
WAITS_PROMPT = (f"Kvittot väntar i kön på skrivaren {QUEUE}, som är stoppad. "
                "Det skrivs ut först när skrivaren startas igen!!!")
NUMBER = "1042"
SILENT_TITLE = "Utskrift misslyckades"
SILENT_PROMPT = "Kvittot kunde inte skrivas ut. Utskriftssystemet svarar inte!!!"


class FocusWatch(threading.Thread):
    """Every window that has the X input focus, as (window, name, class), polled
    from a connection of its own every 10 ms until stopped."""

    class ClassHint(ctypes.Structure):
        _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]

    def __init__(self):
        super().__init__(daemon=True)
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_void_p)]
        x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(self.ClassHint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window may be gone between the two requests: its errors are ignored
        # (Xlib's own handler would end the process).
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._handler = handler_type(lambda display, event: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise Failure("the focus watch could not open the display")
        self.seen = []  # (window, name, class) in the order they had the focus
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def _describe(self, window):
        x = self.x
        name = ctypes.c_void_p()
        title = None
        if x.XFetchName(self.display, window, ctypes.byref(name)) and name.value:
            title = ctypes.string_at(name.value).decode("utf-8", "replace")
            x.XFree(name)
        hint = self.ClassHint()
        klass = None
        if x.XGetClassHint(self.display, window, ctypes.byref(hint)):
            if hint.res_class:
                klass = ctypes.string_at(hint.res_class).decode("utf-8", "replace")
            for part in (hint.res_name, hint.res_class):
                if part:
                    x.XFree(part)
        return title, klass

    def run(self):
        window = ctypes.c_ulong()
        revert = ctypes.c_int()
        last = None
        while not self.stopping.is_set():
            self.x.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
            # 0 is None, 1 PointerRoot: nothing of anyone's has the focus.
            if window.value != last and window.value > 1:
                title, klass = self._describe(window.value)
                with self.lock:
                    self.seen.append((window.value, title, klass))
            last = window.value
            time.sleep(0.01)

    def stop(self):
        self.stopping.set()
        self.join()
        self.x.XCloseDisplay(self.display)

    def since(self, mark):
        with self.lock:
            return list(self.seen[mark:])

    def mark(self):
        with self.lock:
            return len(self.seen)

    def has_focus(self, title):
        with self.lock:
            return bool(self.seen) and self.seen[-1][1] == title


class SilentServer(threading.Thread):
    """A local socket that takes every connection and never answers on it: a print
    system that has stopped answering."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(16)
        self.held = []

    def run(self):
        with contextlib.suppress(OSError):
            while True:
                connection, _ = self.sock.accept()
                self.held.append(connection)

    def close(self):
        self.sock.close()
        for connection in self.held:
            connection.close()


@contextlib.contextmanager
def environment(**values):
    saved = {name: os.environ.get(name) for name in values}
    os.environ.update(values)
    try:
        yield
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def scheduler(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def jobs_waiting():
    """The jobs that the private scheduler holds unprinted."""
    return len(scheduler("lpstat", "-o").splitlines())


class Printing:
    """A Session with what a print shows: the notice, the printer dialog, the focus."""

    def __init__(self, session, watch):
        self.s = session
        self.watch = watch
        self.dialogs = 0
        # The receipt window as mapped on the screen (the toolkit has an unmapped
        # window of the same name beside it, the client leader).
        self.xid = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(session.process.pid),
             "--name", "^Zelvur$"], check=True, capture_output=True, text=True).stdout.split()[0]

    def notice(self):
        """(title, prompt, button) of the notice while it shows, or None."""
        acc = find_role(self.s.window, "notification")
        if acc is None:
            return None
        if not acc.get_state_set().contains(Atspi.StateType.SHOWING):
            return None
        button = find_role(acc, "push button")
        # The prompt is the text of the notice's label, read by its name.
        label = find_role(acc, "label")
        prompt = label.get_name() if label else ""
        return acc.get_name(), prompt, button.get_name() if button else None

    def notice_button_focused(self):
        acc = find_role(self.s.window, "notification")
        button = find_role(acc, "push button") if acc else None
        return button is not None and is_focused(button)

    def wait_notice(self, title, timeout=x11_receipt.WAIT):
        return wait_for(f"the notice {title!r}",
                        lambda: (n := self.notice()) is not None and n[0] == title and n,
                        timeout)

    def dialog(self):
        return find(self.s.app, DIALOG, roles={"dialog"})

    def open_dialog(self):
        """Clicks "Skriv ut" and waits for Qt's printer dialog, with the keyboard."""
        self.s.click("Skriv ut")
        dialog = wait_for("the printer dialog", self.dialog)
        wait_for("the printer dialog to have the keyboard", lambda: self.watch.has_focus(DIALOG))
        self.dialogs += 1
        return dialog

    def accept_dialog(self, dialog, by_click):
        if by_click:
            button = find(dialog, DIALOG, roles={"push button"})
            if button is None:
                raise Failure("no button 'Skriv ut' in the printer dialog")
            self.s.point_at(button)
            x11_receipt.xdotool("click", "1")
        else:
            self.s.enter()
        wait_for("the printer dialog to close", lambda: self.dialog() is None)
        print(f"ok   the printer dialog accepted by {'a click' if by_click else 'Enter'}")

    def back_from_dialog(self):
        """The receipt window has the keyboard again once the dialog has closed, with
        the focus on "Skriv ut". A window manager gives it back; without one a click on
        the date, which takes no focus, has the window ask for it itself."""
        self.s.click("Datum")
        self.s.expect_focus("Skriv ut")

    def type_across_report(self, text, title, may_come_before=False, cause=None):
        """Types `text` a key at a time until the notice `title` shows, then the rest:
        the report comes between two of its keys. `cause`, where given, is called
        after the first key and is what makes the report come. With `may_come_before`,
        a report that came before the first key is taken too (what came before it is
        checked by the caller)."""
        if self.notice_is(title):
            if not may_come_before:
                raise Failure(f"the notice {title!r} showed before {text!r} was begun")
            self.s.type(text)
            print(f"ok   the report came before {text!r}")
            return
        for i, char in enumerate(text):
            if i == 1 and cause is not None:
                cause()
            if i == len(text) - 1 or (i > 0 and self.notice_is(title)):
                if not self.notice_is(title):
                    self.wait_notice(title)
                self.s.type(text[i:])
                print(f"ok   the report came after {text[:i]!r}, before {text[i:]!r}")
                return
            self.s.type(char)
            time.sleep(SLOW_KEY)

    def notice_is(self, title):
        n = self.notice()
        return n is not None and n[0] == title

    def expect_report(self, title, prompt):
        # The notice's title and its label reach us as two properties over AT-SPI, so
        # one read can see the new title beside the old prompt for a moment: the read
        # is repeated until the whole report shows, and checked as it stands then.
        with contextlib.suppress(Failure):
            wait_for(f"the notice {title!r} with its prompt",
                     lambda: self.notice() == (title, prompt, "Stäng"))
        n = self.notice() or (None, None, None)
        check("the notice's title", n[0], title)
        check("the notice's prompt", n[1], prompt)
        check("the notice's button", n[2], "Stäng")
        check("the notice's button has the focus", self.notice_button_focused(), False)

    def fields(self, expected):
        for name, text in expected:
            check(name, text_of(self.s.control(name)), text)


def clicked_to_waiting_report(p, by_click):
    """Types the receipt's number (an empty one stops the print with its message box)
    and prints to the default queue through the dialog."""
    p.s.type(NUMBER)
    p.s.wait_text("Nummer", NUMBER)
    dialog = p.open_dialog()
    p.accept_dialog(dialog, by_click)


def report_mid_word(p):
    """The job is held at the scheduler, so nothing is said of it yet; the person
    clicks into the seller's name and types on, pauses after the first key while the
    queue is paused, and the report of the job waiting in a paused queue arrives
    mid-word. The pause outlasts the program's first look at the held job, so what
    tells it is the printer's own event."""
    def pause_queue():
        time.sleep(1.5)
        scheduler("cupsdisable", QUEUE)

    scheduler("cupsenable", QUEUE)
    scheduler("lpadmin", "-p", QUEUE, "-o", "job-hold-until-default=indefinite")
    try:
        clicked_to_waiting_report(p, by_click=False)
        p.s.click("Säljare, namn")
        p.s.expect_focus("Säljare, namn")
        p.type_across_report("Nya Handeln AB och Co", WAITS_TITLE, cause=pause_queue)
    finally:
        # The scenarios after this one print to the same queue.
        scheduler("lpadmin", "-p", QUEUE, "-o", "job-hold-until-default=no-hold")
    p.s.wait_text("Säljare, namn", "Nya Handeln AB och Co")
    p.expect_report(WAITS_TITLE, WAITS_PROMPT)
    p.s.expect_focus("Säljare, namn")
    p.fields([("Nummer", NUMBER), ("Säljare, namn", "Nya Handeln AB och Co"),
              ("Säljare, adress", "")])


def report_on_enter_path(p):
    """"Nya", the report, Return, "Gatan 1": each in the field it was typed into."""
    clicked_to_waiting_report(p, by_click=True)
    p.s.click("Säljare, namn")
    p.s.expect_focus("Säljare, namn")
    p.s.type("Nya")
    p.s.wait_text("Säljare, namn", "Nya")
    p.expect_report(WAITS_TITLE, WAITS_PROMPT)
    p.s.enter()
    p.s.expect_focus("Säljare, adress")
    p.s.type("Gatan 1")
    p.s.wait_text("Säljare, adress", "Gatan 1")
    p.fields([("Säljare, namn", "Nya"), ("Säljare, adress", "Gatan 1"),
              ("Säljare, postadress", "")])
    p.s.expect_focus("Säljare, adress")


def report_on_price(p):
    """A row typed on Enter with the report after its price: the row is summed."""
    clicked_to_waiting_report(p, by_click=False)
    p.s.click("Rad 1, specifikation")
    p.s.expect_focus("Rad 1, specifikation")
    for field, text, after in (("Rad 1, specifikation", "Skruvar", "Rad 1, antal"),
                               ("Rad 1, antal", "2", "Rad 1, pris")):
        p.s.type(text)
        p.s.enter()
        p.s.expect_focus(after)
    p.s.type("100")
    p.s.wait_text("Rad 1, pris", "100")
    p.expect_report(WAITS_TITLE, WAITS_PROMPT)
    p.s.enter()
    p.s.expect_focus("Rad 2, specifikation")
    p.s.type("Spik")
    p.s.enter()
    p.s.expect_focus("Rad 2, antal")
    p.fields([("Rad 1, specifikation", "Skruvar"), ("Rad 1, antal", "2"), ("Rad 1, pris", "100"),
              ("Rad 1, summa", "200"), ("Rad 2, specifikation", "Spik"), ("Rad 2, antal", ""),
              ("Rad 2, pris", "")])


def one_print_one_job(p):
    """The queue paused before the print; after the dialog the person types the
    number and a name with spaces on Enter: one dialog, one job, all as typed."""
    before = jobs_waiting()
    clicked_to_waiting_report(p, by_click=True)
    # The report comes about half a second after the dialog, at the job's first poll:
    # during the click or the keys, or (in a slow build) just before them. Either way
    # the click and every key must reach the form.
    p.s.click("Nummer")
    p.s.expect_focus("Nummer")
    p.s.key("ctrl+a")
    p.type_across_report("1043", WAITS_TITLE, may_come_before=True)
    p.s.enter()
    p.s.expect_focus("Säljare, namn")
    p.s.type("Eva Ek och Son")
    p.s.enter()
    p.s.expect_focus("Säljare, adress")
    p.expect_report(WAITS_TITLE, WAITS_PROMPT)
    # Whatever those keys started has shown by now.
    time.sleep(1.0)
    p.fields([("Nummer", "1043"), ("Säljare, namn", "Eva Ek och Son"), ("Säljare, adress", "")])
    check("printer dialogs open", p.dialog() is not None, False)
    check("printer dialogs that took the keyboard", p.dialogs, 1)
    check("new jobs at the scheduler", jobs_waiting() - before, 1)
    p.s.expect_focus("Säljare, adress")


def tab_tab_through_report(p):
    """After a print the focus is on "Skriv ut"; with the report showing, Tab, Tab is
    Nummer as without it, and the next receipt typed there ("3002", Return, a name with
    blanks) lands in the form and ends nothing."""
    scheduler("cupsdisable", QUEUE)
    clicked_to_waiting_report(p, by_click=False)
    p.back_from_dialog()
    p.expect_report(WAITS_TITLE, WAITS_PROMPT)
    p.s.key("Tab", "Tab")
    p.s.expect_focus("Nummer")
    p.s.type("3002")
    p.s.enter()
    p.s.expect_focus("Säljare, namn")
    p.s.type("Nya Handeln AB")
    p.s.wait_text("Säljare, namn", "Nya Handeln AB")
    check("the program still runs", p.s.process.poll(), None)
    p.fields([("Nummer", "3002"), ("Säljare, namn", "Nya Handeln AB")])
    p.expect_report(WAITS_TITLE, WAITS_PROMPT)
    # Shift+Tab, Shift+Tab from Nummer is "Skriv ut" again, past the notice too.
    p.s.click("Nummer")
    p.s.key("shift+Tab", "shift+Tab")
    p.s.expect_focus("Skriv ut")


def escape_closes_report(p):
    """Escape while the report shows closes it; the focus stays in the field, whose
    text Escape leaves alone, and typing goes on there."""
    scheduler("cupsdisable", QUEUE)
    clicked_to_waiting_report(p, by_click=True)
    p.s.click("Säljare, namn")
    p.s.expect_focus("Säljare, namn")
    p.s.type("Eva")
    p.expect_report(WAITS_TITLE, WAITS_PROMPT)
    p.s.key("Escape")
    wait_for("the notice to close", lambda: p.notice() is None)
    p.s.expect_focus("Säljare, namn")
    p.s.type(" Ek")
    p.s.wait_text("Säljare, namn", "Eva Ek")
    p.fields([("Nummer", NUMBER), ("Säljare, namn", "Eva Ek")])
    p.s.expect_focus("Säljare, namn")
    # Without a report Escape does nothing.
    p.s.key("Escape")
    p.s.type("s")
    p.s.wait_text("Säljare, namn", "Eva Eks")
    check("the program still runs", p.s.process.poll(), None)


# A queue whose name is as long as a line of the notice, without a blank to break at.
LONG_QUEUE = "Kontorsskrivaren_vid_kassan_nummer_2_Gbg"
assert len(LONG_QUEUE) == 40


def long_printer_name(p):
    """A report naming a printer of 40 characters without blanks keeps to the heading's
    band, above the frames "Säljare:", "Betalningsätt:" (so spelt) and "Betalare:",
    cut with "…"; the
    tooltip's whole text reaches the screen reader as the label's name."""
    p.s.type(NUMBER)
    p.s.wait_text("Nummer", NUMBER)
    dialog = p.open_dialog()
    p.accept_dialog(dialog, by_click=False)
    title = WAITS_TITLE
    prompt = WAITS_PROMPT.replace(f"{QUEUE}, som är stoppad", f"{LONG_QUEUE}, som är stoppad "
                                  f"({LONG_QUEUE_REASON})")
    p.expect_report(title, prompt)
    notice = find_role(p.s.window, "notification")
    area = x11_receipt.screen_rect(notice)
    for caption in ("Säljare:", "Betalningsätt:", "Betalare:"):
        frame = find(p.s.window, caption)
        if frame is None:
            raise Failure(f"no frame {caption!r} on the accessibility bus")
        top = x11_receipt.screen_rect(frame)[1]
        if area[1] + area[3] > top:
            raise Failure(f"the notice {area} reaches down over {caption!r} (from y {top})")
        print(f"ok   the notice ends at y {area[1] + area[3]}, above {caption!r} at y {top}")
    # The text within the notice, not cut at its edge nor at the window's (the cut
    # with "…" itself is tst_printnotice's to read, and the screenshot's).
    x, y, width, height = x11_receipt.screen_rect(find_role(notice, "label"))
    inside = (area[0] <= x and x + width <= area[0] + area[2] and area[1] <= y
              and y + height <= area[1] + area[3])
    check("the notice's text inside the notice", inside, True)
    window = x11_receipt.screen_rect(p.s.window)
    check("the notice inside the window", area[0] + area[2] <= window[0] + window[2], True)
    check("the notice's description", notice.get_description(), ESCAPE_CLOSES)


ESCAPE_CLOSES = "Tryck på Esc för att stänga meddelandet."
# Why the long-named queue is stopped, in the printer's own words.
LONG_QUEUE_REASON = "Luckan till pappersfacket står öppen"


@contextlib.contextmanager
def long_queue():
    """The long-named queue, paused and the scheduler's default while the scenario runs."""
    scheduler("lpadmin", "-p", LONG_QUEUE, "-E", "-v", "cups-pdf:/", "-P",
              "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")
    scheduler("cupsdisable", "-r", LONG_QUEUE_REASON, LONG_QUEUE)
    scheduler("lpadmin", "-d", LONG_QUEUE)
    try:
        yield
    finally:
        scheduler("lpadmin", "-d", QUEUE)
        scheduler("cancel", "-a", LONG_QUEUE)
        scheduler("lpadmin", "-x", LONG_QUEUE)


NOTIFICATIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "app",
                             "fake_notifications.py")


def line_of(process):
    """The next line `process` writes, waited for at most WAIT seconds."""
    ready, _, _ = select.select([process.stdout], [], [], x11_receipt.WAIT)
    if not ready:
        raise Failure("the notification service said nothing")
    return process.stdout.readline()


def report_while_minimised(p):
    """The window minimised (under a window manager) when a report comes: the window
    asks for attention (its urgency hint) and the desktop's notification service on
    the session bus gets the report, title as summary and prompt as body."""
    if not WM:
        print("ok   (no window manager to minimise the window: nothing to check)")
        return
    service = subprocess.Popen([sys.executable, NOTIFICATIONS,
                                os.environ["DBUS_SESSION_BUS_ADDRESS"]],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        check("the notification service", line_of(service).strip(), "ready")
        scheduler("cupsenable", QUEUE)
        scheduler("lpadmin", "-p", QUEUE, "-o", "job-hold-until-default=indefinite")
        clicked_to_waiting_report(p, by_click=False)
        x11_receipt.xdotool("windowminimize", "--sync", p.xid)
        expect_wm_state(p.xid, "Iconic", "once minimised")
        scheduler("cupsdisable", QUEUE)
        sent = json.loads(line_of(service) or "null")
        check("the notification", sent,
              ["Zelvur", 0, "se.zelvur.Zelvur", WAITS_TITLE, WAITS_PROMPT, "se.zelvur.Zelvur"])
        # Qt asks through the window manager's _NET_WM_STATE where it offers that,
        # else by the urgency of WM_HINTS.
        hints = subprocess.run(["xprop", "-id", p.xid, "_NET_WM_STATE", "WM_HINTS"],
                               check=True, capture_output=True, text=True).stdout
        print(f"     {hints.strip()!r}")
        check("the window asks for attention",
              "_NET_WM_STATE_DEMANDS_ATTENTION" in hints or "urgent" in hints.lower(), True)
    finally:
        scheduler("lpadmin", "-p", QUEUE, "-o", "job-hold-until-default=no-hold")
        service.stdin.close()
        service.wait(timeout=x11_receipt.WAIT)


DAY = 20
PAUSED = range(8, 14)  # the receipts printed while the queue is paused


def completed_jobs():
    return len(scheduler("lpstat", "-W", "completed", "-o", QUEUE).splitlines())


def day_of_receipts(p):
    """Twenty receipts by real keys, each printed through the dialog and the next begun
    by Tab, Tab from "Skriv ut": the number, Return, the seller's name. The queue is
    paused for receipts 8 to 13, so reports come and go while the person types. Every
    key lands in its field, nothing ends, and every receipt prints."""
    # The jobs that earlier scenarios left held or waiting are no part of the day.
    scheduler("cancel", "-a", QUEUE)
    wait_for("the queue emptied", lambda: jobs_waiting() == 0)
    scheduler("cupsenable", QUEUE)
    done_before = completed_jobs()
    reports = set()
    for n in range(1, DAY + 1):
        if n == PAUSED.start:
            scheduler("cupsdisable", QUEUE)
        if n == PAUSED.stop:
            scheduler("cupsenable", QUEUE)
        number, seller = str(3000 + n), f"Handeln {n} och Co"
        if n > 1:
            p.s.key("Tab", "Tab")
        p.s.expect_focus("Nummer")
        p.s.key("ctrl+a")
        p.s.type(number)
        p.s.enter()
        p.s.expect_focus("Säljare, namn")
        p.s.key("ctrl+a")
        p.s.type(seller)
        p.s.wait_text("Säljare, namn", seller)
        p.fields([("Nummer", number), ("Säljare, namn", seller)])
        check(f"the program runs at receipt {n}", p.s.process.poll(), None)
        if (shown := p.notice()) is not None:
            reports.add(shown[0])
        dialog = p.open_dialog()
        p.accept_dialog(dialog, by_click=False)
        p.back_from_dialog()
    wait_for("every receipt printed",
             lambda: jobs_waiting() == 0 and completed_jobs() - done_before >= DAY, 60)
    check("receipts waiting at the scheduler", jobs_waiting(), 0)
    check("the program still runs", p.s.process.poll(), None)
    check("reports seen while the next receipt was typed", WAITS_TITLE in reports, True)


SCENARIOS = (report_mid_word, report_on_enter_path, report_on_price, one_print_one_job,
             tab_tab_through_report, escape_closes_report)


def minimised_and_enter_held(p):
    """A print waits on a silent print system; the window minimised and restored (under
    a window manager) and Enter held down on "Skriv ut" change nothing: the print
    ends at its bound with its reason."""
    p.s.type("1044")
    started = time.monotonic()
    p.s.click("Skriv ut")
    p.wait_notice(WAIT_TEXT)
    p.s.expect_focus("Skriv ut")
    if WM:
        x11_receipt.xdotool("windowminimize", "--sync", p.xid)
        expect_wm_state(p.xid, "Iconic", "once minimised")
        time.sleep(0.5)
        x11_receipt.xdotool("windowactivate", "--sync", p.xid)
        expect_wm_state(p.xid, "Normal", "once restored")
        p.s.expect_focus("Skriv ut")
        check("the wait after minimising and restoring", p.notice(),
              (WAIT_TEXT, WAIT_TEXT, "Avbryt"))
    x11_receipt.xdotool("keydown", "Return")
    time.sleep(1.5)
    x11_receipt.xdotool("keyup", "Return")
    check("the wait after Enter held down", p.notice(), (WAIT_TEXT, WAIT_TEXT, "Avbryt"))
    p.expect_report(SILENT_TITLE, SILENT_PROMPT)
    took = time.monotonic() - started
    if not ANSWER_LIMIT - 0.3 <= took <= ANSWER_LIMIT + 1.5:
        raise Failure(f"the print ended {took:.2f} s after the click; its bound is "
                      f"{ANSWER_LIMIT} s")
    print(f"ok   the print ended at its bound, {took:.2f} s after the click")
    time.sleep(1.0)
    check("the notice a second later", p.notice(), (SILENT_TITLE, SILENT_PROMPT, "Stäng"))
    check("message boxes or dialogs", p.s.any_message_box(), None)
    p.fields([("Nummer", "1044"), ("Säljare, namn", "")])
    p.s.expect_focus("Skriv ut")


def expect_wm_state(window, state, when):
    """The window manager sets the window's state after the change that xdotool waits
    for (the window unmapped, or shown): it is waited for."""
    try:
        wait_for(f"the window's state {state!r} {when}", lambda: wm_state(window) == state)
    except Failure:
        check(f"the window's state {when}", wm_state(window), state)
    print(f"ok   the window's state {when}: {state!r}")


def wm_state(window):
    """The window's ICCCM state as the window manager set it: Normal, Iconic, ..."""
    out = subprocess.run(["xprop", "-id", window, "WM_STATE"], check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        if "window state:" in line:
            return line.split(":", 1)[1].strip()
    return None


def closed_while_waiting(p):
    """Closing the window (its close button, or Avsluta without a window manager)
    while a print waits ends the program at once."""
    p.s.type("1045")
    p.s.click("Skriv ut")
    p.wait_notice(WAIT_TEXT)
    if WM:
        press = close_button(p.xid)
        how = "the window manager's close button"
    else:
        p.s.point_at("Avsluta")
        press = ["click", "1"]
        how = "Avsluta"
    clicked = time.monotonic()
    x11_receipt.xdotool(*press)
    code = p.s.process.wait(timeout=x11_receipt.WAIT)
    took = time.monotonic() - clicked
    check(f"exit status after {how}", code, 0)
    if took > 0.5:
        raise Failure(f"the program ended {took:.2f} s after {how}")
    print(f"ok   the program ended {took:.2f} s after {how}")


def close_button(xid):
    """Points at the close button of the window manager's frame, the last button at
    the right end of the title bar above the window; the click that presses it."""
    tree = subprocess.run(["xwininfo", "-children", "-id", xid], check=True,
                          capture_output=True, text=True).stdout
    parent = next(line.split()[3] for line in tree.splitlines()
                  if line.strip().startswith("Parent window id:"))
    frame = geometry(parent)
    client = geometry(xid)
    title_height = client[1] - frame[1]
    if title_height < 8:
        raise Failure(f"no title bar above the window: frame {frame}, window {client}")
    x = frame[0] + frame[2] - title_height // 2 - 2
    y = frame[1] + title_height // 2
    x11_receipt.move_pointer(x, y)
    return ["click", "1"]


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", window], check=True, capture_output=True,
                          text=True).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def screenshot(s, path):
    screen = os.path.join(tempfile.gettempdir(), f"zelvur-print-{os.getpid()}.png")
    try:
        subprocess.run(["import", "-window", "root", screen], check=True)
        x, y, width, height = x11_receipt.screen_rect(s.window)
        subprocess.run(["convert", screen, "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                       check=True)
        print(f"ok   screenshot {path}")
    finally:
        if os.path.exists(screen):
            os.remove(screen)


def focus_kept(watch, mark, main_window):
    """Each window that had the focus since `mark`: the receipt window, Qt's printer
    dialog, or a window that is not the program's (the window manager's own)."""
    seen = watch.since(mark)
    klass = next((k for w, _, k in seen if w == main_window), None)
    if klass is None:
        raise Failure("the receipt window never had the focus")
    others = sorted({(title, k) for w, title, k in seen
                     if w != main_window and title != DIALOG and k == klass})
    check("windows of the program other than the printer dialog that took the focus",
          others, [])


def main():
    program = sys.argv[1]
    picture = sys.argv[2] if len(sys.argv) > 2 else None
    if not QUEUE:
        print("FAIL no private scheduler: run under with-cups.sh")
        return 1
    watch = FocusWatch()
    watch.start()
    failed = False
    silent_path = os.path.join(tempfile.mkdtemp(prefix="zelvur-silent-"), "cups.sock")
    silent = SilentServer(silent_path)
    silent.start()
    runs = [(scenario, {}) for scenario in SCENARIOS]
    runs += [(long_printer_name, {}), (report_while_minimised, {}), (day_of_receipts, {})]
    runs += [(minimised_and_enter_held, {"CUPS_SERVER": silent_path}),
             (closed_while_waiting, {"CUPS_SERVER": silent_path})]
    # ZELVUR_E2E_ONLY=name,name runs those scenarios alone (while working on them).
    only = [name for name in os.environ.get("ZELVUR_E2E_ONLY", "").split(",") if name]
    if only:
        runs = [(scenario, env) for scenario, env in runs if scenario.__name__ in only]
    try:
        for scenario, env in runs:
            print(f"--   {scenario.__name__}")
            mark = watch.mark()
            try:
                with environment(**env):
                    s = Session(program)
                queue = long_queue() if scenario is long_printer_name else contextlib.nullcontext()
                try:
                    p = Printing(s, watch)
                    s.expect_focus("Nummer")
                    with queue:
                        scenario(p)
                    if picture and scenario is long_printer_name:
                        screenshot(s, picture)
                    focus_kept(watch, mark, int(p.xid))
                finally:
                    s.close()
            except Failure as failure:
                print(f"FAIL {scenario.__name__}: {failure}")
                failed = True
    finally:
        watch.stop()
        silent.close()
        os.remove(silent_path)
        os.rmdir(os.path.dirname(silent_path))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
