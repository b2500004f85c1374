#!/usr/bin/python3
"""A broker's first minutes, driven only through the accessibility tree (AT-SPI) and the X keyboard
and pointer, as a screen-reader user would: sign in, walk the three tabs, open a quote's detail and
come back. At every stop, every showing control must have a name and a role.

Run inside the app's D-Bus session with the accessibility bus up and the app started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Exits non-zero with the reason on the first failed step."""
import subprocess
import sys
import time

import pyatspi

APP = "tarnwell"
EMAIL, PASSWORD = sys.argv[1], sys.argv[2]

# Roles a person operates; each must carry a name a screen reader can speak.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text",
    "password text", "entry", "spin button", "slider", "page tab", "menu item", "link", "list item",
}


class Failure(Exception):
    pass


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and APP in (a.name or "").lower():
            return a
    return None


def showing(o):
    try:
        return o.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(o, depth=0):
    try:
        role, name = o.getRoleName(), o.name or ""
    except Exception:
        return
    if depth > 1 and not showing(o):
        return
    yield role, name, o
    for i in range(o.childCount):
        c = o.getChildAtIndex(i)
        if c is not None:
            yield from walk(c, depth + 1)


def find(app, name, roles=None):
    wanted = name.lower()
    for role, nm, o in walk(app):
        if roles and role not in roles:
            continue
        if wanted in spoken_name(role, nm, o).lower():
            return o
    return None


def wait_for(app, name, roles=None, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        o = find(app, name, roles)
        if o is not None:
            return o
        time.sleep(0.3)
    raise Failure(f"'{name}' did not show within {seconds} s; showing: {sorted({n for _, n, _ in walk(app) if n})}")


def x_window():
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", APP],
                         capture_output=True, text=True).stdout.split()
    if not ids:
        raise Failure("no visible window")
    subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], capture_output=True)
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], capture_output=True)


def click(o):
    x, y, w, h = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x_window()
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


def type_into(app, name, text):
    field = wait_for(app, name, {"text", "password text", "entry"})
    action = field.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "SetFocus" in names:
        action.doAction(names.index("SetFocus"))
    else:
        click(field)
    time.sleep(0.3)
    # Qt Quick fields offer no editable-text interface: type on the X keyboard.
    x_window()
    subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "10", text], check=True)


def spoken_name(role, name, o):
    # Qt 6.4 blanks a password field's name and description on the bus; a screen reader then
    # speaks the label inside it, our floating label.
    if name.strip() or role != "password text":
        return name
    for i in range(o.childCount):
        child = o.getChildAtIndex(i)
        if child is not None and child.getRoleName() == "label" and (child.name or "").strip():
            return child.name
    return ""


def unnamed_controls(app):
    return sorted({role for role, name, o in walk(app)
                   if role in CONTROL_ROLES and not spoken_name(role, name, o).strip()})


def dump(app):
    for role, name, o in walk(app):
        print(f"  {role}: {name!r} ({o.description!r})")


def check_names(app, where):
    missing = unnamed_controls(app)
    if missing:
        dump(app)
        raise Failure(f"{where}: controls without a name: {', '.join(missing)}")
    print(f"ok: every control on {where} has a name")


def journey():
    end = time.time() + 60
    app = None
    while app is None and time.time() < end:
        app = application()
        if app is None:
            time.sleep(0.5)
    if app is None:
        raise Failure("the app never appeared on the accessibility bus")

    wait_for(app, "Sign In", {"push button"})
    check_names(app, "the login screen")
    type_into(app, "Email", EMAIL)
    type_into(app, "Password", PASSWORD)
    click(find(app, "Sign In", {"push button"}))

    wait_for(app, "New Quote", seconds=30)
    wait_for(app, "Quoted")
    check_names(app, "the dashboard")
    print("ok: signed in, the dashboard shows its counters")

    click(wait_for(app, "Quotes", {"page tab", "push button"}))
    # A card reads "insured, status"; a quoted one has priced options to show.
    card = wait_for(app, ", Quoted", seconds=30)
    check_names(app, "the quote list")
    card_name = card.name
    print(f"ok: the quote list shows {card_name!r}")

    click(card)
    wait_for(app, "Back", {"push button"})
    wait_for(app, "Quote Information", seconds=30)
    wait_for(app, "SEE QUOTE SLIP", {"push button"})
    check_names(app, "the quote detail")
    print("ok: the quote's detail shows its priced options")
    click(find(app, "Back", {"push button"}))
    wait_for(app, card_name)

    click(wait_for(app, "Settings", {"page tab", "push button"}))
    wait_for(app, "ACCOUNT")
    wait_for(app, "Sign Out")
    check_names(app, "settings")
    print("ok: settings shows the broker's account")

    click(wait_for(app, "Dashboard", {"page tab", "push button"}))
    wait_for(app, "New Quote")
    print("ok: back on the dashboard")


try:
    journey()
except Failure as e:
    print(f"FAIL: {e}")
    sys.exit(1)
print("journey complete")
