"""The gui and tui commands up to the point where the interface would take the terminal."""
import unittest

from vornrun import run

HELP = """Usage of {name}:
  -no-mouse
    \tdisable mouse support
  -region string
    \tregion to start in (default "ap-northeast-2")
"""


class UICommand(unittest.TestCase):
    def test_help_lists_both_flags(self):
        for name in ["gui", "tui"]:
            with self.subTest(name=name):
                r = run(name, "-h")
                self.assertEqual((r.returncode, r.stderr), (0, HELP.format(name=name)))

    def test_unknown_region_is_refused_before_the_terminal(self):
        # A name of a region's form that no region has; the others are no
        # region's names at all (the upper-case form of a real code included).
        reason = "want a region name in lower case, such as eu-central-1"
        cases = [("eu-nowhere-1", 1, 'error: unknown region "eu-nowhere-1"\n'),
                 ("EU-WEST-1", 2, f'invalid value "EU-WEST-1" for flag -region: {reason}\n'),
                 ("eu-west-1 ", 2, f'invalid value "eu-west-1 " for flag -region: {reason}\n'),
                 ("eu\x1b[2J", 2, f'invalid value "eu\\x1b[2J" for flag -region: {reason}\n')]
        for name in ["gui", "tui"]:
            for region, status, message in cases:
                with self.subTest(name=name, region=region):
                    r = run(name, "-region", region, "-no-mouse")
                    self.assertEqual((r.returncode, r.stdout), (status, ""))
                    self.assertTrue(r.stderr.startswith(message), r.stderr)


if __name__ == "__main__":
    unittest.main()
