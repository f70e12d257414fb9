# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The winget manifest that tools/windows-dist wrote beside the installer: valid against the
format's schemas (and the check fails on a broken one), and true to the installer it names.

    test_winget_manifest.py DIST    (the folder tools/windows-dist filled)"""
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    DIST = os.path.abspath(sys.argv.pop(1))
ID = "zorvsetime.ZORVSetTime"


def validate(folder):
    done = subprocess.run([os.path.join(TOOLS, "winget-validate"), folder], capture_output=True, text=True,
                          timeout=60)
    return done.returncode, done.stderr


def load(folder, kind):
    with open(os.path.join(folder, f"{ID}.{kind}.yaml" if kind else f"{ID}.yaml"), encoding="utf-8") as f:
        return yaml.safe_load(f)


class Manifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The schemas are an input of the check, like FLTK's source of the build: without them
        # the check says so in one line and is left out.
        status, said = validate(os.path.join(DIST, "winget"))
        if status == 3:
            raise unittest.SkipTest(said.strip())

    def setUp(self):
        self.setup = glob.glob(os.path.join(DIST, "zorvsetime-*-win64-setup.exe"))[0]
        self.version = os.path.basename(self.setup).split("-")[1]
        self.work = tempfile.mkdtemp(prefix="zorv-winget-")
        self.addCleanup(shutil.rmtree, self.work)

    def test_it_validates_and_a_broken_one_does_not(self):
        folder = os.path.join(DIST, "winget")
        self.assertEqual(validate(folder), (0, ""))
        broken = os.path.join(self.work, "broken")
        shutil.copytree(folder, broken)
        installer = os.path.join(broken, f"{ID}.installer.yaml")
        with open(installer) as f:
            lines = [line for line in f if not line.startswith("PackageIdentifier:")]
        with open(installer, "w") as f:
            f.writelines(lines)
        status, said = validate(broken)
        self.assertEqual(status, 1)
        self.assertIn("'PackageIdentifier' is a required property", said)

    def test_it_names_the_installer_as_apps_shows_it(self):
        folder = os.path.join(DIST, "winget")
        installer = load(folder, "installer")
        with open(self.setup, "rb") as f:
            sha = hashlib.sha256(f.read()).hexdigest().upper()
        self.assertEqual(installer["Installers"], [{
            "Architecture": "x64", "InstallerSha256": sha,
            "InstallerUrl": f"https://example.invalid/set-ZORV_RELEASE_URL/{os.path.basename(self.setup)}"}])
        self.assertEqual((installer["InstallerType"], installer["Scope"], installer["InstallerSwitches"]["Silent"]),
                         ("nullsoft", "machine", "/S"))
        self.assertEqual(installer["AppsAndFeaturesEntries"], [{
            "DisplayName": "ZORV Set Time", "Publisher": "The zorvsetime developers",
            "DisplayVersion": self.version, "ProductCode": "zorvsetime"}])
        locale = load(folder, "locale.en-US")
        self.assertEqual((locale["Publisher"], locale["PackageVersion"], locale["PackageIdentifier"]),
                         ("The zorvsetime developers", self.version, ID))
        self.assertNotIn("ReleaseNotesUrl", locale)
        self.assertTrue({"ham-radio", "ubitx", "cat", "clock"} <= set(locale["Tags"]))

    def test_the_release_addresses_are_filled_in(self):
        env = dict(os.environ, ZORV_RELEASE_URL="https://example.org/releases/v{version}/{file}",
                   ZORV_RELEASE_NOTES_URL="https://example.org/news/{version}")
        subprocess.run(["sh", os.path.join(TOOLS, "winget-manifest"), self.work, self.version, self.setup],
                       env=env, check=True, timeout=60)
        self.assertEqual(validate(self.work), (0, ""))
        url = load(self.work, "installer")["Installers"][0]["InstallerUrl"]
        self.assertEqual(url, f"https://example.org/releases/v{self.version}/{os.path.basename(self.setup)}")
        self.assertEqual(load(self.work, "locale.en-US")["ReleaseNotesUrl"], f"https://example.org/news/{self.version}")
        # An address that would change the YAML is refused.
        env["ZORV_RELEASE_URL"] = "https://example.org/x\nInstallerType:exe"
        done = subprocess.run(["sh", os.path.join(TOOLS, "winget-manifest"), self.work, self.version, self.setup],
                              env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertIn("ZORV_RELEASE_URL", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
