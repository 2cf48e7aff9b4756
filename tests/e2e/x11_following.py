"""What became of a print, told from the print system's own events, on the built
program: Qt's real printer dialog, the private scheduler of with-cups.sh set up to
forget every job as it ends (PreserveJobHistory No) and real X11 keys (xdotool), the
window read back over AT-SPI.

- A jam under the retry-job policy is told within seconds, with the printer's own
  words, long before the minute's limit.
- A receipt that printed at once, and one that took a slow printer a few seconds, say
  nothing at all: the scheduler forgot them, which is no failure.
- The scheduler stops as the dialog is accepted: once it goes on, the job that the
  given-up Create-Job made is cancelled; nothing is left in the queue, nothing prints.

    x11_following.py PROGRAM [SCREENSHOT.png]

Run by x11-receipt.sh (Xvfb, a D-Bus session of its own, openbox where
ZELVUR_E2E_WM says so) inside with-cups.sh (CUPS_SERVER, ZELVUR_CUPS_QUEUE,
ZELVUR_CUPSD_SETTINGS). Exits 0 when every check holds, 1 otherwise.
"""

import os
import re
import signal
import sys
import time

from x11_printing import FocusWatch, Printing, scheduler, screenshot
from x11_receipt import Failure, Session, check, wait_for

QUEUE = os.environ.get("ZELVUR_CUPS_QUEUE", "")
PDF_DIR = os.environ.get("ZELVUR_CUPS_PDF_DIR", "")
PPD = os.environ.get("ZELVUR_CUPS_PPD", "")
SCHEDULER = int(os.environ.get("ZELVUR_CUPSD_PID", "0"))
WAITS_TITLE = "Kvittot väntar i kön"
FAILED_TITLE = "Utskrift misslyckades"
JAM_PROMPT = (f"Kvittot har ännu inte skrivits ut på skrivaren {QUEUE} utan väntar kvar i "
              "kön (paper jam). Du får besked när det har skrivits ut!!!")
# Well within the minute that a wait without any reason is given.
AT_ONCE = 15.0
# How long a print that ended is watched for a report that should not come: past the
# moments at which a forgotten job used to be reported (0.5 s and 4 s).
QUIET = 8.0


def set_queue(device, policy):
    scheduler("lpadmin", "-p", QUEUE, "-v", device, "-o", f"printer-error-policy={policy}")


def print_receipt(p, number):
    p.s.type(number)
    p.s.wait_text("Nummer", number)
    dialog = p.open_dialog()
    p.accept_dialog(dialog, by_click=False)


def jam_told_at_once(p):
    """The printer jams under retry-job: its words show within seconds."""
    set_queue("zelvur-fail:/plain", "retry-job")
    try:
        started = time.monotonic()
        print_receipt(p, "2001")
        p.wait_notice(WAITS_TITLE, timeout=AT_ONCE)
        took = time.monotonic() - started
        p.expect_report(WAITS_TITLE, JAM_PROMPT)
        print(f"ok   the jam told {took:.1f} s after the dialog")
        if p.picture:
            screenshot(p.s, p.picture)
    finally:
        scheduler("cancel", "-a", QUEUE)
        set_queue("cups-pdf:/", "abort-job")


def forgotten_says_nothing(p, device, number):
    """A receipt that the scheduler forgets as soon as it printed: no report."""
    set_queue(device, "abort-job")
    try:
        before = set(os.listdir(PDF_DIR)) if device.startswith("cups-pdf") else set()
        print_receipt(p, number)
        deadline = time.monotonic() + QUIET
        while time.monotonic() < deadline:
            n = p.notice()
            if n is not None:
                raise Failure(f"a report came on a printed receipt: {n[0]!r}: {n[1]!r}")
            time.sleep(0.1)
        print(f"ok   nothing said of the receipt in {QUIET:.0f} s")
        check("jobs left at the scheduler", scheduler("lpstat", "-o").strip(), "")
        check("jobs the scheduler remembers", scheduler("lpstat", "-W", "completed", "-o").strip(),
              "")
        if device.startswith("cups-pdf"):
            check("PDFs the queue wrote", len(set(os.listdir(PDF_DIR)) - before), 1)
    finally:
        set_queue("cups-pdf:/", "abort-job")


def printed_at_once(p):
    forgotten_says_nothing(p, "cups-pdf:/", "2002")


def printed_slowly(p):
    forgotten_says_nothing(p, "zelvur-fail:/slow3", "2003")


def log_text():
    """The private scheduler's log."""
    log = os.path.join(os.path.dirname(os.environ["ZELVUR_CUPS_SPOOL_DIR"]), "log", "error_log")
    with open(log, encoding="utf-8", errors="replace") as lines:
        return lines.read()


def given_up_handover_cancelled(p):
    """The scheduler stops as the dialog is accepted: the print gives up, and the job
    that its Create-Job makes once the scheduler goes on is cancelled, never printed."""
    before = set(os.listdir(PDF_DIR))
    last_before = max((int(job) for job in re.findall(r"\[Job (\d+)\] Queued on", log_text())),
                      default=0)
    p.s.type("2004")
    p.s.wait_text("Nummer", "2004")
    p.open_dialog()
    os.kill(SCHEDULER, signal.SIGSTOP)
    try:
        p.s.enter()
        p.wait_notice(FAILED_TITLE, timeout=30.0)
        print(f"ok   told: {p.notice()[1]!r}")
    finally:
        os.kill(SCHEDULER, signal.SIGCONT)
    wait_for("no job left at the scheduler", lambda: scheduler("lpstat", "-o").strip() == "",
             timeout=30.0)
    print(f"ok   lpstat -o: {scheduler('lpstat', '-o').strip()!r}")
    # The job was made after all, and cancelled: the scheduler's log says so.
    text = log_text()
    made = [job for job in re.findall(r"\[Job (\d+)\] Queued on", text) if int(job) > last_before]
    if not made:
        # Under load the toolkit's own request after the dialog may be what timed out:
        # the print then ended before its handover, and no job was made at all.
        print("ok   no job was made: the print ended before its handover")
    for job in made:
        check(f"job {job} cancelled by the program", f"[Job {job}] Canceled by" in text, True)
    time.sleep(2.0)
    check("PDFs the queue wrote", len(set(os.listdir(PDF_DIR)) - before), 0)


SCENARIOS = (jam_told_at_once, printed_at_once, printed_slowly, given_up_handover_cancelled)


def main():
    program = sys.argv[1]
    picture = sys.argv[2] if len(sys.argv) > 2 else None
    if not QUEUE or "PreserveJobHistory No" not in os.environ.get("ZELVUR_CUPSD_SETTINGS", ""):
        print("FAIL run under with-cups.sh with ZELVUR_CUPSD_SETTINGS=PreserveJobHistory No")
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
                    p.picture = picture
                    s.expect_focus("Nummer")
                    scenario(p)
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
