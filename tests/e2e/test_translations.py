# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The translations: every shipped language has every text of the code, translated and not
fuzzy; keeps each placeholder, option name and glossary word; and the build refuses a
translation whose placeholders differ from the English."""
import os
import re
import runpy
import subprocess
import tempfile
import unittest

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PO = os.path.join(TOP, "po")
entries = runpy.run_path(os.path.join(TOP, "tools", "pseudo-po"))["entries"]


def languages():
    with open(os.path.join(PO, "LINGUAS"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def read_po(path):
    """(flags, msgctxt, msgid, msgstr) for each entry but the header."""
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    found = []
    for comments, fields in entries(lines):
        if fields.get("msgid", "") == "":
            continue
        flags = {flag.strip() for c in comments if c.startswith("#,") for flag in c[2:].split(",")}
        found.append((flags, fields.get("msgctxt"), fields["msgid"], fields.get("msgstr", "")))
    return found


def glossary():
    with open(os.path.join(PO, "GLOSSARY.md"), encoding="utf-8") as f:
        return re.findall(r"^\| `([^`]+)` \|", f.read(), re.M)


def kept_words(english):
    """What a translation of `english` must keep: its glossary words, placeholders and options."""
    words = [w for w in glossary() if re.search(r"(?<![A-Za-z])" + re.escape(w) + r"(?![a-z])", english)]
    return words + re.findall(r"\{[a-z_]+\}", english) + re.findall(r"(?<![\w-])--[a-z][a-z-]*", english)


class TranslationsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.template = os.path.join(cls.tmp.name, "zorvsetime.pot")
        subprocess.run(["sh", os.path.join(TOP, "tools", "update-po"), "--template", cls.template], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_language_has_every_text_translated(self):
        self.assertTrue(read_po(self.template), "the template has no texts")
        for lang in languages():
            with self.subTest(lang=lang):
                # msgcmp counts an untranslated or fuzzy entry as missing.
                done = subprocess.run(["msgcmp", os.path.join(PO, lang + ".po"), self.template],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)

    def test_the_template_in_the_tree_has_the_code_s_texts(self):
        # Its texts and their notes; where in the files they are may move with any change.
        def texts(path):
            with open(path, encoding="utf-8") as f:
                return [line for line in f if not line.startswith("#:")]
        self.assertEqual(texts(os.path.join(PO, "zorvsetime.pot")), texts(self.template),
                         "po/zorvsetime.pot is stale: run tools/update-po")

    def test_each_language_says_whether_a_native_speaker_reviewed_it(self):
        # Until one has, its header says so, once; a reviewer takes the note out.
        for lang in languages():
            with open(os.path.join(PO, lang + ".po"), encoding="utf-8") as f:
                header = f.read().split('msgid ""', 1)[0]
            with self.subTest(lang=lang):
                self.assertEqual(header.count("# REVIEW: this translation awaits review by a native speaker"), 1)
                self.assertEqual(len(header.splitlines()), len(set(header.splitlines())), "no line twice")

    def test_each_text_with_placeholders_is_checked_by_msgfmt(self):
        for flags, _, english, _ in read_po(self.template):
            if re.search(r"\{[a-z_]+\}", english):
                self.assertIn("python-brace-format", flags, english)

    def test_translations_keep_glossary_words_placeholders_and_options(self):
        self.assertIn("CAT", glossary())
        for lang in languages():
            for _, context, english, translation in read_po(os.path.join(PO, lang + ".po")):
                for word in kept_words(english):
                    with self.subTest(lang=lang, word=word):
                        self.assertIn(word, translation, "%s: %r" % (lang, english))

    def test_the_build_refuses_changed_placeholders(self):
        # msgfmt --check, as the build runs it, on one entry the way the catalogue marks it.
        cases = [("{port} ist weg.", True), ("{anschluss} ist weg.", False), ("Er ist weg.", False),
                 ("{port} ist weg, {port}.", True)]
        for translation, accepted in cases:
            with self.subTest(translation=translation):
                po = os.path.join(self.tmp.name, "xx.po")
                with open(po, "w", encoding="utf-8") as f:
                    f.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                            '#, python-brace-format\nmsgid "{port} went away."\nmsgstr "%s"\n' % translation)
                done = subprocess.run(["msgfmt", "--check", "-o", os.devnull, po], capture_output=True, text=True)
                self.assertEqual(done.returncode == 0, accepted, done.stderr)


class CommandLineInGermanTest(unittest.TestCase):
    """The built program's --help and a refusal, for a German user."""

    def run_program(self, *args, lang="de_DE.UTF-8"):
        program = os.path.join(os.environ.get("ZORV_BUILD", os.path.join(TOP, "build")), "bin", "zorvsetime")
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
        env["LANG"] = lang
        return subprocess.run([program, *args], capture_output=True, text=True, env=env, timeout=30)

    def setUp(self):
        if "de_DE.utf8" not in subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split():
            if os.environ.get("CI"):
                self.fail("de_DE.UTF-8 is not generated here: .ci/install-deps adds it")
            self.skipTest("de_DE.UTF-8 is not generated here: .ci/install-deps adds it")

    def test_help_and_a_refusal(self):
        done = self.run_program("--help")
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.startswith("Aufruf: zorvsetime [OPTION]...\n"), done.stdout)
        for option in ("--set-time", "--port PATH", "--force", "--list-ports", "--version"):
            self.assertIn(option, done.stdout)
        self.assertIn("die Uhr des Funkgeräts", done.stdout)
        done = self.run_program("--set-time", "--port", "/nonexistent/ttyUSB9", "--force")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, "zorvsetime: /nonexistent/ttyUSB9 ist nicht vorhanden: Stecken Sie das USB-Kabel "
                                      "des Funkgeräts ein oder wählen Sie einen anderen Port.\n")
        done = self.run_program("--sett-time")
        self.assertEqual((done.returncode, done.stderr), (2, "zorvsetime: unbekannte Option „--sett-time“; meinten Sie "
                                                              "„--set-time“? (zorvsetime --help listet die Optionen auf)\n"))
        # The same in English for a locale with no catalogue.
        self.assertIn("is not there", self.run_program("--set-time", "--port", "/nonexistent/ttyUSB9", "--force",
                                                       lang="C.UTF-8").stderr)


if __name__ == "__main__":
    unittest.main()
