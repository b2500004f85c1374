#!/usr/bin/python3
"""A broker fills a new quote by voice: signs in, opens a new quote, presses Listen and speaks into
the session's microphone (a PulseAudio pipe source fed here in real time with flite's speech); the
named fields take the spoken values, the strip under the form says what changed, the saved draft
holds them, and "stop" ends listening. Driven through the accessibility tree and the X keyboard.

Run inside the app's D-Bus session with the accessibility bus up, the app started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, and TARNWELL_TEST_MIC naming the pipe source's FIFO.
Arguments: email, password, the service's quotes file."""
import json
import os
import queue
import random
import ssl
import struct
import urllib.request
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y_journey as j  # noqa: E402

RATE = 16000
FRAME = RATE // 10 * 2  # 100 ms of 16-bit mono
PHRASES = [
    # Spoken numbers are stored as the text the extractor gives, as typed ones are.
    ("annual gross revenue is two point five million", "revenue", "2500000"),
    ("the company has forty two employees", "employees", "42"),
]


def slow_next_extraction(ms):
    """Makes the sandbox answer the next extraction late (its control API, on loopback)."""
    token = os.environ.get("TARNWELL_SANDBOX_CONTROL")
    if not token:
        return False
    body = json.dumps({"path": "/api/v1/voice/extract", "mode": "delay", "delayMs": ms, "count": 1}).encode()
    request = urllib.request.Request("https://localhost:8443/__sandbox/faults", data=body, method="POST",
                                     headers={"X-Sandbox-Control": token, "Content-Type": "application/json"})
    # The sandbox's certificate is the development CA's, which this process does not load.
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    with urllib.request.urlopen(request, context=context, timeout=10) as answer:
        return answer.status == 200


# The benchmark runs the corpus in each flite voice in turn; the journey speaks with rms.
VOICE = os.environ.get("TARNWELL_VOICE", "rms")


class Microphone(threading.Thread):
    """Keeps the pipe fed at real-time pace: a quiet room, or a queued phrase. A real microphone is
    never digitally silent; neither is this one."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.phrases = queue.Queue()
        self.spoken = threading.Event()

    def say(self, text):
        wav = tempfile.mktemp(suffix=".wav")
        subprocess.run(["flite", "-voice", VOICE, "-t", text, "-o", wav], check=True)
        raw = subprocess.run(["sox", wav, "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer",
                              "-t", "raw", "-"], check=True, capture_output=True).stdout
        os.unlink(wav)
        self.spoken.clear()
        self.phrases.put(raw)
        self.spoken.wait(60)

    def run(self):
        with open(self.path, "wb", buffering=0) as pipe:
            start = time.monotonic()
            sent = 0
            pending = b""
            while True:
                if not pending:
                    try:
                        pending = self.phrases.get_nowait()
                    except queue.Empty:
                        pass
                chunk, pending = (pending[:FRAME], pending[FRAME:]) if pending else (room(), b"")
                chunk = chunk + room()[len(chunk):]
                pipe.write(chunk)
                if not pending and len(chunk) and self.phrases.empty():
                    self.spoken.set()
                sent += 1
                delay = start + sent * 0.1 - time.monotonic()
                if delay > 0:
                    time.sleep(delay)


def shoot(name):
    """With TARNWELL_SHOTS set, keeps a screenshot there for a person to look at."""
    where = os.environ.get("TARNWELL_SHOTS")
    if where:
        subprocess.run(["import", "-window", "root", os.path.join(where, name + ".png")], check=False)


def room():
    return struct.pack(f"<{FRAME // 2}h", *(random.randint(-24, 24) for _ in range(FRAME // 2)))


def stored_answers(quotes_file, key, value):
    with open(quotes_file, encoding="utf-8") as f:
        quotes = json.load(f)["quotes"]
    return [q.get("answers", {}) for q in quotes if q.get("answers", {}).get(key) == value]


def outcomes(app):
    return [name for _, name, _ in j.walk(app) if "\u2192" in name or name.endswith(("no change", "please repeat"))]


def latency(app, mic, phrases_file):
    """Benchmark mode: each cyber phrase of the corpus in turn, timing the end of its speech to the
    strip naming a changed field (the field flashes at the same moment). Polling the accessibility
    tree adds up to about 0.1 s."""
    with open(phrases_file, encoding="utf-8") as f:
        phrases = [line.split("\t")[1].strip() for line in f
                   if line.startswith("cyber\t")]
    times, missed = [], []
    for text in phrases:
        before = outcomes(app)
        mic.say(text)
        began = time.time()
        while time.time() - began < 6:
            now = outcomes(app)
            if now != before:
                break
            time.sleep(0.03)
        took = time.time() - began
        if now != before and "\u2192" in now[-1]:
            times.append(took)
            print(f"  {took:5.2f} s  {text}  ->  {now[-1]}")
        else:
            missed.append(text)
            print(f"  -----    {text}  ->  {now[-1] if now != before else 'nothing'}")
        j.wait_for(app, "Stop", {"push button"}, seconds=10)
        time.sleep(0.5)
    times.sort()
    if times:
        print(f"end of speech to field highlight: median {times[len(times) // 2]:.2f} s over {len(times)} phrases "
              f"(min {times[0]:.2f}, max {times[-1]:.2f}); {len(missed)} of {len(phrases)} changed no field")


def main():
    email, password, quotes_file = sys.argv[1], sys.argv[2], sys.argv[3]
    mic = Microphone(os.environ["TARNWELL_TEST_MIC"])
    mic.start()

    app = None
    end = time.time() + 60
    while app is None and time.time() < end:
        app = j.application()
        time.sleep(0.5)
    if app is None:
        raise j.Failure("the app never appeared on the accessibility bus")
    j.wait_for(app, "Sign In", {"push button"})
    j.type_into(app, "Email", email)
    j.type_into(app, "Password", password)
    j.click(j.find(app, "Sign In", {"push button"}))
    j.click(j.wait_for(app, "New Quote", {"push button", "list item"}, seconds=30))
    j.click(j.wait_for(app, j.PRODUCT, {"push button", "list item", "menu item"}, seconds=30))
    j.wait_for(app, "Applicant's legal name", seconds=30)

    j.click(j.wait_for(app, "Listen", {"push button"}, seconds=30))
    j.wait_for(app, "Stop", {"push button"}, seconds=30)
    print("ok: listening")
    if os.environ.get("TARNWELL_VOICE_LATENCY"):
        latency(app, mic, os.environ["TARNWELL_VOICE_LATENCY"])
        return
    # The answered questions are further down: the broker scrolls by voice.
    form_list = j.find(app, "Applicant's legal name")
    top = j.extents(form_list)[1]
    for _ in range(2):
        mic.say("scroll down")
        time.sleep(1.5)
    moved = top - j.extents(form_list)[1] if j.showing(form_list) else None
    print(f"ok: \"scroll down\" twice moved the form {'out of view' if moved is None else f'{moved} px'}")
    if moved is not None and moved <= 0:
        raise j.Failure("\"scroll down\" did not move the form")
    for i, (text, key, value) in enumerate(PHRASES):
        if i == 0:
            # Midway through the phrase the strip shows what is being heard.
            threading.Timer(1.6, shoot, ["voice-hearing"]).start()
        slow = i == 1 and os.environ.get("TARNWELL_SHOTS") and slow_next_extraction(3000)
        mic.say(text)
        if slow:
            time.sleep(1.5)
            shoot("voice-waiting")
        began = time.time()
        outcome = j.wait_for(app, f"\u2192 {value}", seconds=20).name  # the strip names the changed field
        print(f"ok: said {text!r}; the form shows {outcome!r} ({time.time() - began:.1f} s after the speech)")
        shoot(f"voice-applied-{key}")
        j.wait_for(app, "Stop", {"push button"}, seconds=10)  # listening again after the call
    mic.say("stop")
    j.wait_for(app, "Listen", {"push button"}, seconds=20)
    print("ok: \"stop\" ended listening")

    j.click(j.find(app, "Save Draft", {"push button"}))
    j.wait_for(app, "Quote saved as draft", seconds=20)
    end = time.time() + 20
    held = []
    while time.time() < end and not held:
        time.sleep(0.5)
        try:
            held = stored_answers(quotes_file, PHRASES[0][1], PHRASES[0][2])
        except (OSError, ValueError):
            pass
    if not held:
        raise j.Failure(f"no saved quote holds {PHRASES[0][1]} = {PHRASES[0][2]}")
    wrong = {k: (held[0].get(k), v) for _, k, v in PHRASES if held[0].get(k) != v}
    if wrong:
        raise j.Failure(f"spoken answers differ in the saved draft (held, spoken): {wrong}")
    print(f"ok: the saved draft holds {', '.join(f'{k} = {v}' for _, k, v in PHRASES)}")


try:
    main()
except j.Failure as e:
    print(f"FAIL: {e}")
    if j.application() is not None:
        j.dump(j.application())
    sys.exit(1)
print("voice journey complete")
