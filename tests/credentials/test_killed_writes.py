#!/usr/bin/python3
"""A writer of Bilgiler.ini killed with SIGKILL at a random moment of its run leaves the whole old
file or the whole new one, with the rest of its content intact.

KESTRAVA_WRITER is the program that writes: write-login-keys FILE USERNAME STORED_PASSWORD, or,
with KESTRAVA_WRITER_SEALS=1, write-credentials FILE USERNAME - (the password on its standard
input, sealed by the keyring of the session this test runs in). KESTRAVA_KILLS says how often to
kill it, KESTRAVA_KILL_SEED repeats the random moments of an earlier run."""

import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

WRITER = os.environ["KESTRAVA_WRITER"]
SEALS = os.environ.get("KESTRAVA_WRITER_SEALS") == "1"
KILLS = int(os.environ.get("KESTRAVA_KILLS", "300"))
SEED = int(os.environ.get("KESTRAVA_KILL_SEED", str(time.time_ns() % 2**32)))

STORED_FORM = re.compile(rb"[A-Za-z0-9+/]+")
# The temporary file beside the target, named after it, that a write killed between naming it and
# renaming it leaves.
SAVE_FILE_TEMPORARY = re.compile(r"Bilgiler\.ini\.[A-Za-z0-9]{6}")
LOGIN_KEYS = b"\r\n[Login]\r\nUsername="
PASSWORD_KEY = b"\r\nPassword="


def fixture(stored_password):
    """A Bilgiler.ini as an editor may leave it: byte order mark, CRLF, comments, Turkish text,
    the same key in another section, and enough other sections (about 128 KB) that writing it
    takes a while."""
    lines = ["\ufeff; Kestrava Tahsilat — kullanıcı bilgileri", "[Ayarlar]",
             "Tema=Office2016Colorful", "Username=başka-bölüm@ornek.com", "", "; Giriş",
             "[Login]", "Username=ilk@ornek.com.tr", "Password=" + stored_password,
             "[Notlar]", "Not=Şükrü'nün kasası; \"tırnak\" = [değil] # yorum değil"]
    for i in range(2000):
        lines += [f"[Kayıt{i:04d}]", f"Tutar={i * 37 % 1000},{i % 100:02d} TL",
                  f"; {i}. kayıt: ığüşöç İĞÜŞÖÇ"]
    lines.append("# son")
    return "\r\n".join(lines).encode() + b"\r\n"


def random_stored_value(rng):
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    return "".join(rng.choice(alphabet) for _ in range(120))


class Expected:
    """The old file, and what the new one must be: the same bytes with the two Login values
    replaced."""

    def __init__(self, old, user, password, sealed_lengths):
        start = old.index(LOGIN_KEYS) + len(LOGIN_KEYS)
        user_end = old.index(b"\r\n", start)
        password_start = user_end + len(PASSWORD_KEY)
        assert old[user_end:password_start] == PASSWORD_KEY
        password_end = old.index(b"\r\n", password_start)
        self.old = old
        self.head = old[:start] + user.encode() + old[user_end:password_start]
        self.tail = old[password_end:]
        self.password = password.encode()
        self.sealed_lengths = sealed_lengths

    def stored_password_of(self, data):
        """The Password value when data is the whole new file, else None."""
        if len(data) < len(self.head) + len(self.tail):
            return None
        if not (data.startswith(self.head) and data.endswith(self.tail)):
            return None
        return data[len(self.head):len(data) - len(self.tail)]

    def is_part_of_new(self, data):
        """Whether data is the new file or its beginning (a temporary cut short by the kill)."""
        if len(data) <= len(self.head):
            return self.head.startswith(data)
        if not data.startswith(self.head):
            return False
        rest = data[len(self.head):]
        if not SEALS:
            return (self.password + self.tail).startswith(rest)
        stored = STORED_FORM.match(rest)
        return self.tail.startswith(rest[stored.end() if stored else 0:])

    def is_new(self, data):
        stored = self.stored_password_of(data)
        if stored is None:
            return False
        if not SEALS:
            return stored == self.password
        # Sealed afresh each time: the stored form only, of the length a whole seal has.
        return bool(STORED_FORM.fullmatch(stored)) and (
            self.sealed_lengths is None or len(stored) in self.sealed_lengths)


class KilledWritesTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="killed-writes-"))
        self.addCleanup(shutil.rmtree, self.folder)
        self.file = self.folder / "Bilgiler.ini"
        self.rng = random.Random(SEED)
        self.sealed_lengths = None
        self.round = 0

    def next_login(self):
        self.round += 1
        user = f"kasiyer{self.round:04d}@örnek.com.tr"
        password = f"şifre-{self.round:04d}" if SEALS else random_stored_value(self.rng)
        return user, password

    def start_writer(self, user, password):
        if not SEALS:
            return subprocess.Popen([WRITER, str(self.file), user, password],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        writer = subprocess.Popen([WRITER, str(self.file), user, "-"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            writer.stdin.write(password.encode() + b"\n")
            writer.stdin.close()
        except BrokenPipeError:
            pass  # killed before it read the password
        writer.stdin = None  # closed: nothing more for communicate() to send
        return writer

    def write_whole(self):
        """One write that is not killed; returns its duration in seconds."""
        user, password = self.next_login()
        expected = Expected(self.file.read_bytes(), user, password, self.sealed_lengths)
        started = time.monotonic()
        writer = self.start_writer(user, password)
        _, errors = writer.communicate(timeout=30)
        duration = time.monotonic() - started
        self.assertEqual(writer.returncode, 0, errors.decode(errors="replace"))
        data = self.file.read_bytes()
        self.assertTrue(expected.is_new(data), "a whole write did not give the new file")
        if SEALS:
            self.sealed_lengths = (self.sealed_lengths or set()) | {
                len(expected.stored_password_of(data))}
        return duration

    def leftovers(self, expected_after_kill):
        """Files beside Bilgiler.ini: only the writer's temporaries, each holding nothing but the
        new file (whole, or its beginning where the file system gives no unnamed temporaries) and
        no more readable than Bilgiler.ini."""
        found = set()
        for entry in self.folder.iterdir():
            if entry.name == "Bilgiler.ini":
                continue
            self.assertRegex(entry.name, SAVE_FILE_TEMPORARY, "a stray file that is no temporary")
            self.assertEqual(entry.stat().st_mode & 0o077, 0, f"{entry.name} is readable by others")
            if entry.name not in self.seen_leftovers:
                self.assertTrue(expected_after_kill.is_part_of_new(entry.read_bytes()),
                                f"{entry.name} holds something else than the new file")
            found.add(entry.name)
        return found

    def test_a_killed_write_leaves_the_whole_old_file_or_the_whole_new_one(self):
        self.file.write_bytes(fixture(random_stored_value(self.rng)))
        self.file.chmod(0o600)
        # The range of a write's duration, from whole writes after the first (which may also
        # make the sealing key).
        durations = [self.write_whole() for _ in range(6)][1:]
        longest = max(durations)

        self.seen_leftovers = set()
        counts = {"old": 0, "new": 0, "damaged": 0}
        last_old_delay, first_new_delay = 0.0, None
        damaged_copies = None
        for _ in range(KILLS):
            user, password = self.next_login()
            expected = Expected(self.file.read_bytes(), user, password, self.sealed_lengths)
            delay = self.rng.uniform(0, longest)
            writer = self.start_writer(user, password)
            time.sleep(delay)
            writer.send_signal(signal.SIGKILL)
            _, errors = writer.communicate(timeout=30)
            self.assertIn(writer.returncode, (0, -signal.SIGKILL), errors.decode(errors="replace"))

            data = self.file.read_bytes()
            if data == expected.old:
                self.assertEqual(writer.returncode, -signal.SIGKILL,
                                 "a writer that finished left the old file")
                counts["old"] += 1
                last_old_delay = max(last_old_delay, delay)
            elif expected.is_new(data):
                counts["new"] += 1
                first_new_delay = delay if first_new_delay is None else min(first_new_delay, delay)
            else:
                counts["damaged"] += 1
                damaged_copies = damaged_copies or Path(tempfile.mkdtemp(prefix="killed-writes-damaged-"))
                (damaged_copies / f"Bilgiler-{self.round:04d}.ini").write_bytes(data)
                self.file.write_bytes(expected.old)
            self.assertEqual(self.file.stat().st_mode & 0o777, 0o600, "the file lost its mode")
            self.seen_leftovers |= self.leftovers(expected)

        # Temporaries left behind do not stand in the way of the next write, which removes them:
        # none outlives it with a login in it.
        self.write_whole()
        remaining = sorted(e.name for e in self.folder.iterdir() if e.name != "Bilgiler.ini")

        first_new = "none" if first_new_delay is None else f"{first_new_delay * 1000:.1f} ms"
        print(f"\nkills: {KILLS}, old file: {counts['old']}, new file: {counts['new']}, "
              f"damaged: {counts['damaged']}, temporaries left: {len(self.seen_leftovers)}")
        print(f"writer: {Path(WRITER).name}, file {len(fixture(''))} bytes, whole writes "
              f"{', '.join(f'{d * 1000:.1f}' for d in durations)} ms; delays 0-"
              f"{longest * 1000:.1f} ms, last old at {last_old_delay * 1000:.1f} ms, first new at "
              f"{first_new}; seed {SEED}")
        if damaged_copies:
            print(f"damaged files kept in {damaged_copies}")
        self.assertEqual(counts["damaged"], 0, "a killed write damaged Bilgiler.ini")
        self.assertEqual(remaining, [], "temporaries of killed writes outlived the next write")
        # Both outcomes seen: the kills did straddle the moment the file is replaced.
        self.assertGreater(counts["old"], 0)
        self.assertGreater(counts["new"], 0)


if __name__ == "__main__":
    unittest.main()
