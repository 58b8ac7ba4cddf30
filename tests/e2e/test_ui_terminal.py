"""The interface as a terminal program: mouse on or off, resizing, signals,
and the terminal given back as it was."""
import os
import re
import signal
import unittest

from uicase import UNLOCATED, WAIT, UICase
from vornrun import run


def click(term, row, column):
    """An SGR mouse press and release at a 1-based cell."""
    term.send_bytes(f"\x1b[<0;{column};{row}M\x1b[<0;{column};{row}m".encode())


class Terminal(UICase):
    def test_a_click_runs_a_menu_item_only_with_the_mouse_on(self):
        for command, args, mode, opens in [("gui", [], "(mouse enabled)", True),
                                           ("gui", ["-no-mouse"], "(keyboard only)", False),
                                           ("tui", [], "(keyboard only)", False)]:
            with self.subTest(command=command, args=args):
                self.fake.reset()
                term = self.open(*args, command=command)
                screen = self.connect(term)
                # Connecting reads the region's servers for its set-up checks.
                listed = len(self.fake.calls(operation="DescribeInstances"))
                self.assertIn(mode, screen)
                click(term, *self.row_of(screen, "List servers"))
                if opens:
                    term.wait_for("No servers started by this tool", WAIT)
                else:
                    term.send_keys("c")  # something to wait for after the click
                    term.wait_for(" AWS credentials ", WAIT)
                    self.assertEqual(len(self.fake.calls(operation="DescribeInstances")), listed)
                term.kill()

    def test_a_resize_redraws_at_once(self):
        term = self.open()
        self.connect(term)
        for width, height in [(120, 40), (80, 24), (60, 20)]:
            with self.subTest(size=(width, height)):
                term.resize(width, height)

                def redrawn(screen):
                    # Every row in place: the hint last, and the menu's
                    # border reaching the new right edge.
                    lines = screen.splitlines()
                    return (len(lines) == height and "Up/Down or click" in lines[-1]
                            and any(" Main menu - " in line and len(line) == width
                                    for line in lines))
                self.wait_until(term, redrawn, f"a redraw at {width}x{height}")
        self.quit(term)

    def test_without_a_location_every_region_in_catalogue_order(self):
        catalogue = [line.split()[0] for line in run("regions", "--no-detect").stdout.splitlines()]
        self.assertEqual(len(catalogue), 31)
        term = self.open(geo=UNLOCATED, height=80)
        self.connect(term)
        term.send_keys("u")
        screen = term.wait_for(" Choose a region ", WAIT)
        self.assertIn("could not detect your location", screen)
        self.assertIn("listing every region alphabetically - pick one yourself", screen)
        codes = [word for line in screen.splitlines() for word in line.replace("\u2502", " ").split()
                 if word in catalogue]
        self.assertEqual(codes, catalogue)
        self.assertNotIn("km away", screen)
        self.assertNotIn("suggested", screen)
        # The first row the account has enabled is current: of those the
        # fake serves, ap-northeast-2.
        term.send_keys("Enter")
        screen = term.wait_for("Launch a proxy server?", WAIT)
        self.assertIn("Region:   ap-northeast-2 (Seoul)", screen)
        self.assertNotIn("Note:", screen)
        self.assertNotIn("Warning:", screen)

    def test_an_interrupt_from_outside_leaves_the_interface_up(self):
        term = self.open()
        self.connect(term)
        os.kill(term.pid(), signal.SIGINT)
        # The signal is handled on a thread of its own: a list started before
        # it lands still succeeds, so ask again until one fails.
        for _ in range(20):
            term.send_keys("l")
            screen = term.wait_for(re.compile("Something went wrong:|No servers started"), WAIT)
            if "Something went wrong:" in screen:
                break
            term.send_keys("Escape")
            term.wait_for(" Main menu - ", WAIT)
        self.assertIn("context canceled", screen)
        term.send_keys("Enter")
        term.send_keys("u")  # location detection falls back
        term.wait_for("could not detect your location", WAIT)
        term.send_keys("Escape")
        term.wait_for(" Main menu - ", WAIT)
        self.quit(term)
        before, after = term.stty_before_after()
        self.assertEqual(before, after)

    def test_a_termination_or_hang_up_ends_it_as_ctrl_c_does(self):
        for sig in [signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=sig.name):
                term = self.open()
                self.connect(term)
                os.kill(term.pid(), sig)
                self.assertEqual(term.wait_exit(WAIT), 0, term.screen())
                self.assertNotIn("Main menu", term.screen())
                before, after = term.stty_before_after()
                self.assertEqual(before, after)
                term.kill()

    def test_without_a_terminal_the_reason_is_printed(self):
        r = run("tui")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, "", "error: the interface needs a terminal: standard input is not one\n"))

    def test_ctrl_c_gives_the_terminal_back(self):
        for page in ["credentials", "menu"]:
            with self.subTest(page=page):
                term = self.open()
                if page == "menu":
                    self.connect(term)
                term.send_keys("C-c")
                self.assertEqual(term.wait_exit(WAIT), 0)
                before, after = term.stty_before_after()
                self.assertEqual(before, after)
                term.kill()


if __name__ == "__main__":
    unittest.main()
