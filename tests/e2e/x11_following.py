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
- The scheduler's answer to the document is held past the print's limit (a local
  socket in front of the scheduler passes every byte but that answer): the person is
  told that the print is not confirmed, and, as the receipt prints all the same, that
  report gives way to "Kvittot är utskrivet" at once, with no key pressed.

    x11_following.py PROGRAM [SCREENSHOT.png]

Run by x11-receipt.sh (Xvfb, a D-Bus session of its own, openbox where
ZELVUR_E2E_WM says so) inside with-cups.sh (CUPS_SERVER, ZELVUR_CUPS_QUEUE,
ZELVUR_CUPSD_SETTINGS). Exits 0 when every check holds, 1 otherwise.
"""

import contextlib
import os
import re
import signal
import socket
import sys
import tempfile
import threading
import time

from x11_printing import FocusWatch, Printing, scheduler, screenshot
from x11_receipt import Failure, Session, check, wait_for

QUEUE = os.environ.get("ZELVUR_CUPS_QUEUE", "")
PDF_DIR = os.environ.get("ZELVUR_CUPS_PDF_DIR", "")
PPD = os.environ.get("ZELVUR_CUPS_PPD", "")
SCHEDULER = int(os.environ.get("ZELVUR_CUPSD_PID", "0"))
WAITS_TITLE = "Kvittot väntar i kön"
FAILED_TITLE = "Utskrift misslyckades"
UNCONFIRMED_TITLE = "Utskriften kunde inte bekräftas"
PRINTED_TITLE = "Kvittot är utskrivet"
# The panel while the print waits on the print system: no report.
WAITING_TITLE = "Väntar på utskriftssystemet …"
JAM_PROMPT = (f"Kvittot har ännu inte skrivits ut på skrivaren {QUEUE} utan väntar kvar i "
              "kön (paper jam). Du får besked när det har skrivits ut!!!")
# Well within the minute that a wait without any reason is given.
AT_ONCE = 15.0
# How long a print that ended is watched for a report that should not come: past the
# moments at which a forgotten job used to be reported (0.5 s and 4 s).
QUIET = 8.0


class HoldingProxy:
    """A local socket in front of the private scheduler. Every connection is passed
    through byte for byte, except that the scheduler's answers to the first request of
    each operation in HOLDS are held for so many seconds: the subscription's answer a
    second, so that the handover begins with part of its wait spent, and
    Send-Document's longer than the print's own limit, so that the scheduler takes the
    document and prints it but the print is never told so."""

    HOLD = 12.0
    HOLDS = {b"\x00\x16": 1.0, b"\x00\x06": HOLD}  # Create-Printer-Subscriptions, Send-Document

    def __init__(self, upstream):
        self.upstream = upstream
        self.folder = tempfile.mkdtemp(prefix="zelvur-hold.")
        self.path = os.path.join(self.folder, "cups.sock")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(16)
        self.held = set()  # the operations whose answer was held
        self.lock = threading.Lock()
        self.closing = False
        threading.Thread(target=self._accept, daemon=True).start()

    def stop(self):
        self.closing = True
        self.listener.close()
        with contextlib.suppress(OSError):
            os.unlink(self.path)
            os.rmdir(self.folder)

    def _accept(self):
        while not self.closing:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                server.connect(self.upstream)
            except OSError:
                client.close()
                continue
            hold = []  # seconds to hold the next answer on this connection
            threading.Thread(target=self._requests, args=(client, server, hold),
                             daemon=True).start()
            threading.Thread(target=self._answers, args=(server, client, hold),
                             daemon=True).start()

    def _operation(self, seen):
        """The IPP operation of a request in `seen` that HOLDS names: it follows the
        blank line after the request's header (and a chunk's size line, if chunked)."""
        at = 0
        while (end := seen.find(b"\r\n\r\n", at)) >= 0:
            body = end + 4
            if b"chunked" in seen[at:end].lower():
                line = seen.find(b"\r\n", body)
                if line < 0:
                    return None
                body = line + 2
            operation = seen[body + 2:body + 4]
            if seen[body:body + 1] in (b"\x01", b"\x02") and operation in self.HOLDS:
                return operation
            at = body
        return None

    def _requests(self, client, server, hold):
        seen = b""
        try:
            while data := client.recv(65536):
                if len(seen) < 65536:
                    seen += data
                    operation = self._operation(seen)
                    with self.lock:
                        if operation is not None and operation not in self.held:
                            self.held.add(operation)
                            hold.append(self.HOLDS[operation])
                            seen = b""
                server.sendall(data)
        except OSError:
            pass
        finally:
            with contextlib.suppress(OSError):
                server.shutdown(socket.SHUT_WR)

    def _answers(self, server, client, hold):
        try:
            while data := server.recv(65536):
                if hold:
                    time.sleep(hold.pop(0))
                client.sendall(data)
        except OSError:
            pass
        finally:
            client.close()
            server.close()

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


def unconfirmed_document_printed_later(p):
    """The document's answer is held past the limit: "not confirmed", then, as the
    receipt has printed all the same, "printed" in its place without a key pressed."""
    before = set(os.listdir(PDF_DIR))
    print_receipt(p, "2005")
    titles = []  # each report that showed, and when
    deadline = time.monotonic() + 30.0
    while time.monotonic() < deadline:
        n = p.notice()
        if n is not None and n[0] != WAITING_TITLE and (not titles or titles[-1][0] != n[0]):
            titles.append((n[0], time.monotonic()))
        if titles and titles[-1][0] == PRINTED_TITLE:
            break
        time.sleep(0.05)
    shown = [title for title, _ in titles]
    print(f"ok   the reports, in turn: {shown!r}")
    check("answers held back", len(p.proxy.held), 2)
    check("the reports", shown, [UNCONFIRMED_TITLE, PRINTED_TITLE])
    replaced = titles[1][1] - titles[0][1]
    print(f"ok   \"{UNCONFIRMED_TITLE}\" gave way after {replaced:.1f} s")
    # Long before the proxy lets the held answer go.
    check("given way before the held answer came", replaced < HoldingProxy.HOLD - 5.0, True)
    p.expect_report(PRINTED_TITLE, f"Kvittot har nu skrivits ut på skrivaren {QUEUE}.")
    check("PDFs the queue wrote", len(set(os.listdir(PDF_DIR)) - before), 1)


unconfirmed_document_printed_later.through_proxy = True


SCENARIOS = (jam_told_at_once, printed_at_once, printed_slowly, given_up_handover_cancelled,
             unconfirmed_document_printed_later)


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
            proxy = None
            server = os.environ["CUPS_SERVER"]
            try:
                if getattr(scenario, "through_proxy", False):
                    proxy = HoldingProxy(server)
                    os.environ["CUPS_SERVER"] = proxy.path
                s = Session(program)
                try:
                    p = Printing(s, watch)
                    p.picture = picture
                    p.proxy = proxy
                    s.expect_focus("Nummer")
                    scenario(p)
                finally:
                    s.close()
                    os.environ["CUPS_SERVER"] = server
                    if proxy:
                        proxy.stop()
            except Failure as failure:
                print(f"FAIL {scenario.__name__}: {failure}")
                failed = True
    finally:
        watch.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
