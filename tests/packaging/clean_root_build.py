#!/usr/bin/python3
"""clean_root_build.py CACHE HOST_DEB OUT: the README's Install section, its very blocks, on a
clean Debian 12: from the sources' tarball to the installed package.

Run by scripts/test-package as root, before the fleet test. The README's blocks marked
"```sh install-step NAME" are run as they stand, one after the other in one root shell (so the
sources block's `cd` holds for the rest), in a fresh overlay on the clean root that
scripts/test-package keeps (CACHE/base, debootstrap --variant=minbase): nothing of the build's is
installed there before, install-deps does it all. The sources reach it as the README says, as
kestrava-tahsilat.tar.gz in root's home, a tarball of what git tracks (and would add) under
kestrava-tahsilat/, which is `git archive` of a clean clone. Only the placeholder the README names
is replaced: the version in the package's name, by the top entry of packaging/changelog. apt's
question before it installs is answered yes on its input, as the administrator would.

Then the package the README names is checked: the build made it under that name, the install
block installed it there, and the install block alone installs it again on another fresh overlay
of the clean root, where the package file is the one thing brought (at the same place under root's
home). Last it must be the same bytes as HOST_DEB, this host's build of the same sources (the build
is reproducible: scripts/check-reproducible); it is copied into the folder OUT for the fleet test.

apt's downloads are kept in CACHE/build-archives between runs (what install-deps installs is not:
it runs in a clean root each time). CMAKE_BUILD_PARALLEL_LEVEL, when set, reaches the build (a CI
machine shared with others); otherwise the build takes every core, ninja's default.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fleet_upgrade import OPEN_ROOTS, Root  # noqa: E402

# From the command line (see the end of this file).
CACHE = HOST_DEB = OUT = None
SOURCES = Path(__file__).resolve().parent.parent.parent
README = SOURCES / "README.md"
# Every block of the README's Install section, in the README's order; it has these and no others.
INSTALL_STEPS = ("sources", "build", "install")
TARBALL = "kestrava-tahsilat.tar.gz"
# The folder the tarball holds everything under (the README's `git archive --prefix`).
FOLDER = "kestrava-tahsilat"
# Root's login shell, and nothing of this host's environment.
SHELL_ENV = {"HOME": "/root", "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive",
             "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}
if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ:
    SHELL_ENV["CMAKE_BUILD_PARALLEL_LEVEL"] = os.environ["CMAKE_BUILD_PARALLEL_LEVEL"]
# The administrator's answer to apt's "Do you want to continue? [Y/n]".
ANSWERS = "Y\n"


def readme_install_steps(readme=README):
    """The README's install blocks, by name, in the README's order."""
    steps = {}
    for name, text in re.findall(r"^```sh install-step ([\w-]+)\n(.*?)^```$",
                                 readme.read_text(), re.M | re.S):
        if name in steps:
            raise AssertionError(f"README: two install blocks named {name}")
        steps[name] = text
    return steps


def changelog_version(sources=SOURCES):
    first = (sources / "packaging/changelog").read_text().splitlines()[0]
    return re.match(r"^kestrava-tahsilat \(([^)]+)\)", first)[1]


def make_tarball(out):
    """The sources as a clean clone's `git archive --prefix=kestrava-tahsilat/ HEAD` has them:
    what git tracks and would add, read from the working tree; no build folder."""
    staging = Path(tempfile.mkdtemp(prefix="tarball-", dir=out.parent))
    try:
        (staging / FOLDER).mkdir()
        if (SOURCES / ".git").exists():
            names = subprocess.run(["git", "-C", str(SOURCES), "ls-files", "-z", "--cached",
                                    "--others", "--exclude-standard"], capture_output=True,
                                   check=True).stdout
            pack = subprocess.Popen(["tar", "-C", str(SOURCES), "--null", "-T", "-",
                                     "--ignore-failed-read", "-cf", "-"], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        else:
            names = None
            pack = subprocess.Popen(["tar", "-C", str(SOURCES), "--exclude=./build*",
                                     "--exclude=__pycache__", "-cf", "-", "."],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        unpack = subprocess.Popen(["tar", "-C", str(staging / FOLDER), "-xf", "-"],
                                  stdin=pack.stdout)
        pack.stdout.close()
        if names is not None:
            pack.stdin.write(names)
            pack.stdin.close()
        if unpack.wait() != 0 or pack.wait() not in (0, 1):
            raise AssertionError("the sources' tarball could not be made")
        subprocess.run(["tar", "-C", str(staging), "-czf", str(out), FOLDER], check=True)
    finally:
        shutil.rmtree(staging)


def shell(root, text, folder, log, timeout):
    """README blocks as root's shell on that machine runs them, from `folder`, output to log."""
    with open(log, "w") as output:
        return subprocess.run(["chroot", str(root.path), "/usr/bin/env", "-i",
                               *(f"{k}={v}" for k, v in SHELL_ENV.items()),
                               "/usr/bin/env", "-C", folder, "/bin/sh", "-ec", text],
                              input=ANSWERS, text=True, stdout=output,
                              stderr=subprocess.STDOUT, timeout=timeout).returncode


def tail(log, lines=60):
    return "\n".join(Path(log).read_text(errors="replace").splitlines()[-lines:])


class CleanRootBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.steps = readme_install_steps()
        if list(cls.steps) != list(INSTALL_STEPS):
            raise AssertionError(f"README: install blocks {list(cls.steps)}, not "
                                 f"{list(INSTALL_STEPS)}")
        cls.version = changelog_version()
        # The one placeholder: the package's version in its name.
        cls.steps = {name: text.replace("1.0.0-1", cls.version)
                     for name, text in cls.steps.items()}
        named = re.findall(r"\./(build/\S+\.deb)\b", cls.steps["install"])
        if len(named) != 1:
            raise AssertionError(f"README: the install block names {named}, not one package")
        cls.package = named[0]
        cls.work = Path(tempfile.mkdtemp(prefix="kestrava-clean-root-"))
        cls.archives = CACHE / "build-archives"
        (cls.archives / "partial").mkdir(parents=True, exist_ok=True)
        cls.roots = []
        cls.times = {}

    @classmethod
    def tearDownClass(cls):
        for root in cls.roots:
            root.close()
        shutil.rmtree(cls.work, ignore_errors=True)
        print("clean_root_build.py: " + ", ".join(f"{k} {v:.0f} s" for k, v in cls.times.items()))

    @classmethod
    def fresh_root(cls, name):
        root = Root(cls.work / name, CACHE / "base")
        cls.roots.append(root)
        root.bind(cls.archives, "var/cache/apt/archives")
        return root

    def installed(self, root):
        return subprocess.run(["chroot", str(root.path), "dpkg-query", "-W",
                               "-f=${Status} ${Version}", "kestrava-tahsilat"],
                              capture_output=True, text=True).stdout

    def test_1_the_readme_builds_and_installs_the_package_in_a_clean_root(self):
        root = self.fresh_root("build")
        make_tarball(root.path / "root" / TARBALL)
        log = self.work / "build.log"
        started = time.monotonic()
        code = shell(root, "".join(self.steps[name] for name in INSTALL_STEPS), "/root", log,
                     timeout=3600)
        self.times["the README's blocks"] = time.monotonic() - started
        self.assertEqual(code, 0, f"the README's install blocks ended with {code}:\n{tail(log)}")
        build = root.path / "root" / FOLDER
        # The package the README installs is the one the build says it made.
        made = (build / "build/package-file-name").read_text().strip()
        self.assertEqual(f"build/{made}", self.package)
        self.assertTrue((build / self.package).is_file())
        self.assertEqual(self.installed(root), f"install ok installed {self.version}")
        type(self).deb = self.work / Path(self.package).name
        shutil.copy2(build / self.package, self.deb)

    def test_2_the_install_block_alone_installs_it_on_another_clean_root(self):
        root = self.fresh_root("install")
        folder = root.path / "root" / FOLDER / "build"
        folder.mkdir(parents=True)
        shutil.copy2(self.deb, folder)
        log = self.work / "install.log"
        started = time.monotonic()
        code = shell(root, self.steps["install"], f"/root/{FOLDER}", log, timeout=900)
        self.times["the install block on another root"] = time.monotonic() - started
        self.assertEqual(code, 0, f"the install block ended with {code}:\n{tail(log)}")
        self.assertEqual(self.installed(root), f"install ok installed {self.version}")
        self.assertTrue((root.path / "usr/bin/kestrava-tahsilat").exists())

    def test_3_it_is_the_same_bytes_as_this_hosts_build(self):
        compared = subprocess.run([str(SOURCES / "scripts/check-reproducible"), "--compare",
                                   str(self.deb), str(HOST_DEB)], capture_output=True, text=True)
        self.assertEqual(compared.returncode, 0, compared.stdout + compared.stderr)
        OUT.mkdir(parents=True, exist_ok=True)
        shutil.copy2(self.deb, OUT / self.deb.name)


if __name__ == "__main__":
    def end_now(number, frame):
        # unittest would count an exit raised here as one test's error and go on: unmount
        # everything and end at once.
        for root in list(OPEN_ROOTS):
            root.close()
        if hasattr(CleanRootBuild, "work"):
            shutil.rmtree(CleanRootBuild.work, ignore_errors=True)
        os._exit(128 + number)

    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, end_now)
    CACHE, HOST_DEB, OUT = (Path(arg).resolve() for arg in sys.argv[1:4])
    result = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False, failfast=True).result
    sys.exit(0 if result.wasSuccessful() else 1)
