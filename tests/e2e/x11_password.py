"""A print to a queue with a password, on the built program: the private scheduler of
with-cups-password.sh (AuthType Basic over TCP, a user of the run's own), the
program's Swedish prompt and Qt's real printer dialog, with real X11 keys and clicks
(xdotool), the window read back over AT-SPI. The prompt takes the keyboard (the
person's click asked for it) with the focus in the hidden password field and the
login name proposed; the right password is asked once and the job arrives under the
name typed; a wrong one is asked again once and then told; "Avbryt" asks no more and
prints nothing.

    x11_password.py PROGRAM [SCREENSHOT.png]

Run by x11-receipt.sh inside with-cups-password.sh. Exits 0 when every check holds.
"""

import os
import pwd
import subprocess
import sys

import x11_receipt
from gi.repository import Atspi
from x11_printing import DIALOG, FocusWatch, Printing
from x11_receipt import Failure, Session, check, find, find_role, is_focused, text_of, wait_for

QUEUE = os.environ.get("ZELVUR_CUPS_LOCKED_QUEUE", "")
USER = os.environ.get("ZELVUR_CUPS_USER", "")
PASSWORD = os.environ.get("ZELVUR_CUPS_PASSWORD", "")
PROMPT = "Lösenord till skrivaren"
AGAIN = "Fel användarnamn eller lösenord. Försök igen."


def jobs(which):
    out = subprocess.run(["lpstat", "-W", which, "-o", QUEUE], capture_output=True,
                         text=True).stdout
    return {line.split()[0]: line.split()[1] for line in out.splitlines() if line.strip()}


def prompt_of(s):
    return find(s.app, PROMPT, roles={"dialog"})


def answer_prompt(p, password, user=None, again=False, picture=None):
    """Waits for the prompt with the keyboard and answers it: `password` typed (None:
    Escape), under `user` where given (typed over the name proposed)."""
    dialog = wait_for("the password prompt", lambda: prompt_of(p.s))
    wait_for("the prompt to have the keyboard", lambda: p.watch.has_focus(PROMPT))
    field = find_role(dialog, "password text")
    if field is None:
        raise Failure("no hidden password field in the prompt")
    check("the password field's name", field.get_name(), "Lösenord")
    wait_for("the focus in the password field", lambda: is_focused(field))
    name = find(dialog, "Användarnamn", roles={"text"})
    check("the user name proposed", text_of(name), pwd.getpwuid(os.getuid()).pw_name)
    line = find(dialog, AGAIN)
    check("the line of a refused password shows",
          line is not None and line.get_state_set().contains(Atspi.StateType.SHOWING), again)
    if picture:
        p.s.type("hemlig")
        subprocess.run(["import", "-window", "root", picture], check=True)
        print(f"ok   screenshot {picture}")
        p.s.key("ctrl+a", "BackSpace")
    if password is None:
        p.s.key("Escape")
    else:
        if user:
            p.s.key("shift+Tab", "ctrl+a")
            p.s.type(user)
            p.s.key("Tab")
        p.s.type(password)
        p.s.enter()
    # This prompt: another may open at once in its place.
    wait_for("the prompt to close",
             lambda: not dialog.get_state_set().contains(Atspi.StateType.SHOWING))


def accept_dialog(p):
    dialog = wait_for("the printer dialog", p.dialog)
    wait_for("the printer dialog to have the keyboard", lambda: p.watch.has_focus(DIALOG))
    p.accept_dialog(dialog, by_click=True)


def no_more_prompts(p, mark):
    prompts = [title for _, title, _ in p.watch.since(mark) if title == PROMPT]
    return len(prompts)


def asked_once_and_printed(p, picture):
    before = set(jobs("all"))
    mark = p.watch.mark()
    p.s.click("Skriv ut")
    # The toolkit's printer asks for the queue's driver first, on the window's thread.
    answer_prompt(p, PASSWORD, user=USER, picture=picture)
    accept_dialog(p)
    made = wait_for("the job at the scheduler", lambda: set(jobs("all")) - before)
    check("jobs made", len(made), 1)
    job = made.pop()
    wait_for("the job printed", lambda: job in jobs("completed"), 60)
    check("the job's owner", jobs("completed")[job], USER)
    check("prompts that took the keyboard", no_more_prompts(p, mark), 1)
    check("notice", p.notice(), None)


def wrong_twice_is_told(p, picture):
    before = set(jobs("all"))
    mark = p.watch.mark()
    p.s.click("Skriv ut")
    answer_prompt(p, "fel-1")
    answer_prompt(p, "fel-2", again=True)
    accept_dialog(p)
    title, prompt, _ = p.wait_notice("Utskrift misslyckades")
    check("the report", "Fel lösenord" in prompt and "behörighet" not in prompt, True)
    check("prompts that took the keyboard", no_more_prompts(p, mark), 2)
    check("jobs made", set(jobs("all")) - before, set())


def avbryt_asks_no_more(p, picture):
    before = set(jobs("all"))
    mark = p.watch.mark()
    p.s.click("Skriv ut")
    answer_prompt(p, None)
    accept_dialog(p)
    title, prompt, _ = p.wait_notice("Utskriften avbröts")
    check("the report", "behörighet" not in prompt, True)
    check("prompts that took the keyboard", no_more_prompts(p, mark), 1)
    check("jobs made", set(jobs("all")) - before, set())


SCENARIOS = (asked_once_and_printed, wrong_twice_is_told, avbryt_asks_no_more)


def main():
    program = sys.argv[1]
    picture = sys.argv[2] if len(sys.argv) > 2 else None
    if not QUEUE or not USER or not PASSWORD:
        print("FAIL no scheduler with a password: run under with-cups-password.sh")
        return 1
    watch = FocusWatch()
    watch.start()
    failed = False
    try:
        for scenario in SCENARIOS:
            print(f"--   {scenario.__name__}")
            try:
                s = Session(program)
                try:
                    p = Printing(s, watch)
                    s.expect_focus("Nummer")
                    x11_receipt.typical_receipt(s)
                    scenario(p, picture if scenario is asked_once_and_printed else None)
                finally:
                    s.close()
            except Failure as failure:
                print(f"FAIL {scenario.__name__}: {failure}")
                failed = True
    finally:
        watch.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
