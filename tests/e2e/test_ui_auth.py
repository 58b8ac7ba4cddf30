"""The credentials page of the interface, driven in a real terminal."""
import os
import unittest

from uicase import WAIT, UICase


class CredentialsPage(UICase):
    def checked_with(self):
        """The access key of every credential check the fake has seen."""
        return [c["access_key"] for c in self.fake.calls(service="ec2")]

    def test_environment_credentials_with_one_key_press(self):
        term = self.open()
        screen = term.wait_for("Using environment variables. Press Connect.", WAIT)
        # At 80 x 24 every field and both buttons are on the screen.
        # The drop-down is narrower than its first entry at this width; the
        # status line above names the credentials in full.
        for text in ["(use environment variable", "Access key ID", "Secret access key",
                     "Session token", "Connect", "Quit", " How this works ",
                     "Tab/Shift-Tab move  |  Enter selects  |  Ctrl-C quits", "keyboard only"]:
            self.assertIn(text, screen)
        # The help is taller than its box here: Page Down shows the rest
        # while the focus stays in the form, Page Up the start again.
        self.assertNotIn("saved anywhere", screen)
        term.send_keys("PageDown")
        screen = term.wait_for("saved anywhere", WAIT)
        self.assertNotIn("Found credentials in", screen)
        term.send_keys("PageUp")
        term.wait_for("Found credentials in", WAIT)
        screen = self.connect(term)
        self.assertIn(" Main menu - environment - region ap-northeast-2 ", screen)
        self.assertEqual(set(self.checked_with()), {self.fake.credentials()[0]})
        self.quit(term)

    def test_a_picked_profile(self):
        key, secret = self.fake.credentials()
        os.makedirs(os.path.join(self.home, ".aws"))
        with open(os.path.join(self.home, ".aws", "credentials"), "w") as f:
            f.write(f"[work]\naws_access_key_id = {key}\naws_secret_access_key = {secret}\n"
                    "[zzz]\naws_access_key_id = AKIANOTUSED\naws_secret_access_key = x\n")
        term = self.open(keys=False)
        screen = term.wait_for("(none - use keys below)", WAIT)
        self.assertIn("No credentials found automatically", screen)
        term.send_keys("Enter")  # opens the drop-down
        term.wait_for("work", WAIT)
        term.send_keys("Down", "Enter")
        term.wait_gone("(none - use keys below)", WAIT)
        screen = self.connect(term)
        self.assertIn(" Main menu - profile work - region ap-northeast-2 ", screen)
        self.assertEqual(set(self.checked_with()), {key})

    def type_keys(self, term, key, secret):
        """Types a key pair on a fresh page and presses Connect."""
        term.send_keys("Tab")
        term.send_text(f"  {key} ")  # outer spaces are dropped
        term.send_keys("Tab")
        term.send_text(secret)
        screen = term.wait_for("*" * 20, WAIT)  # as much as the field shows
        self.assertNotIn(secret, screen)
        term.send_keys("Tab", "Tab", "Enter")

    def test_typed_keys(self):
        key, secret = self.fake.credentials()
        term = self.open(keys=False)
        self.type_keys(term, key, secret)
        term.wait_for(" Main menu - typed keys - region ap-northeast-2 ", WAIT)
        self.assertEqual(set(self.checked_with()), {key})
        self.quit(term)

    def test_rejected_keys_give_a_fresh_page(self):
        key, secret = self.fake.credentials()
        term = self.open(keys=False)
        self.type_keys(term, key, secret + "x")
        screen = term.wait_for("AWS rejected these credentials", WAIT)
        self.assertIn("Something went wrong:", screen)
        term.wait_for("fix: enter the secret", WAIT)
        term.send_keys("Enter")
        screen = term.wait_for("(none - use keys below)", WAIT)
        self.assertNotIn("*", screen)
        self.assertNotIn(key, screen)
        self.type_keys(term, key, secret)
        term.wait_for(" Main menu - typed keys - region ap-northeast-2 ", WAIT)

    def test_half_a_key_pair_is_refused_without_a_call(self):
        term = self.open(keys=False)
        term.send_keys("Tab")
        term.send_text("AKIAONLYTHEKEY")
        term.send_keys("Tab", "Tab", "Tab", "Enter")
        screen = term.wait_for("both an access key ID and a secret access key are needed", WAIT)
        self.assertIn("Something went wrong:", screen)
        term.send_keys("Escape")
        screen = term.wait_for(" AWS credentials ", WAIT)
        self.assertNotIn("AKIAONLYTHEKEY", screen)
        self.assertEqual(self.fake.calls(), [])
        # Quit is the button after Connect.
        term.send_keys("Tab", "Tab", "Tab", "Tab", "Tab", "Enter")
        self.assertEqual(term.wait_exit(WAIT), 0)

    def test_a_long_paste_is_cut_at_the_field_and_leaves_the_page_responsive(self):
        term = self.open(keys=False)
        term.send_keys("Tab")
        term.paste("AKIA" + "0123456789" * 20_000)  # 200 KB
        term.send_keys("Tab")
        term.send_text("END")  # typed after the paste: it has all been read
        screen = term.wait_for("***", WAIT)
        row, _ = self.row_of(screen, "Access key ID")
        # The field keeps 128 bytes; it shows their end, with room for the cursor.
        self.assertRegex(screen.splitlines()[row - 1], r"45678901234567890123\s*│")
        term.send_keys("Tab", "Tab", "Tab", "Enter")  # Quit
        self.assertEqual(term.wait_exit(WAIT), 0)

    def test_set_up_problems_show_with_their_fix_before_the_menu(self):
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": ["CreateKeyPair"]}])
        term = self.open(width=100, height=40)
        term.send_keys("Tab", "Tab", "Tab", "Tab", "Enter")
        screen = term.wait_for("The set-up check found problems:", WAIT)
        for shown in ["permissions: refused:", "ec2:CreateKeyPair (up)", "fix: grant the refused",
                      "`vorn policy`"]:
            self.assertIn(shown, screen)
        self.assertNotIn("credentials:", screen)  # only what failed
        term.send_keys("Enter")  # Continue
        term.wait_for(" Main menu - environment - region ap-northeast-2 ", WAIT)
        self.quit(term)
        # Back leads to the credentials instead.
        term = self.open(width=100, height=40)
        term.send_keys("Tab", "Tab", "Tab", "Tab", "Enter")
        term.wait_for("The set-up check found problems:", WAIT)
        term.send_keys("Right", "Enter")
        term.wait_for(" AWS credentials ", WAIT)


if __name__ == "__main__":
    unittest.main()
