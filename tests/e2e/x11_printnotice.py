"""The print notice's report read by the screen reader Orca while the person types:
the real window (noticeshow, the receipt window with a print notice that appears
when a line comes on its standard input) on a real X server, real X11 keys typed
into the number, and the report shown between two of them. Orca says the report's
title and prompt once, names no field, the focus stays in the number over AT-SPI,
and every key, before, during and after, lands in it. The report tells how Escape
closes it (its description), and its button, no focus stop, is pressed by its action
over the accessibility tree: the report goes, the focus stays in the number.

    x11_printnotice.py PROGRAM [ORCA-LOG]

Run by x11-receipt.sh (Xvfb, a D-Bus session of its own), PROGRAM being noticeshow.
Exits 0 when every check holds, 1 otherwise, 77 when Orca cannot run here.
"""

import os
import subprocess
import sys

import x11_receipt
from gi.repository import Atspi
from x11_receipt import check
from x11_screenreader import Session, run_cases

# The reports: the longest of a stopped queue, and a short failure.
REPORTS = [
    ("queue", "Kvittot väntar i kön",
     "Kvittot väntar i kön på skrivaren Kontorsskrivaren_2, som är stoppad (papperstrassel). "
     "Det skrivs ut först när skrivaren startas igen!!!"),
    ("failure", "Utskrift misslyckades",
     "Kvittot skrevs inte ut på skrivaren Kassan. Skrivaren avbröt utskriften!!!"),
]
ESCAPE_CLOSES = "Tryck på Esc för att stänga meddelandet."


def press_by_action(acc):
    """Presses `acc` through its AT-SPI action "Press", as a screen reader does."""
    names = [Atspi.Action.get_action_name(acc, i) for i in range(Atspi.Action.get_n_actions(acc))]
    check("the button's actions include Press", "Press" in names, True)
    Atspi.Action.do_action(acc, names.index("Press"))


def report_while_typing(r, title, prompt):
    r.start()
    s = r.s

    def show():
        s.process.stdin.write(b"\n")
        s.process.stdin.flush()
    s.type("10")
    mark = r.mark()
    show()
    s.type("42")  # while the report appears
    notice = x11_receipt.wait_for(
        "the report on the accessibility bus",
        lambda: x11_receipt.find(s.window, title, roles={"notification"}))
    r.orca.wait_said(prompt, since=mark)
    s.type("7")  # after it
    r.caught_up(mark)
    said = r.orca.said(mark)
    print(f"     Orca said {said!r}")
    # The prompt of the queue's report starts with its title: the title is counted
    # where it is not part of the prompt.
    words = "\n".join(said)
    check("times Orca said the prompt", words.count(prompt), 1)
    check("times Orca said the title", words.replace(prompt, "").count(title), 1)
    check("times Orca said how to close it", words.count(ESCAPE_CLOSES), 1)
    label = x11_receipt.find(notice, prompt, roles={"label"})
    check("the report's prompt over AT-SPI", label and label.get_name(), prompt)
    check("Nummer after typing around the report", x11_receipt.text_of(s.control("Nummer")),
          "10427")
    check("the focus in Nummer", x11_receipt.is_focused(s.control("Nummer")), True)
    check("fields Orca announced after the report", r.announced(mark), [])
    check("the report's description", notice.get_description(), ESCAPE_CLOSES)
    button = x11_receipt.find_role(notice, "push button")
    check("the report's button", button and button.get_name(), "Stäng")
    check("the button is a focus stop",
          button.get_state_set().contains(Atspi.StateType.FOCUSABLE), False)
    press_by_action(button)
    x11_receipt.wait_for("the report to close", lambda: not notice.get_state_set().contains(
        Atspi.StateType.SHOWING))
    s.type("5")
    x11_receipt.wait_for("the key after the report closed", lambda: x11_receipt.text_of(
        s.control("Nummer")) == "104275")
    check("the focus in Nummer after the press", x11_receipt.is_focused(s.control("Nummer")),
          True)


def main():
    program = sys.argv[1]
    log = sys.argv[2] if len(sys.argv) > 2 else None
    os.environ["ZELVUR_NOTICE_ON_INPUT"] = "1"

    def case(title, prompt):
        def body(reader):
            try:
                report_while_typing(reader, title, prompt)
            finally:
                reader.s.process.stdin.close()
        return body

    return run_cases([(name, lambda title=title, prompt=prompt: Session(
        program, [title, prompt], stdin=subprocess.PIPE), case(title, prompt))
                      for name, title, prompt in REPORTS], log)


if __name__ == "__main__":
    sys.exit(main())
