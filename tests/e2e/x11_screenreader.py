"""The built program read by the screen reader Orca on a real X server: the Enter
path, the checks' message boxes and the longest chain of them, with real X11 keys
and clicks (xdotool), the focus read back over AT-SPI and Orca's speech read from
its debug file (orca.py). Also the payment box's open list, a real popup here.

    x11_screenreader.py PROGRAM [ORCA-LOG]

Run by x11-receipt.sh (Xvfb, a D-Bus session of its own). Exits 0 when every check
holds, 1 otherwise, 77 when Orca cannot run here.
"""

import re
import subprocess
import sys
import traceback

import orca
import x11_receipt
from x11_receipt import Failure, check, wait_for

# The accessible names of the controls that take the focus.
FIELDS = (["Nummer", "Säljare, namn", "Säljare, adress", "Säljare, postadress",
           "Betalningssätt", "Betalare, namn", "Betalare, adress", "Betalare, postadress"]
          + [f"Rad {row}, {what}" for row in range(1, 11)
             for what in ("specifikation", "antal", "pris", "summa")]
          + ["Ort", "Frakt", "Fakturaavgift", "Namnförtydligande", "Skriv ut", "Avsluta"])


def field_of(utterance):
    """The field that an utterance names ("Säljare, namn text." names "Säljare, namn"),
    or None. The longest name wins: "Rad 10, pris" is not "Rad 1, ..."."""
    named = [f for f in FIELDS if utterance == f or utterance.startswith(f + " ")
             or utterance.startswith(f + ".")]
    return max(named, key=len) if named else None


def clock_seconds(text):
    """The seconds of the day that the window's clock ("14:05:09") shows."""
    hours, minutes, seconds = (int(part) for part in text.split(":"))
    return hours * 3600 + minutes * 60 + seconds


class Reader:
    """Orca beside a Session: what it announced since a mark."""

    def __init__(self, screen_reader, restart):
        """`restart` starts the program and returns its Session."""
        self.orca = screen_reader
        self.restart = restart
        self.s = restart()

    def mark(self):
        return self.orca.mark()

    def announced(self, since):
        return [f for f in map(field_of, self.orca.said(since)) if f]

    def caught_up(self, since):
        """Waits until Orca has dealt with everything the program told it up to now,
        and with a second more of it. The window's clock ("Tid") changes every second
        and tells the screen reader so: once Orca has handled the change to the time
        two ticks after the one shown now, it has handled every event the program
        sent before, in the order sent, and spoken what it had to say about them.
        Returns the position after that event."""
        clock = self.s.control("Tid")
        now = clock_seconds(wait_for("the window's clock to show the time",
                                     lambda: x11_receipt.text_of(clock).strip()))

        def later_tick(block):
            if not block[0].endswith("accessible-description vvvvv"):
                return False
            head = "\n".join(block[1:4])
            if "name='Tid' role='label'" not in head:
                return False
            shown = re.search(r"description='([^']*)'", head)
            try:
                ahead = (clock_seconds(shown.group(1)) - now) % 86400
            except (AttributeError, ValueError):
                return False
            return 2 <= ahead < 43200
        return self.orca.wait_handled(later_tick, "Orca to catch up with the window's clock",
                                      since)

    def expect(self, name, since, what):
        """The focus is in `name`, Orca has announced it since `since`, and once Orca
        has dealt with every event up to a second after that, it has named no other
        field after it and the focus is still there."""
        self.s.expect_focus(name)
        try:
            self.orca.wait_line(lambda line: (m := orca.SPEECH.search(line)) is not None
                                and field_of(m.group(1)) == name,
                                f"Orca to announce {name!r} {what}", since)
            self.caught_up(since)
        except orca.Failed as error:
            raise Failure(f"{error}; Orca said {self.orca.said(since)!r}") from None
        fields = self.announced(since)
        first = fields.index(name)
        if any(f != name for f in fields[first:]):
            raise Failure(f"{what}: Orca announced {fields[first:]!r} with the focus in {name!r}"
                          f"; it said {self.orca.said(since)!r}")
        if not x11_receipt.is_focused(self.s.control(name)):
            raise Failure(f"{what}: the focus left {name!r} after Orca announced it")
        print(f"ok   {what}: Orca announces {name!r}")

    def start(self, name="Nummer", attempts=3):
        """The program has just started with the focus in `name`: Orca announces it.
        Qt's bridge to the accessibility bus asks which events Orca listens to only
        once the program runs; on a slow machine the window can be shown and have the
        focus before the answer comes, and Orca then hears nothing of either. Once
        Orca has handled the window clock's events it hears everything: if it has not
        heard of the focus by then, the program is started again."""
        since = 0
        for _ in range(attempts):
            self.s.expect_focus(name)
            self.caught_up(since)
            if name in self.announced(since):
                self.expect(name, since, "at start")
                return
            print("note Orca heard nothing of the program's start; starting it again")
            self.s.close()
            since = self.mark()
            self.s = self.restart()
        raise Failure(f"Orca heard nothing of {attempts} starts of the program")

    def box_opened(self, title, since, clicked):
        """The message box `title` is open and Orca has taken it in since `since`: it
        said the title. After a click, Orca may instead have taken the box silently:
        it looks up the active window only when it handles the mouse press, and when
        it is slow the box has opened by then, so it moves its focus into the box as
        the window clicked in, without a word (its debug file says so); it then
        speaks the button alone."""
        self.s.message_box(title)
        took = re.compile(r"ORCA: Changing locusOfFocus from .* to \[alert \| "
                          + re.escape(title) + r"\]\. Notify: False$")

        def presented(line):
            m = orca.SPEECH.search(line)
            if m is not None:
                return title in m.group(1)
            return clicked and took.search(line) is not None
        try:
            line = self.orca.wait_line(presented, f"Orca to say {title!r}", since)
        except orca.Failed as error:
            raise Failure(f"{error}; Orca said {self.orca.said(since)!r}") from None
        if orca.SPEECH.search(line) is None:
            print(f"note Orca took the box {title!r} in without a word, as the window clicked in")

    def answer_box(self, title, then, what, since, next_title=None, clicked=False):
        """The message box `title` opens after `since` (a click opened it, with
        `clicked`); Enter answers OK, and the focus and Orca are then in `then`. With
        `next_title`, the box of a chained check opens at once instead: until it
        does, Orca names no field but `then`. Returns the mark from before the
        Enter."""
        self.box_opened(title, since, clicked)
        mark = self.mark()
        self.s.enter()
        if next_title is not None:
            self.box_opened(next_title, mark, False)
            between = self.announced(mark)
            if any(f != then for f in between):
                raise Failure(f"{what}: Orca announced {between!r} before {next_title!r}"
                              f"; it said {self.orca.said(mark)!r}")
            print(f"ok   {what}: Orca names no other field before the next box")
            return mark
        wait_for(f"the box {title!r} to close",
                 lambda: x11_receipt.find(self.s.app, title, roles={"alert", "dialog"}) is None)
        self.expect(then, mark, what)
        return mark


NUMBER = "Nummer saknas"
NAME = "Namn, Adress och Postadress saknas"
PAYMENT = "Betalningssätt saknas"


def enter_path(r):
    """The whole Enter path, each field announced as the focus arrives, with the
    checks on the way: the number, the seller block and the payer block."""
    r.start()
    s = r.s  # the session that start() left running: it may have started it again
    mark = r.mark()
    s.enter()
    r.answer_box(NUMBER, "Nummer", "after the number message", mark)

    path = [("Nummer", "1042"), ("Säljare, namn", "Zelvur Handel AB"),
            ("Säljare, adress", "Storgatan 12"), ("Säljare, postadress", "")]
    for (field, text), (after, _) in zip(path, path[1:] + [("", "")]):
        s.type(text)
        mark = r.mark()
        s.enter()
        if after:
            r.expect(after, mark, f"Enter in {field!r}")
    r.answer_box(NAME, "Säljare, namn", "after the seller message", mark)

    for field, text, after in (("Säljare, namn", "", "Säljare, adress"),
                               ("Säljare, adress", "", "Säljare, postadress"),
                               ("Säljare, postadress", "123 45 Stockholm", "Betalningssätt")):
        s.type(text)
        mark = r.mark()
        s.enter()
        r.expect(after, mark, f"Enter in {field!r}")

    # A typed payment method, the list opened with F4 and left with Enter: the
    # text stays and the focus moves on once.
    s.type("Kort")
    mark = r.mark()
    s.at_start = s.shown_windows()
    s.key("F4")
    wait_for("the open payment list", lambda: s.app_popup() is not None)
    s.enter()
    r.expect("Betalare, namn", mark, "Enter on the open list")
    check("Betalningssätt after F4 and Enter", s.payment_method(), "Kort")

    # The payer block left empty: Enter in its third line goes on to row 1, then
    # the message sends the focus back to the first payer line.
    for field, after in (("Betalare, namn", "Betalare, adress"),
                         ("Betalare, adress", "Betalare, postadress")):
        mark = r.mark()
        s.enter()
        r.expect(after, mark, f"Enter in {field!r}")
    mark = r.mark()
    s.enter()
    r.answer_box(NAME, "Betalare, namn", "after the payer message", mark)

    for field, text, after in (("Betalare, namn", "Anna Andersson", "Betalare, adress"),
                               ("Betalare, adress", "", "Betalare, postadress"),
                               ("Betalare, postadress", "", "Rad 1, specifikation"),
                               ("Rad 1, specifikation", "Penna", "Rad 1, antal"),
                               ("Rad 1, antal", "2", "Rad 1, pris"),
                               ("Rad 1, pris", "12,50", "Rad 2, specifikation")):
        s.type(text)
        mark = r.mark()
        s.enter()
        r.expect(after, mark, f"Enter in {field!r}")
    s.click("Ort")
    for field, text, after in (("Ort", "Stockholm", "Frakt"), ("Frakt", "", "Fakturaavgift"),
                               ("Fakturaavgift", "", "Namnförtydligande"),
                               ("Namnförtydligande", "Anna", "Skriv ut")):
        s.expect_focus(field)
        s.type(text)
        mark = r.mark()
        s.enter()
        r.expect(after, mark, f"Enter in {field!r}")


def longest_chain(r):
    """Number, payer line and payment method empty, the focus in the number, a click
    into the third payer line: five messages, and after each one Orca announces the
    field that the focus went to."""
    r.start()
    s = r.s  # the session that start() left running: it may have started it again
    mark = r.mark()
    s.click("Betalare, postadress")
    chain = [(NUMBER, "Nummer"), (NAME, "Betalare, namn"), (NUMBER, "Nummer"),
             (PAYMENT, "Betalningssätt"), (NUMBER, "Nummer")]
    clicked = True
    for (title, then), (next_title, _) in zip(chain, chain[1:] + [(None, None)]):
        mark = r.answer_box(title, then, f"the chain, after {title!r} ({then})", mark,
                            next_title, clicked)
        clicked = False
    check("message boxes after the chain", s.any_message_box(), None)


def arrow_with_empty_number(r):
    """The number empty, a click on the payment box's arrow: the number message,
    and after OK no list is open and the keys go into the number."""
    r.start()
    s = r.s  # the session that start() left running: it may have started it again
    s.at_start = s.shown_windows()
    mark = r.mark()
    s.click_arrow()
    r.answer_box(NUMBER, "Nummer", "after a click on the arrow with the number empty", mark,
                 clicked=True)
    check("open payment list after the message", s.app_popup(), None)
    s.type("12")
    s.wait_text("Nummer", "12")
    check("message boxes after typing", s.any_message_box(), None)


class Session(x11_receipt.Session):
    def focused_text(self, acc=None):
        """The edit field that has the focus, or None."""
        for child in x11_receipt.children(self.window if acc is None else acc):
            try:
                if x11_receipt.is_focused(child) and "Text" in child.get_interfaces():
                    return child
            except x11_receipt.GLib.Error:
                continue
            found = self.focused_text(child)
            if found is not None:
                return found
        return None

    def type(self, text):
        """Types `text` into the focused field a key at a time, each key only once the
        field shows the one before it. With a screen reader, Qt holds every key until
        the reader has seen it, and hands it on to the widget that had the focus when
        the key came: keys typed ahead would be held in a queue behind a slow reader,
        and a test could not tell a lost key from a late one."""
        if not text:
            return
        field = wait_for("a focused edit field", self.focused_text)
        before = x11_receipt.text_of(field)
        for count, letter in enumerate(text, 1):
            x11_receipt.xdotool("type", letter)
            want = before + text[:count]
            wait_for(f"{want!r} in the focused field",
                     lambda: x11_receipt.text_of(field) == want)

    def shown_windows(self):
        return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                   str(self.process.pid), ""],
                                  capture_output=True, text=True).stdout.split())

    def app_popup(self):
        """The X window of the open payment list, or None: a shown window of the
        program that is neither the receipt window nor a message box. (Qt hands
        the list's popup to AT-SPI as a child of the box that tells nothing of
        whether it is open.)"""
        if not hasattr(self, "at_start"):
            raise Failure("no windows of the program seen before the list opens")
        for xid in sorted(self.shown_windows() - self.at_start):
            name = subprocess.run(["xdotool", "getwindowname", xid],
                                  capture_output=True, text=True).stdout.strip()
            if name not in (NUMBER, NAME, PAYMENT):
                return xid
        return None

    def click_arrow(self):
        """A click near the right edge of the payment box, on its arrow."""
        x, y, width, height = x11_receipt.screen_rect(self.payment_box())
        x11_receipt.move_pointer(x + width - 4, y + height // 2)
        x11_receipt.xdotool("click", "1")


def run_cases(cases, log):
    """Runs each (name, new_session, body) beside an Orca of its own, body(reader) in a
    session that new_session() starts: 0 when every case holds, 1 when one does not (each
    failure one FAIL line), 77 when Orca cannot run here."""
    failed = False
    for name, new_session, body in cases:
        print(f"--   {name}", flush=True)
        screen_reader = orca.Orca()
        screen_reader.log = f"{log}.{name}" if log else None
        try:
            screen_reader.start()
            reader = Reader(screen_reader, new_session)
            try:
                body(reader)
            finally:
                reader.s.close()
        except orca.Unavailable as why:
            print(f"SKIP: {why}")
            return 77
        except (Failure, orca.Failed) as failure:
            print(f"FAIL {name}: {failure}")
            failed = True
        except Exception as error:  # a fault of the harness or a tool: still one FAIL line
            traceback.print_exc()
            print(f"FAIL {name}: {type(error).__name__}: {error}")
            failed = True
        finally:
            screen_reader.stop()
    return 1 if failed else 0


def main():
    program = sys.argv[1]
    log = sys.argv[2] if len(sys.argv) > 2 else None
    return run_cases([(scenario.__name__, lambda: Session(program), scenario)
                      for scenario in (enter_path, longest_chain, arrow_with_empty_number)],
                     log)


if __name__ == "__main__":
    sys.exit(main())
