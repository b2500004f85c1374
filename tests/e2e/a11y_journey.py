#!/usr/bin/python3
"""A broker's first minutes, driven only through the accessibility tree (AT-SPI) and the X keyboard
and pointer, as a screen-reader user would: sign in, walk the three tabs, open a quote's detail and
come back; then start a new quote, answer every question of its questionnaire, each control found
by its question's title, and submit it. At every stop, every showing control must have a name and
a role.

Run inside the app's D-Bus session with the accessibility bus up and the app started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Exits non-zero with the reason on the first failed step."""
import json
import re
import subprocess
import sys
import time

import pyatspi

APP = "tarnwell"
EMAIL, PASSWORD = sys.argv[1], sys.argv[2]
# The service's saved quotes (JSON), to check what the submitted questionnaire held.
QUOTES_FILE = sys.argv[3] if len(sys.argv) > 3 else None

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
    # Sheets and popups slide in: aim only once the control has come to rest.
    x, y, w, h = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    end = time.time() + 3
    while time.time() < end:
        time.sleep(0.15)
        now = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if tuple(now) == (x, y, w, h):
            break
        x, y, w, h = now
    x_window()
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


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


# Roles that tell a screen reader nothing about what an object is.
NO_ROLE = {"unknown", "invalid", "filler", "redundant object"}


def focusable(o):
    state = states(o)
    return state is not None and state.contains(pyatspi.STATE_FOCUSABLE)


def unnamed_controls(app):
    faults = set()
    for role, name, o in walk(app):
        if role in CONTROL_ROLES and not spoken_name(role, name, o).strip():
            faults.add(role)
        elif role in NO_ROLE and focusable(o):
            faults.add(f"a focusable {role} '{name}'")
    return sorted(faults)


def dump(app):
    for role, name, o in walk(app):
        print(f"  {role}: {name!r} ({o.description!r})")


def scroll_to(app, name, inside, seconds=15):
    """Turns the mouse wheel over the page holding inside until the object named shows: only what
    is on screen is on the accessibility bus."""
    x, y, w, h = extents(inside)
    end = time.time() + seconds
    while time.time() < end:
        o = find(app, name)
        if o is not None:
            return o
        x_window()
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "5"], check=True)
        time.sleep(0.4)
    raise Failure(f"'{name}' could not be scrolled to within {seconds} s")


def check_names(app, where):
    missing = unnamed_controls(app)
    if missing:
        dump(app)
        raise Failure(f"{where}: controls without a name or a role: {', '.join(missing)}")
    print(f"ok: every control on {where} has a name and a role")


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
    account = wait_for(app, "ACCOUNT")
    wait_for(app, "Microphone", {"combo box"})
    check_names(app, "settings")
    scroll_to(app, "Sign Out", account)
    check_names(app, "settings, scrolled to its end")
    print("ok: settings shows the broker's account, the microphone and signing out")

    click(wait_for(app, "Dashboard", {"page tab", "push button"}))
    wait_for(app, "New Quote")
    print("ok: back on the dashboard")



# ---- A new quote, answered through the accessibility tree ----------------------------------------

PRODUCT = "Cyber Liability"
COMPANY = "Brassbeak Trading"  # close to a listed name: the sanctions panel opens
TODAY = time.localtime()


def key(*keys):
    x_window()
    for k in keys:
        subprocess.run(["xdotool", "key", "--delay", "30", k], check=True)


def typed(text):
    x_window()
    subprocess.run(["xdotool", "type", "--delay", "15", text], check=True)


def extents(o):
    return o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def states(o):
    try:
        return o.getState()
    except Exception:
        return None


def actions(o):
    try:
        a = o.queryAction()
    except NotImplementedError:
        return None, []
    return a, [a.getName(i) for i in range(a.nActions)]


def set_focus(o):
    action, names = actions(o)
    if "SetFocus" not in names:
        raise Failure(f"{o.getRoleName()} '{o.name}' offers no focus action")
    action.doAction(names.index("SetFocus"))
    time.sleep(0.2)


class Form:
    """The questionnaire on screen: finds a control by its question's title and brings it into
    view with the mouse wheel, as the rows of a long form exist only near the visible part."""

    def __init__(self, app):
        self.app = app
        top = wait_for(app, "Save Draft", {"push button"})
        bottom = wait_for(app, "Get Quote", {"push button"})
        tx, ty, tw, th = extents(top)
        bx, by, bw, bh = extents(bottom)
        self.top, self.bottom = ty + th + 20, by - 20
        self.centre = (bx + bw // 2, (self.top + self.bottom) // 2)
        self.anchor = top

    def locate(self, predicate):
        for role, name, o in walk(self.app):
            if predicate(role, name, o):
                return o
        return None

    def wheel(self, down, near):
        x_window()
        # No --sync: it waits for the pointer to move, and it may already be there.
        subprocess.run(["xdotool", "mousemove", str(self.centre[0]), str(self.centre[1]),
                        "click", "5" if down else "4"], check=True)
        # A wheel turn flicks the list, which glides on: wait until it rests.
        last, end = None, time.time() + 3
        while time.time() < end:
            time.sleep(0.12)
            try:
                y = extents(near)[1]
            except Exception:
                return
            if y == last:
                return
            last = y

    def reveal(self, what, predicate, seconds=40, in_view=True):
        """Turns the mouse wheel over the list until the wanted object shows (its centre within
        the list, where a click lands, when in_view)."""
        end = time.time() + seconds
        while time.time() < end:
            o = self.locate(predicate)
            if o is not None:
                if not in_view:
                    return o
                x, y, w, h = extents(o)
                if self.top <= y + h // 2 <= self.bottom:
                    self.anchor = o
                    return o
                self.wheel(y + h // 2 > self.bottom, o)
            else:
                self.wheel(True, self.anchor)
        near = [f"{r} {n!r}" for r, n, o in walk(self.app) if r != "label"]
        raise Failure(f"{what} could not be reached through the accessibility tree; showing: {near}")

    def control(self, title, roles):
        """The control of the question titled so, by its accessible name."""
        return self.reveal(f"the {'/'.join(sorted(roles))} named '{title}'",
                           lambda role, name, o: role in roles and names_question(name, title))

    def group(self, title):
        return self.reveal(f"the group named '{title}'",
                           lambda role, name, o: role in GROUP_ROLES and names_question(name, title),
                           in_view=False)

    def member(self, title, choice, roles):
        """A choice inside the group named by the question's title."""
        self.group(title)
        return self.reveal(f"'{choice}' of '{title}'",
                           lambda r, n, o: r in roles and n == choice and in_group(o, title))


GROUP_ROLES = {"panel", "grouping", "list", "radio menu", "tool bar"}


def names_question(name, title):
    """A question's accessible name: its title, after its number ("7." or, for a follow-up
    question, "7.1.") and before ", required" when it has them."""
    return re.fullmatch(r"(\S+\. )?" + re.escape(title) + r"(, required)?", name) is not None


def in_group(o, title):
    parent = o.parent
    return parent is not None and parent.getRoleName() in GROUP_ROLES and names_question(parent.name, title)


def fill_text(form, title, text, roles=("text", "entry")):
    field = form.control(title, set(roles))
    set_focus(field)
    key("ctrl+a")
    typed(text)
    return field


def choose(form, title, choice, roles=("check box", "radio button", "push button", "toggle button")):
    item = form.member(title, choice, set(roles))
    click(item)
    time.sleep(0.3)
    if not states(item).contains(pyatspi.STATE_CHECKED):
        raise Failure(f"'{choice}' of '{title}' is not marked as chosen after a click")


def pick_suggestion(app, choice, roles=("list item", "menu item", "push button")):
    item = wait_for(app, choice, set(roles), seconds=15)
    click(item)
    time.sleep(0.3)


def type_ahead(form, title, text, choice):
    field = fill_text(form, title, text, ("text", "entry", "combo box"))
    pick_suggestion(form.app, choice)
    return field


def dropdown(form, title, choice):
    box = form.control(title, {"combo box"})
    click(box)
    # Keyboard search inside the open list, as its items beyond the first screenful do not exist yet.
    end = time.time() + 15
    while time.time() < end:
        item = find(form.app, choice, {"list item", "menu item"})
        if item is not None:
            x, y, w, h = extents(item)
            click(item)
            break
        key("Down")
        time.sleep(0.1)
    else:
        raise Failure(f"'{choice}' is not offered by '{title}'")
    time.sleep(0.3)
    if choice.lower() not in (box.description or "").lower():
        raise Failure(f"'{title}' shows {box.description!r} after choosing '{choice}'")


def multi_select(form, title, choices):
    box = form.control(title, {"combo box", "push button"})
    click(box)
    for choice in choices:
        item = form.reveal(f"'{choice}' of '{title}'",
                           lambda r, n, o: r == "check box" and n == choice, seconds=10)
        click(item)
        time.sleep(0.2)
    click(form.reveal("Done", lambda r, n, o: r == "push button" and n == "Done", seconds=10))
    time.sleep(0.3)
    expected = f"{len(choices)} items selected" if len(choices) > 1 else choices[0]
    if expected not in (box.description or ""):
        raise Failure(f"'{title}' reads {box.description!r}, not {expected!r}")


def date(form, title, day, how):
    """A day typed into the field, or picked from the calendar and confirmed with Enter."""
    shown = time.strftime(f"%b {day}, %Y", TODAY)
    if how == "typed":
        field = fill_text(form, title, time.strftime(f"%Y-%m-{day:02d}", TODAY))
        key("Return")
    else:
        field = form.control(title, {"text", "entry"})
        click(form.reveal(f"the calendar of '{title}'",
                          lambda r, n, o: r == "push button" and n == f"Pick {title} from a calendar"))
        wanted = time.strftime(f"%B {day}, %Y", TODAY)
        click(wait_for(form.app, wanted, {"push button", "toggle button", "check box", "radio button"}, seconds=10))
        key("Return")
    time.sleep(0.3)
    if shown not in (field.description or ""):
        raise Failure(f"'{title}' reads {field.description!r} after entering {shown}")


def slider(form, title, steps, expected):
    handle = form.control(title, {"slider"})
    set_focus(handle)
    key(*["Right"] * steps)
    time.sleep(0.2)
    if expected not in (handle.description or ""):
        raise Failure(f"'{title}' reads {handle.description!r}, not {expected!r}")


def industry(form, title, term, pick):
    fill_text(form, title, term)
    pick_suggestion(form.app, pick, ("list item", "push button", "menu item"))


def company(form, title, name):
    fill_text(form, title, name)
    # The name is screened after a pause; a close match opens the sanctions panel.
    none = None
    end = time.time() + 10
    while time.time() < end and none is None:
        none = find(form.app, "None of these match", {"push button"})
        time.sleep(0.3)
    if none is None:
        raise Failure(f"no sanctions panel for '{name}'")
    check_names(form.app, "the sanctions panel")
    click(none)
    time.sleep(0.3)


def address(form, title, parts):
    form.group(title)
    for label, text in parts[:-1]:
        fill_text(form, label, text)
    label, text, choice = parts[-1]
    type_ahead(form, label, text, choice)


# Question title -> how a person answers it, in the order the questionnaire shows them. Later
# questions only appear once earlier answers call for them.
ANSWERS = [
    ("Applicant's legal name", company, COMPANY),
    ("Risk manager's e-mail address", fill_text, "it-risk@brassbeak.example"),
    ("Registered office address", address, [("Street Address", "14 Harbour Road"), ("City", "Leeds"),
                                            ("State", "West Yorkshire"), ("ZIP Code", "LS1 4DY"),
                                            ("Country", "United K", "United Kingdom")]),
    ("Country of domicile", type_ahead, "germ", "Germany"),
    ("Currency of the financial figures", dropdown, "EUR - Euro"),
    ("Industry classification (NAICS)", industry, "software", "Software Publishers"),
    ("Primary business sector", dropdown, "Financial services"),
    ("Sub-sector", type_ahead, "pay", "Payment processing"),
    ("Date the business was established", date, 3, "typed"),
    ("Annual gross revenue (USD)", fill_text, "2500000"),
    ("Is the IT function outsourced to a managed service provider?", choose, "Yes"),
    ("Number of employees", fill_text, "650"),
    ("Is there a dedicated Chief Information Security Officer?", choose, "No"),
    ("Number of personal records held", fill_text, "250000"),
    ("Which best describes the most sensitive data you hold?", choose, "Financial data"),
    ("Are you compliant with PCI DSS?", choose, "N/A"),
    ("Is multi-factor authentication enforced for remote access and e-mail?", choose, "No"),
    ("Describe the plan and timeline to introduce multi-factor authentication", fill_text,
     "Hardware keys for all staff by the end of the quarter."),
    ("Which security controls are in place?", multi_select,
     ["Endpoint detection and response", "Regular vulnerability scanning"]),
    ("How often are critical systems backed up?", choose, "Weekly"),
    ("Are backups kept offline or immutable?", choose, "Not Known"),
    ("Do you have a tested incident response plan?", choose, "Yes"),
    ("Days to apply critical security patches", slider, 3, "20"),
    ("Number of cyber incidents or claims in the past five years", fill_text, "2"),
    ("Describe each incident: date, cause, systems affected and cost", fill_text,
     "2024: phishing, mail server, 12,000 in recovery costs."),
    ("Total incurred losses (USD)", fill_text, "12000"),
    ("Preferred retention (USD)", slider, 4, "$30K"),
    ("Requested inception date", date, 20, "picked"),
    ("Notes for the underwriter (optional)", fill_text, "Renewal of an existing account."),
    ("I confirm that the information in this proposal is true and complete, and that I have made "
     "reasonable enquiries of the applicant.", choose, "Confirmed"),
    ("How long could you operate without your main IT systems?", choose, "12 to 48 hours"),
    ("Are critical systems hosted with a major cloud provider?", choose, "Yes"),
    ("Share of revenue that depends on online systems (%)", slider, 2, "10"),
    ("Do you publish content created by third parties on your websites?", choose, "No"),
    ("Name of the data protection officer", fill_text, "Mara Quill"),
]

# What the service must hold afterwards, for a sample of the answers above.
EXPECTED = {
    "company_name": COMPANY, "contact_email": "it-risk@brassbeak.example", "domicile": "DE",
    "localcurrency": "EUR", "financial_currency": "EUR", "sector": "financial", "subsector": "payments",
    "revenue": "2500000", "data_sensitivity": "financial", "pci_compliant": "na", "mfa": "no",
    "security_controls": "edr||vuln_scanning", "backup_frequency": "weekly", "offline_backups": "notknown",
    "patch_days": 20, "retention": 30000, "declaration": "confirmed", "bi_tolerance": "12to48h",
    "established": time.strftime("%Y-%m-03", TODAY), "inception_date": time.strftime("%Y-%m-20", TODAY),
    "limit1": 1000000, "limit2": 5000000, "targetPrice": 12500.5,
}


def new_quote(app):
    click(wait_for(app, "New Quote", {"push button", "list item"}))
    click(wait_for(app, PRODUCT, {"push button", "list item", "menu item"}, seconds=30))
    wait_for(app, "Get Quote", {"push button"}, seconds=30)
    wait_for(app, "Applicant's legal name", seconds=30)
    check_names(app, "the new quote's questionnaire")
    form = Form(app)

    # Every question is tried, so that one run names every control a person cannot operate.
    faults = []
    for title, how, *args in ANSWERS:
        began = time.time()
        try:
            how(form, title, *args)
            print(f"ok: answered '{title}' ({time.time() - began:.1f} s)")
        except Failure as e:
            print(f"FAULT: {e}")
            faults.append(title)
    if faults:
        raise Failure(f"{len(faults)} questions could not be answered: {faults}")
    check_names(app, "the answered questionnaire")

    limits = form.group("Coverage Limits")
    for amount in ("$1M", "$5M"):
        click(form.member("Coverage Limits", amount, {"check box", "toggle button", "push button"}))
        time.sleep(0.5)
        # The choice rebuilds the chips: ask the tree again rather than the object clicked.
        chip = form.member("Coverage Limits", amount, {"check box", "toggle button", "push button"})
        if not states(chip).contains(pyatspi.STATE_CHECKED):
            raise Failure(f"the limit {amount} is not chosen after a click")
    fill_text(form, "Target Price (Optional)", "12,500.50")
    print(f"ok: limits chosen under '{limits.name}' and a target price typed")

    click(find(app, "Get Quote", {"push button"}))
    wait_for(app, "Quote Information", seconds=30)
    wait_for(app, COMPANY, seconds=10)
    check_names(app, "the new quote's detail")
    print("ok: the submitted quote opens on its detail")
    check_stored()


def check_stored():
    if QUOTES_FILE is None:
        return
    with open(QUOTES_FILE, encoding="utf-8") as f:
        quotes = json.load(f)["quotes"]
    mine = [q for q in quotes if q.get("answers", {}).get("company_name") == COMPANY]
    if len(mine) != 1:
        raise Failure(f"the service holds {len(mine)} quotes for {COMPANY}")
    answers = mine[0]["answers"]
    wrong = {k: (answers.get(k), v) for k, v in EXPECTED.items() if answers.get(k) != v}
    if wrong:
        raise Failure(f"stored answers differ (held, expected): {wrong}")
    print(f"ok: the service holds the quote with {len(answers)} answers as given")


if __name__ == "__main__":
    try:
        journey()
        new_quote(application())
    except Failure as e:
        print(f"FAIL: {e}")
        if application() is not None:
            print("showing:")
            dump(application())
        sys.exit(1)
    print("journey complete")
