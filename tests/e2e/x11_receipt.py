"""Types the typical receipt into the built program on a real X server and reads the
window back through the accessibility bus (AT-SPI), the way a screen reader does.

    x11_receipt.py PROGRAM [SCREENSHOT.png]

Needs DISPLAY (an X server such as Xvfb), a D-Bus session bus (dbus-run-session),
xdotool and python3-gi with gir1.2-atspi-2.0. Keys and clicks are real X11 input
events sent with xdotool (XTEST); the program is reached only through X and AT-SPI.
Exits 0 when every check holds, 1 otherwise.
"""

import json
import os
import pathlib
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

WAIT = 20.0  # seconds to wait for the program to react before giving up
# Qt reports extents over AT-SPI in its device-independent pixels; on the screen they
# are QT_SCALE_FACTOR times as large.
SCALE = float(os.environ.get("QT_SCALE_FACTOR") or 1)


# The program's locale: the receipt's own unless ZELVUR_E2E_LOCALE names another.
LOCALE = os.environ.get("ZELVUR_E2E_LOCALE") or "sv_SE.UTF-8"

# The typical receipt's texts, defined once beside the suites' test support.
RECEIPT = json.loads(
    (pathlib.Path(__file__).resolve().parent.parent / "support" / "typicalreceipt.json")
    .read_text(encoding="utf-8"))
# Where the locale has digits and a decimal separator of its own, the line sum is
# written in them and the total in them with a decimal comma.
RECEIPT.update({
    "ar_EG.UTF-8": {"lineSum": "\u0662\u0665", "total": "\u0663\u0661,\u0662\u0665"},
    "fa_IR.UTF-8": {"lineSum": "\u06f2\u06f5", "total": "\u06f3\u06f1,\u06f2\u06f5"},
}.get(LOCALE, {}))


class Failure(Exception):
    pass


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def move_pointer(x, y):
    """Moves the pointer to (x, y) once the server has it there. xdotool's
    mousemove --sync waits for a move, which never comes (some 15 s) where the
    pointer stands there already, as after a click on the same button: then there is
    nothing to do."""
    here = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True,
                          capture_output=True, text=True).stdout.split()
    if f"X={x}" in here and f"Y={y}" in here:
        return
    xdotool("mousemove", "--sync", str(x), str(y))


def wait_for(what, probe, timeout=WAIT):
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"gave up waiting for {what}")
        time.sleep(0.05)


def children(acc):
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is not None:
            yield child


def find(acc, name, roles=None):
    """The first descendant of `acc` called `name` (and of one of `roles`)."""
    for child in children(acc):
        try:
            if child.get_name() == name and (roles is None or child.get_role_name() in roles):
                return child
        except GLib.Error:
            continue
        found = find(child, name, roles)
        if found is not None:
            return found
    return None


def find_role(acc, role):
    """The first descendant of `acc` in the role `role`."""
    for child in children(acc):
        try:
            if child.get_role_name() == role:
                return child
        except GLib.Error:
            continue
        found = find_role(child, role)
        if found is not None:
            return found
    return None


def text_of(acc):
    """What a control shows: an edit's text, or a label's description, which carries
    the shown text where the accessible name is the field's Swedish name."""
    if "Text" in acc.get_interfaces():
        return Atspi.Text.get_text(acc, 0, -1)
    return acc.get_description()


def screen_rect(acc):
    """The control's rectangle in screen pixels: x, y, width, height."""
    ext = Atspi.Component.get_extents(acc, Atspi.CoordType.SCREEN)
    return tuple(round(v * SCALE) for v in (ext.x, ext.y, ext.width, ext.height))


def is_focused(acc):
    return acc.get_state_set().contains(Atspi.StateType.FOCUSED)


class Session:
    def __init__(self, program, args=(), stdin=None):
        env = dict(os.environ)
        env.update(
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            QT_ACCESSIBILITY="1",
            LC_ALL=LOCALE,
        )
        self.name = os.path.basename(program)
        self.process = subprocess.Popen([program, *args], env=env, stdin=stdin)
        self.app = wait_for("the program on the accessibility bus", self._app)
        self.app.set_cache_mask(Atspi.Cache.NONE)
        self.window = wait_for("the window Zelvur", lambda: find(self.app, "Zelvur"))
        self.xid = subprocess.run(
            ["xdotool", "search", "--sync", "--pid", str(self.process.pid), "--name", "^Zelvur$"],
            check=True, capture_output=True, text=True).stdout.split()[0]
        # Nothing here activates the window or gives it the keyboard: without a
        # window manager the program must ask for that itself.

    def _app(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended early with {self.process.returncode}")
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            if app.get_name() == self.name:
                return app
        return None

    def control(self, name):
        acc = find(self.window, name)
        if acc is None:
            raise Failure(f"no control named {name!r} on the accessibility bus")
        return acc

    def expect_focus(self, name):
        acc = self.control(name)
        wait_for(f"the focus in {name!r}", lambda: is_focused(acc))

    def type(self, text):
        if text:
            xdotool("type", "--delay", "15", text)

    def enter(self):
        xdotool("key", "Return")

    def key(self, *keys):
        xdotool("key", "--delay", "30", *keys)

    def point_at(self, name_or_acc):
        acc = self.control(name_or_acc) if isinstance(name_or_acc, str) else name_or_acc
        x, y, width, height = screen_rect(acc)
        move_pointer(x + width // 2, y + height // 2)

    def click(self, name):
        self.point_at(name)
        xdotool("click", "1")

    def wheel_down(self, turns):
        xdotool("click", "--repeat", str(turns), "--delay", "50", "5")

    def any_message_box(self):
        """The title of an open message box, or None."""
        for window in children(self.app):
            if window.get_role_name() in ("alert", "dialog"):
                return window.get_name()
        return None

    def payment_box(self):
        combo = find_role(self.window, "combo box")
        if combo is None:
            raise Failure("no payment-method box on the accessibility bus")
        return combo

    def payment_box_focused(self):
        """Whether the payment-method box, or its edit field within it, has the focus."""
        combo = self.payment_box()
        edit = find_role(combo, "text")
        return is_focused(combo) or (edit is not None and is_focused(edit))

    def payment_method(self):
        """The text of the payment-method box. Its accessible name is
        "Betalningssätt" only while it is empty; then it is the text itself."""
        combo = self.payment_box()
        edit = find_role(combo, "text")
        if edit is None:
            raise Failure("no payment-method box with an edit field on the accessibility bus")
        return text_of(edit)

    def wait_text(self, name, text):
        acc = self.control(name)
        wait_for(f"{text!r} in {name!r}", lambda: text_of(acc) == text)

    def message_box(self, title):
        return wait_for(f"the message box {title!r}",
                        lambda: find(self.app, title, roles={"alert", "dialog"}))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=WAIT)


def luminance(rgb):
    def channel(v):
        c = v / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def pixels(png, x, y, width, height):
    """The pixels of an area of a PNG as (r, g, b), read with ImageMagick."""
    out = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8",
                          "txt:-"], check=True, capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines()[1:]:
        values = line.split("(", 1)[1].split(")", 1)[0].split(",")
        result.append(tuple(round(float(v)) for v in values[:3]))
    return result


def text_contrast(png, acc):
    """Text against background inside a control as the screen shows it: the most
    frequent colour is the background, the farthest from it the text."""
    x, y, width, height = screen_rect(acc)
    inset = round(3 * SCALE)
    area = pixels(png, x + inset, y + inset, width - 2 * inset, height - 2 * inset)
    counts = {}
    for p in area:
        counts[p] = counts.get(p, 0) + 1
    background = max(counts, key=counts.get)
    return background, max((contrast(p, background) for p in counts), default=1.0)


def check(label, actual, expected):
    if actual != expected:
        raise Failure(f"{label}: {actual!r}, expected {expected!r}")
    print(f"ok   {label}: {actual!r}")


def empty_number_shows_message(s):
    s.expect_focus("Nummer")
    s.enter()
    box = s.message_box("Nummer saknas")
    prompt = wait_for("the prompt of the message box",
                      lambda: find(box, "Du glömde ange Nummer!!!"))
    check("message box title", box.get_name(), "Nummer saknas")
    check("message box prompt", prompt.get_name(), "Du glömde ange Nummer!!!")
    s.enter()  # OK
    wait_for("the message box to close",
             lambda: find(s.app, "Nummer saknas", roles={"alert", "dialog"}) is None)
    s.expect_focus("Nummer")
    print("ok   Enter in an empty number shows the number message and returns to it")


def typical_receipt(s):
    r = RECEIPT
    steps = [
        ("Nummer", r["number"]),
        ("Säljare, namn", r["seller"][0]),
        ("Säljare, adress", r["seller"][1]),
        ("Säljare, postadress", r["seller"][2]),
    ]
    for field, text in steps:
        s.expect_focus(field)
        s.type(text)
        s.enter()

    # The payment method picked from the open list: F4 opens it, Down highlights
    # "Kort", one Enter picks it, closes the list and moves on.
    s.expect_focus("Betalningssätt")
    s.key("F4", "Down", "Return")
    s.expect_focus("Betalare, namn")
    check("Betalningssätt, picked from the list with one Enter",
          s.payment_method(), "Kort")

    # Back in the box after that Enter on the list, only Enter leaves it again:
    # Down and Up change the payment method and keep the focus in the box.
    s.key("shift+Tab")
    wait_for("the focus back in the payment-method box", lambda: s.payment_box_focused())
    for key, text in (("Down", "Check"), ("Up", "Kort")):
        s.key(key)
        wait_for(f"{text!r} in the payment-method box after {key}",
                 lambda: s.payment_method() == text)
        check(f"focus in the payment-method box after {key}", s.payment_box_focused(), True)
    s.enter()
    s.expect_focus("Betalare, namn")

    steps = [
        ("Betalare, namn", r["payer"][0]),
        ("Betalare, adress", r["payer"][1]),
        ("Betalare, postadress", r["payer"][2]),
        ("Rad 1, specifikation", r["description"]),
        ("Rad 1, antal", r["quantity"]),
        ("Rad 1, pris", r["price"]),
    ]
    for field, text in steps:
        s.expect_focus(field)
        s.type(text)
        s.enter()
    s.expect_focus("Rad 2, specifikation")
    check("Rad 1, summa", text_of(s.control("Rad 1, summa")), r["lineSum"])
    check("Betalare, adress", text_of(s.control("Betalare, adress")), r["payer"][1])

    # Three wheel turns over the payment-method box, which does not have the
    # focus, change nothing. A letter typed after them, and seen, shows that the
    # program has handled them.
    s.point_at(s.payment_box())
    s.wheel_down(3)
    s.type("x")
    s.wait_text("Rad 2, specifikation", "x")
    s.key("BackSpace")
    s.wait_text("Rad 2, specifikation", "")
    check("Betalningssätt after three wheel turns", s.payment_method(), "Kort")
    check("focus after the wheel turns", is_focused(s.control("Rad 2, specifikation")), True)
    check("message boxes after the wheel turns", s.any_message_box(), None)

    s.click("Ort")
    s.expect_focus("Ort")
    s.type(r["place"])
    s.enter()
    s.expect_focus("Frakt")
    s.enter()
    s.expect_focus("Fakturaavgift")
    s.enter()
    s.expect_focus("Namnförtydligande")
    check("Frakt", text_of(s.control("Frakt")), r["freight"])
    check("Fakturaavgift", text_of(s.control("Fakturaavgift")), r["fee"])
    s.type(r["signer"])
    s.enter()
    s.expect_focus("Skriv ut")


def totals_read_back(s):
    check("Summa exklusive moms", text_of(s.control("Summa exklusive moms")), RECEIPT["exMoms"])
    check("Moms", text_of(s.control("Moms")), RECEIPT["inkMoms"])
    check("Summa totalt", text_of(s.control("Summa totalt")), RECEIPT["total"])


def readable(s, png, dark):
    """Every control that shows the receipt's result, and a text box, at 4.5 : 1 or
    more on the screen; under a dark palette the window itself is dark."""
    for name in ("Datum", "Tid", "Moms", "Summa exklusive moms", "Summa totalt", "Nummer",
                 "Rad 1, summa"):
        background, ratio = text_contrast(png, s.control(name))
        if ratio < 4.5:
            raise Failure(f"{name}: contrast {ratio:.2f} : 1 on {background}")
        print(f"ok   {name} readable: {ratio:.1f} : 1 on {background}")
    x, y, _, height = screen_rect(s.window)
    window = pixels(png, x + round(3 * SCALE), y + height // 2, 1, 1)[0]
    check("the window's background is dark", luminance(window) < 0.1, dark)


def window_icon(s):
    """The icon the task bar and Alt+Tab show, and the class that ties the window to
    its desktop file (StartupWMClass), as the window manager reads them."""
    # Under a window manager the search finds its frame too: the window is the one
    # with a class.
    windows = subprocess.run(
        ["xdotool", "search", "--pid", str(s.process.pid), "--name", "^Zelvur$"],
        check=True, capture_output=True, text=True).stdout.split()
    props = ""
    for window in windows:
        props = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON", "WM_CLASS"],
                               check=True, capture_output=True, text=True).stdout
        if "WM_CLASS(STRING)" in props:
            break
    for size in (16, 32, 48, 64):
        check(f"_NET_WM_ICON holds {size} x {size}", f"Icon ({size} x {size})" in props, True)
    check("WM_CLASS", 'WM_CLASS(STRING) = "zelvur", "zelvur"' in props, True)


def main():
    program = sys.argv[1]
    screenshot = sys.argv[2] if len(sys.argv) > 2 else None
    dark = os.environ.get("ZELVUR_E2E_DARK") == "1"
    s = Session(program)
    try:
        window_icon(s)
        empty_number_shows_message(s)
        typical_receipt(s)
        # Let the clock show a full second before the picture is taken.
        time.sleep(1.2)
        screen = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"zelvur-e2e-{os.getpid()}.png")
        try:
            subprocess.run(["import", "-window", "root", screen], check=True)
            readable(s, screen, dark)
            if screenshot:
                # The window cut out of the screen: importing the window itself
                # misses under a window manager, which has reparented it.
                x, y, width, height = screen_rect(s.window)
                subprocess.run(["convert", screen, "-crop", f"{width}x{height}+{x}+{y}",
                                "+repage", screenshot], check=True)
                print(f"ok   screenshot {screenshot}")
        finally:
            if os.path.exists(screen):
                os.remove(screen)
        totals_read_back(s)
        s.click("Avsluta")
        code = s.process.wait(timeout=WAIT)
        check("exit status after Avsluta", code, 0)
    except Failure as failure:
        print(f"FAIL {failure}")
        return 1
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
