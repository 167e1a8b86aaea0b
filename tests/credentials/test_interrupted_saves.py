#!/usr/bin/python3
"""Saves of Bilgiler.ini killed at each of their system calls, the order of those calls, and two
saves of one file at once, on both ways a save goes: by rename (the folder takes a new file) and
in place (an administrator's shared file in a folder that takes none).

The writers come from the environment: KESTRAVA_WRITE_LOGIN (write-login-keys FILE USERNAME
STORED_PASSWORD), KESTRAVA_WRITE_VALUE (write-ini-value FILE SECTION KEY VALUE) and
KESTRAVA_WRITE_CREDENTIALS (write-credentials FILE USERNAME -, the password on its standard input,
sealed by the keyring of the session this test runs in). They run under strace, which kills or
stops them at a chosen system call (-e inject). As root the folder is made immutable, as root
ignores permission bits; as another user it is made read-only."""

import array
import contextlib
import fcntl
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

WRITE_LOGIN = os.environ["KESTRAVA_WRITE_LOGIN"]
WRITE_VALUE = os.environ["KESTRAVA_WRITE_VALUE"]
WRITE_CREDENTIALS = os.environ["KESTRAVA_WRITE_CREDENTIALS"]

OLD_USER = b"eski.kasiyer.uzun.bir.ad@sube-merkez.ornek.com.tr"
OLD_PASSWORD = b"QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQQ"
NEW_USER = b"kasa2@ornek.com"
NEW_PASSWORD = b"WWVuaVNpZnJl"
THIRD_USER = b"kasa3@ornek.com"
THIRD_PASSWORD = b"VWNzbmN1"
OLD = (b"; Kasa 2\n[Login]\nUsername=" + OLD_USER + b"\nPassword=" + OLD_PASSWORD +
       b"\n[Kasa]\nNot=ilk kurulumda yazilan uzun bir not, bir sonraki kayitta kisalir\n"
       b"[Son]\nZaman=2026-12-18 09:00\n")

SYSCALL = re.compile(r"^(\d+) +([a-z0-9_]+)\(")
TEMPORARY = re.compile(r"Bilgiler\.ini\.[A-Za-z0-9]{6}")
# strace ends as its tracee did: killed by the same signal.
KILLED = (-signal.SIGKILL, 128 + signal.SIGKILL)
FS_IOC_GETFLAGS, FS_IOC_SETFLAGS, FS_IMMUTABLE_FL = 0x80086601, 0x40086602, 0x10


def with_login(content, user, password, new_user, new_password):
    """content with the Login values replaced, by plain byte replacement."""
    replaced = content.replace(b"\nUsername=" + user + b"\n", b"\nUsername=" + new_user + b"\n")
    replaced = replaced.replace(b"\nPassword=" + password + b"\n",
                                b"\nPassword=" + new_password + b"\n")
    assert replaced.count(new_user) == 1 and replaced.count(new_password) == 1
    return replaced


NEW = with_login(OLD, OLD_USER, OLD_PASSWORD, NEW_USER, NEW_PASSWORD)


def set_immutable(path, on):
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        flags = array.array("l", [0])
        fcntl.ioctl(fd, FS_IOC_GETFLAGS, flags, True)
        flags[0] = flags[0] | FS_IMMUTABLE_FL if on else flags[0] & ~FS_IMMUTABLE_FL
        fcntl.ioctl(fd, FS_IOC_SETFLAGS, flags, True)
    finally:
        os.close(fd)


@contextlib.contextmanager
def folder_taking_no_new_file(folder):
    if os.geteuid() == 0:
        set_immutable(folder, True)
        try:
            yield
        finally:
            set_immutable(folder, False)
    else:
        folder.chmod(0o555)
        try:
            yield
        finally:
            folder.chmod(0o755)


def syscalls(log):
    """(pid, name) of each system call in an strace -f log, in order."""
    calls = []
    for line in log.splitlines():
        match = SYSCALL.match(line)
        if match:
            calls.append((int(match.group(1)), match.group(2)))
    return calls


def read_text(path):
    """What a log holds so far; nothing before it is made."""
    try:
        return path.read_text()
    except FileNotFoundError:
        return ""


def strace(log, *options):
    return ["strace", "-f", "-s", "4096", "-o", str(log), *options]


# LeakSanitizer cannot run under ptrace: a sanitized writer under strace checks all but leaks.
TRACED_ENVIRONMENT = dict(os.environ, ASAN_OPTIONS=":".join(
    filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"])))


class Saves(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="interrupted-saves-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.number = 0

    def fresh_folder(self, content=OLD):
        self.number += 1
        folder = self.tmp / f"kasa{self.number:03d}"
        folder.mkdir()
        file = folder / "Bilgiler.ini"
        file.write_bytes(content)
        file.chmod(0o600)
        return folder, file

    @contextlib.contextmanager
    def path(self, in_place, folder):
        if in_place:
            with folder_taking_no_new_file(folder):
                yield
        else:
            yield

    def run_writer(self, command, log=None, options=(), stdin=None):
        full = strace(log, *options) + command if log else command
        return subprocess.run(full, input=stdin, capture_output=True, timeout=60,
                              env=TRACED_ENVIRONMENT)

    def entries(self, folder):
        return sorted(entry.name for entry in folder.iterdir())

    def assert_old_or_new(self, data, in_place, what):
        if data in (OLD, NEW):
            return
        # In place, a save cut short before its cut to length leaves spaces after the new
        # content, which read as nothing.
        tail = data[len(NEW):]
        self.assertTrue(in_place and data.startswith(NEW) and set(tail) == {ord(" ")},
                        f"{what}: neither the old file nor the new one:\n{data!r}")

    # A kill at each system call of a save, from its first look at the folder on.
    def kill_at_each_call(self, in_place):
        folder, file = self.fresh_folder()
        log = self.tmp / f"whole{self.number}.log"
        command = [WRITE_LOGIN, str(file), NEW_USER.decode(), NEW_PASSWORD.decode()]
        with self.path(in_place, folder):
            whole = self.run_writer(command, log)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.assertEqual(file.read_bytes(), NEW)
        lines = log.read_text().splitlines()
        # The command line names the file too: from the first call after the start.
        first = next(i for i, line in enumerate(lines)
                     if str(folder) in line and SYSCALL.match(line) and " execve(" not in line)
        calls = syscalls("\n".join(lines[:first]))
        seen = {}
        for _, name in calls:
            seen[name] = seen.get(name, 0) + 1
        points = []
        for _, name in syscalls("\n".join(lines[first:])):
            seen[name] = seen.get(name, 0) + 1
            points.append((name, seen[name]))

        outcomes = {"old": 0, "new": 0, "new and spaces": 0, "temporaries left": 0}
        for name, when in points:
            with self.subTest(f"killed at {name} #{when}"):
                folder, file = self.fresh_folder()
                command = [WRITE_LOGIN, str(file), NEW_USER.decode(), NEW_PASSWORD.decode()]
                kill_log = self.tmp / f"kill{self.number}.log"
                with self.path(in_place, folder):
                    killed = self.run_writer(
                        command, kill_log, ["-e", f"inject={name}:signal=SIGKILL:when={when}"])
                    self.assertIn(killed.returncode, KILLED, killed.stderr)
                    last = syscalls(kill_log.read_text())[-1][1]
                    self.assertEqual(last, name, "the kill came at the call it was meant for")
                    data = file.read_bytes()
                    self.assert_old_or_new(data, in_place, f"killed at {name} #{when}")
                    outcomes["old" if data == OLD else "new" if data == NEW else
                             "new and spaces"] += 1
                    others = [e for e in self.entries(folder) if e != "Bilgiler.ini"]
                    outcomes["temporaries left"] += len(others)
                    for entry in others:
                        self.assertRegex(entry, TEMPORARY)
                        left = folder / entry
                        self.assertEqual(stat.S_IMODE(left.stat().st_mode) & 0o077, 0)
                        self.assertEqual(left.read_bytes(), NEW)
                    self.assertEqual(stat.S_IMODE(file.stat().st_mode), 0o600)

                    # The next save takes over from whatever the kill left.
                    current = (OLD_USER, OLD_PASSWORD) if data == OLD else (NEW_USER, NEW_PASSWORD)
                    after = self.run_writer(
                        [WRITE_LOGIN, str(file), THIRD_USER.decode(), THIRD_PASSWORD.decode()])
                    self.assertEqual(after.returncode, 0, after.stderr)
                    self.assertEqual(file.read_bytes(),
                                     with_login(data, *current, THIRD_USER, THIRD_PASSWORD))
                    self.assertEqual(self.entries(folder), ["Bilgiler.ini"],
                                     "no file holding a login is left beside it")
        print(f"\n{'in place' if in_place else 'by rename'}: {len(points)} kill points; "
              + ", ".join(f"{k}: {v}" for k, v in outcomes.items()))
        self.assertGreater(outcomes["old"], 0)
        self.assertGreater(outcomes["new"] + outcomes["new and spaces"], 0)

    def test_a_save_by_rename_killed_at_any_call_leaves_the_old_file_or_the_new_one(self):
        self.kill_at_each_call(in_place=False)

    def test_a_save_in_place_killed_at_any_call_leaves_the_old_file_or_the_new_one(self):
        self.kill_at_each_call(in_place=True)

    def test_a_sealing_save_killed_at_its_file_calls_leaves_the_old_file_or_the_new_one(self):
        # write-credentials runs the keyring's calls on other threads: only calls that no other
        # thread makes, each at its first time, and the kill is checked to have come there.
        for in_place, name in [(True, "ftruncate"), (True, "pwrite64"), (True, "fdatasync"),
                               (False, "linkat"), (False, "renameat"), (False, "pwrite64")]:
            with self.subTest(f"{'in place' if in_place else 'by rename'}, killed at {name}"):
                folder, file = self.fresh_folder()
                log = self.tmp / f"sealed{self.number}.log"
                with self.path(in_place, folder):
                    result = self.run_writer(
                        [WRITE_CREDENTIALS, str(file), NEW_USER.decode(), "-"], log,
                        ["-e", f"inject={name}:signal=SIGKILL:when=1"], stdin=b"yeni-sifre\n")
                    calls = syscalls(log.read_text())
                    self.assertIn(result.returncode, KILLED, result.stderr)
                    main = calls[0][0]
                    self.assertEqual([n for pid, n in calls if pid == main][-1], name,
                                     "the kill came at the main thread's call it was meant for")
                    data = file.read_bytes()
                    if data != OLD:
                        # Sealed afresh: the new file with whatever stored form it got.
                        stored = re.search(rb"\nPassword=([A-Za-z0-9+/]+)\n", data).group(1)
                        self.assert_old_or_new(
                            with_login(data, NEW_USER, stored, NEW_USER, NEW_PASSWORD), in_place,
                            f"killed at {name}")
                    after = self.run_writer(
                        [WRITE_LOGIN, str(file), THIRD_USER.decode(), THIRD_PASSWORD.decode()])
                    self.assertEqual(after.returncode, 0, after.stderr)
                    self.assertEqual(self.entries(folder), ["Bilgiler.ini"])

    # The order of the calls: the lock before the read, the flush before the rename or the cut,
    # the lock kept until the file is replaced.
    def calls_of_a_whole_save(self, in_place):
        folder, file = self.fresh_folder()
        log = self.tmp / f"order{self.number}.log"
        with self.path(in_place, folder):
            result = self.run_writer(
                [WRITE_LOGIN, str(file), NEW_USER.decode(), NEW_PASSWORD.decode()], log,
                ["-e", "trace=%file,%desc"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(file.read_bytes(), NEW)
        # Each call as (name, its descriptor argument, its result), the program's own part.
        calls = []
        for line in log.read_text().splitlines():
            match = re.match(r"^\d+ +([a-z0-9_]+)\((.*)\) += (-?\d+)", line)
            if match:
                calls.append((match.group(1), match.group(2), int(match.group(3)), line))
        return file, calls

    def index(self, calls, predicate, what, after=-1):
        for i in range(after + 1, len(calls)):
            if predicate(*calls[i][:3]):
                return i
        self.fail(f"no {what} after call {after}:\n" +
                  "\n".join(line for *_, line in calls[after + 1:]))

    def first_argument(self, arguments):
        return arguments.split(",")[0]

    def check_lock_around(self, calls, file, replaced):
        lock = self.index(calls, lambda n, a, r: n == "flock" and "LOCK_EX" in a and r == 0,
                          "flock taken")
        lock_fd = self.first_argument(calls[lock][1])
        read = self.index(calls, lambda n, a, r: n == "openat" and f'"{file}"' in a and
                          "O_RDONLY" in a, "read of the file")
        self.assertLess(lock, read, "the lock is taken before the file is read")
        released = self.index(calls, lambda n, a, r: n == "close" and a == lock_fd, "unlock",
                              after=lock)
        self.assertGreater(released, replaced, "the lock is kept until the file is replaced")

    def test_a_save_by_rename_flushes_the_new_file_before_it_takes_the_name(self):
        file, calls = self.calls_of_a_whole_save(in_place=False)
        created = self.index(calls, lambda n, a, r: n == "openat" and r >= 0 and (
            "O_TMPFILE" in a or (TEMPORARY.search(a) and "O_CREAT" in a)), "new file")
        new_fd = str(calls[created][2])
        on_new = lambda names: (lambda n, a, r: n in names and self.first_argument(a) == new_fd)
        written = max(i for i, (n, a, r, _) in enumerate(calls)
                      if n in ("write", "pwrite64") and self.first_argument(a) == new_fd)
        flushed = self.index(calls, on_new(("fsync", "fdatasync")), "flush of the new file",
                             after=written)
        renamed = self.index(calls, lambda n, a, r: n in ("renameat", "renameat2") and
                             a.endswith('"Bilgiler.ini"') and r == 0, "rename", after=created)
        self.assertLess(flushed, renamed, "the new file is flushed before it is renamed")
        linked = [i for i, (n, a, r, _) in enumerate(calls) if n == "linkat"]
        for i in linked:
            self.assertLess(flushed, i, "the new file is flushed before it is given a name")
        folder_fd = self.first_argument(calls[renamed][1])
        folder_flushed = self.index(calls, lambda n, a, r: n == "fsync" and
                                    self.first_argument(a) == folder_fd, "flush of the folder",
                                    after=renamed)
        self.check_lock_around(calls, file, folder_flushed)

    def test_a_save_in_place_flushes_the_content_before_it_cuts_the_file(self):
        file, calls = self.calls_of_a_whole_save(in_place=True)
        opened = self.index(calls, lambda n, a, r: n == "openat" and '"Bilgiler.ini"' in a and
                            ("O_WRONLY" in a or "O_RDWR" in a) and r >= 0, "file opened to write")
        fd = str(calls[opened][2])
        on_file = lambda names: (lambda n, a, r: n in names and self.first_argument(a) == fd)
        written = self.index(calls, on_file(("write", "pwrite64")), "write", after=opened)
        flushed = self.index(calls, on_file(("fsync", "fdatasync")), "flush", after=written)
        cut = self.index(calls, on_file(("ftruncate",)), "cut to length", after=opened)
        self.assertLess(written, flushed)
        self.assertLess(flushed, cut, "the content is flushed before the file is cut")
        cut_flushed = self.index(calls, on_file(("fsync",)), "flush after the cut", after=cut)
        self.check_lock_around(calls, file, cut_flushed)

    # Two saves at once: the first held just before it replaces the file (a stopped process),
    # the second started meanwhile.
    def save_beside_a_held_one(self, in_place):
        folder, file = self.fresh_folder()
        first_log, second_log = self.tmp / f"first{self.number}.log", self.tmp / f"second{self.number}.log"
        # Stopped after its last write (in place) or its flush (by rename): just before the cut
        # or the rename.
        hold = "pwrite64" if in_place else "fsync"
        with self.path(in_place, folder):
            first = subprocess.Popen(
                strace(first_log, "-e", f"inject={hold}:signal=SIGSTOP:when=1") +
                [WRITE_VALUE, str(file), "Kasa", "Not", "kisa"],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=TRACED_ENVIRONMENT)
            writer = self.wait_for_stopped_writer(first_log)
            second = subprocess.Popen(
                strace(second_log, "-e", "trace=flock") +
                [WRITE_LOGIN, str(file), NEW_USER.decode(), NEW_PASSWORD.decode()],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=TRACED_ENVIRONMENT)
            waited = self.wait_until(lambda: second.poll() is not None or re.search(
                r"flock\(\d+, LOCK_EX\|LOCK_NB\) += -1 EAGAIN", read_text(second_log)))
            os.kill(writer, signal.SIGCONT)
            _, first_errors = first.communicate(timeout=60)
            _, second_errors = second.communicate(timeout=60)
        self.assertTrue(waited)
        self.assertEqual(first.returncode, 0, first_errors)
        self.assertEqual(second.returncode, 0, second_errors)
        self.assertEqual(file.read_bytes(),
                         NEW.replace(b"Not=ilk kurulumda yazilan uzun bir not, bir sonraki "
                                     b"kayitta kisalir\n", b"Not=kisa\n"),
                         "the later save kept the earlier one's change")
        self.assertIn("EAGAIN", second_log.read_text(), "the second save waited for the first")
        self.assertEqual(self.entries(folder), ["Bilgiler.ini"])

    def wait_for_stopped_writer(self, log):
        """The pid of the writer that strace's `log` shows stopped by SIGSTOP."""
        found = []

        def stopped():
            found[:] = re.findall(r"^(\d+) +--- stopped by SIGSTOP ---", read_text(log), re.M)
            return bool(found)
        self.assertTrue(self.wait_until(stopped), "the first save was never held")
        return int(found[0])

    def wait_until(self, condition, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.01)
        return False

    def test_two_saves_by_rename_at_once_follow_one_another(self):
        self.save_beside_a_held_one(in_place=False)

    def test_two_saves_in_place_at_once_follow_one_another(self):
        self.save_beside_a_held_one(in_place=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
