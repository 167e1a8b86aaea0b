#!/usr/bin/python3
"""test_publish_repository.py SCRIPT EXAMPLE: scripts/publish-repository lays out a signed
repository that keeps every version, never changes a published one (and leaves the repository as
it is when the same bytes come again), never publishes unsigned,
and writes no secret key anywhere; its Release carries the fields that the shipped
unattended-upgrades example (EXAMPLE) matches on. Small stand-in packages, a throwaway key."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT, EXAMPLE = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
POOL = "pool/main/k/kestrava-tahsilat"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class PublishRepository(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="publish-test-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.gnupg = self.tmp / "gnupg"
        self.gnupg.mkdir(mode=0o700)
        self.env = dict(os.environ, GNUPGHOME=str(self.gnupg))
        self.key = self.make_key("Firma <repo@firma.invalid>")
        self.repository = self.tmp / "repository"

    def make_key(self, user):
        run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", user, "ed25519", "sign",
             "never"], env=self.env, check=True)
        listing = run(["gpg", "--with-colons", "--list-secret-keys", user], env=self.env,
                      check=True).stdout
        return re.search(r"^fpr:+([0-9A-F]{40}):", listing, re.M).group(1)

    def package(self, version, extra=""):
        folder = self.tmp / f"package-{version}{extra}"
        (folder / "DEBIAN").mkdir(parents=True)
        (folder / "DEBIAN/control").write_text(
            f"Package: kestrava-tahsilat\nVersion: {version}\nArchitecture: amd64\n"
            "Maintainer: Firma <destek@firma.invalid>\nDescription: stand-in\n")
        (folder / "usr/share/doc/kestrava-tahsilat").mkdir(parents=True)
        (folder / "usr/share/doc/kestrava-tahsilat/note").write_text(version + extra)
        deb = self.tmp / f"kestrava-tahsilat_{version}{extra}.deb"
        run(["dpkg-deb", "--root-owner-group", "-b", str(folder), str(deb)], check=True)
        return deb

    def publish(self, *args, env=None):
        return run([str(SCRIPT), *args, str(self.repository)], env=env or self.env)

    def release_fields(self):
        text = (self.repository / "dists/bookworm/Release").read_text()
        return dict(re.findall(r"^(\w+): (.*)$", text, re.M))

    def test_every_version_is_kept_and_the_index_is_signed_by_the_key(self):
        for version in ("1.0.0-1", "1.0.1-1"):
            result = self.publish("--key", self.key, "--deb", str(self.package(version)))
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(p.name for p in (self.repository / POOL).iterdir()),
                         ["kestrava-tahsilat_1.0.0-1_amd64.deb",
                          "kestrava-tahsilat_1.0.1-1_amd64.deb"])
        packages = (self.repository / "dists/bookworm/main/binary-amd64/Packages").read_text()
        self.assertEqual(re.findall(r"^Version: (.*)$", packages, re.M), ["1.0.0-1", "1.0.1-1"])
        keyring = self.repository / "kestrava-tahsilat-archive-keyring.gpg"
        for signed in (["InRelease"], ["Release.gpg", "Release"]):
            with self.subTest(signed=signed[0]):
                check = run(["gpgv", "--keyring", str(keyring),
                             *(str(self.repository / "dists/bookworm" / f) for f in signed)])
                self.assertEqual(check.returncode, 0, check.stderr)
        # Another key's keyring does not verify it.
        other = self.make_key("Someone <else@x.invalid>")
        other_keyring = self.tmp / "other.gpg"
        other_keyring.write_bytes(subprocess.run(["gpg", "--export", other], env=self.env,
                                                 capture_output=True).stdout)
        check = run(["gpgv", "--keyring", str(other_keyring),
                     str(self.repository / "dists/bookworm/InRelease")])
        self.assertNotEqual(check.returncode, 0)

    def test_the_release_matches_the_shipped_unattended_upgrades_example(self):
        self.assertEqual(self.publish("--key", self.key, "--deb",
                                      str(self.package("1.0.0-1"))).returncode, 0)
        pattern = re.search(r'Origins-Pattern \{\s*"([^"]*)";', EXAMPLE.read_text()).group(1)
        wanted = dict(part.split("=", 1) for part in pattern.split(","))
        fields = self.release_fields()
        self.assertEqual(wanted, {"origin": fields["Origin"], "label": fields["Label"],
                                  "codename": fields["Codename"]})
        self.assertEqual(wanted, {"origin": "Kestrava", "label": "Kestrava Tahsilat",
                                  "codename": "bookworm"})

    def test_nothing_is_published_unsigned(self):
        deb = str(self.package("1.0.0-1"))
        for name, args in (("no key", ["--deb", deb]),
                           ("an unknown key", ["--key", "0" * 40, "--deb", deb])):
            with self.subTest(name):
                result = self.publish(*args)
                self.assertEqual(result.returncode, 2)
                self.assertFalse((self.repository / "dists/bookworm/InRelease").exists())
                self.assertFalse((self.repository / "dists/bookworm/Release").exists())

    def test_a_published_version_is_never_changed_and_its_own_bytes_change_nothing(self):
        first = self.package("1.0.0-1")
        self.assertEqual(self.publish("--key", self.key, "--deb", str(first)).returncode, 0)
        # What a rebuild of the same sources gives: the same bytes in another file.
        rebuilt = self.tmp / "rebuilt.deb"
        rebuilt.write_bytes(first.read_bytes())
        other = self.package("1.0.0-1", "-other")
        published = self.repository / POOL / "kestrava-tahsilat_1.0.0-1_amd64.deb"
        signed = [self.repository / "dists/bookworm" / name
                  for name in ("InRelease", "Release", "Release.gpg")]

        def state():
            return [(path.read_bytes(), path.stat().st_mtime_ns) for path in [published, *signed]]

        # (case, deb, extra arguments, exit status, what it says, whether the index is signed again)
        cases = (
            ("other bytes", other, [], 1,
             "add an entry with a higher version at the top of packaging/changelog", False),
            ("the same bytes", rebuilt, [], 0, "already published, byte for byte the same",
             False),
            ("the same bytes under another origin", rebuilt, ["--origin", "Firma"], 0,
             "already published, byte for byte the same", True),
        )
        for name, deb, extra, status, message, signed_again in cases:
            with self.subTest(name):
                before = state()
                result = self.publish("--key", self.key, *extra, "--deb", str(deb))
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stdout + result.stderr)
                self.assertEqual(published.read_bytes(), first.read_bytes())
                after = state()
                self.assertEqual(after[0], before[0])
                if signed_again:
                    self.assertNotEqual(after[1:], before[1:])
                    self.assertEqual(self.release_fields()["Origin"], "Firma")
                else:
                    self.assertEqual(after[1:], before[1:])

    def test_a_key_file_signs_without_entering_any_keyring_and_no_secret_is_written(self):
        secret = self.tmp / "firm-signing-key.asc"
        secret.write_bytes(subprocess.run(["gpg", "--armor", "--export-secret-keys", self.key],
                                          env=self.env, capture_output=True).stdout)
        elsewhere = self.tmp / "admin-gnupg"
        elsewhere.mkdir(mode=0o700)
        env = dict(os.environ, GNUPGHOME=str(elsewhere))
        result = self.publish("--key-file", str(secret), "--deb", str(self.package("1.0.0-1")),
                              env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(self.key, result.stdout)
        # The administrator's own keyring was not touched.
        self.assertEqual(list(elsewhere.iterdir()), [])
        for path in self.repository.rglob("*"):
            if path.is_file():
                with self.subTest(path=path.name):
                    self.assertNotIn(b"PRIVATE KEY", path.read_bytes())
                    if path.name.endswith(".gpg") and "keyring" in path.name:
                        packets = run(["gpg", "--list-packets", str(path)], env=env).stdout
                        self.assertIn(":public key packet:", packets)
                        self.assertNotIn("secret", packets)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
