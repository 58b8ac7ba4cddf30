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
        # Exact comparison: the upper-case form of a real code is no region.
        cases = [("eu-nowhere-1", '"eu-nowhere-1"'), ("EU-WEST-1", '"EU-WEST-1"'),
                 ("eu-west-1 ", '"eu-west-1 "'), ("eu\x1b[2J", '"eu\\x1b[2J"')]
        for name in ["gui", "tui"]:
            for region, quoted in cases:
                with self.subTest(name=name, region=region):
                    r = run(name, "-region", region, "-no-mouse")
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (1, "", f"error: unknown region {quoted}\n"))


if __name__ == "__main__":
    unittest.main()
