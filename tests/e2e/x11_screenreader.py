"""The built program read by the screen reader Orca on a real X server: the Enter
path, the checks' message boxes and the longest chain of them, with real X11 keys
and clicks (xdotool), the focus read back over AT-SPI and Orca's speech read from
its debug file (orca.py). Also the payment box's open list, a real popup here.

    x11_screenreader.py PROGRAM [ORCA-LOG]

Run by x11-receipt.sh (Xvfb, a D-Bus session of its own). Exits 0 when every check
holds, 1 otherwise, 77 when Orca cannot run here.
"""

import subprocess
import sys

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


class Reader:
    """Orca beside a Session: what it announced since a mark."""

    def __init__(self, screen_reader, session):
        self.orca = screen_reader
        self.s = session

    def mark(self):
        return self.orca.mark()

    def announced(self, since):
        return [f for f in map(field_of, self.orca.said(since)) if f]

    def expect(self, name, since, what):
        """The focus is in `name`, Orca has announced it since `since`, and once Orca
        has fallen silent it has named no other field after it."""
        self.s.expect_focus(name)
        try:
            self.orca.wait_line(lambda line: (m := orca.SPEECH.search(line)) is not None
                                and field_of(m.group(1)) == name,
                                f"Orca to announce {name!r} {what}", since)
            self.orca.settle(since=since)
        except TimeoutError as error:
            raise Failure(f"{error}; Orca said {self.orca.said(since)!r}") from None
        fields = self.announced(since)
        first = fields.index(name)
        if any(f != name for f in fields[first:]):
            raise Failure(f"{what}: Orca announced {fields[first:]!r} with the focus in {name!r}"
                          f"; it said {self.orca.said(since)!r}")
        print(f"ok   {what}: Orca announces {name!r}")

    def answer_box(self, title, then, what, next_title=None):
        """The message box `title` is open; Enter answers OK, and the focus and Orca
        are then in `then`. With `next_title`, the box of a chained check opens at
        once instead: until it does, Orca names no field but `then`."""
        self.s.message_box(title)
        self.orca.wait_said(title)
        mark = self.mark()
        self.s.enter()
        if next_title is not None:
            self.orca.wait_said(next_title, since=mark)
            between = self.announced(mark)
            if any(f != then for f in between):
                raise Failure(f"{what}: Orca announced {between!r} before {next_title!r}"
                              f"; it said {self.orca.said(mark)!r}")
            print(f"ok   {what}: Orca names no other field before the next box")
            return
        wait_for(f"the box {title!r} to close",
                 lambda: x11_receipt.find(self.s.app, title, roles={"alert", "dialog"}) is None)
        self.expect(then, mark, what)


NUMBER = "Nummer saknas"
NAME = "Namn, Adress och Postadress saknas"
PAYMENT = "Betalningssätt saknas"


def enter_path(r):
    """The whole Enter path, each field announced as the focus arrives, with the
    checks on the way: the number, the seller block and the payer block."""
    s = r.s
    mark = r.mark()
    r.expect("Nummer", 0, "at start")
    s.enter()
    r.answer_box(NUMBER, "Nummer", "after the number message")

    path = [("Nummer", "1042"), ("Säljare, namn", "Zelvur Handel AB"),
            ("Säljare, adress", "Storgatan 12"), ("Säljare, postadress", "")]
    for (field, text), (after, _) in zip(path, path[1:] + [("", "")]):
        s.type(text)
        mark = r.mark()
        s.enter()
        if after:
            r.expect(after, mark, f"Enter in {field!r}")
    r.answer_box(NAME, "Säljare, namn", "after the seller message")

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
    s.enter()
    r.answer_box(NAME, "Betalare, namn", "after the payer message")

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
    s = r.s
    r.expect("Nummer", 0, "at start")
    s.click("Betalare, postadress")
    chain = [(NUMBER, "Nummer"), (NAME, "Betalare, namn"), (NUMBER, "Nummer"),
             (PAYMENT, "Betalningssätt"), (NUMBER, "Nummer")]
    for (title, then), (next_title, _) in zip(chain, chain[1:] + [(None, None)]):
        r.answer_box(title, then, f"the chain, after {title!r} ({then})", next_title)
    check("message boxes after the chain", s.any_message_box(), None)


def arrow_with_empty_number(r):
    """The number empty, a click on the payment box's arrow: the number message,
    and after OK no list is open and the keys go into the number."""
    s = r.s
    r.expect("Nummer", 0, "at start")
    s.at_start = s.shown_windows()
    s.click_arrow()
    r.answer_box(NUMBER, "Nummer", "after a click on the arrow with the number empty")
    check("open payment list after the message", s.app_popup(), None)
    s.type("12")
    s.wait_text("Nummer", "12")
    check("message boxes after typing", s.any_message_box(), None)


class Session(x11_receipt.Session):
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
        x11_receipt.xdotool("mousemove", "--sync", str(x + width - 4), str(y + height // 2))
        x11_receipt.xdotool("click", "1")


def main():
    program = sys.argv[1]
    log = sys.argv[2] if len(sys.argv) > 2 else None
    failed = False
    for scenario in (enter_path, longest_chain, arrow_with_empty_number):
        print(f"--   {scenario.__name__}")
        try:
            screen_reader = orca.Orca()
            screen_reader.log = f"{log}.{scenario.__name__}" if log else None
            screen_reader.start()
        except orca.Unavailable as why:
            print(f"SKIP: {why}")
            return 77
        try:
            s = Session(program)
            try:
                scenario(Reader(screen_reader, s))
            finally:
                s.close()
        except Failure as failure:
            print(f"FAIL {scenario.__name__}: {failure}")
            failed = True
        finally:
            screen_reader.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
