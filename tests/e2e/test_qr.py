"""QR codes for phone import: what vorn prints must decode to the links of the sheet."""
import re
import tempfile
import unittest

import qrscan
from launchcase import SEPARATOR, LaunchCase
from vornrun import run

HEADING = "QR CODES  - scan to import into a phone app\n"
# The longest cover domain vorn accepts: 64 characters, the certificate's name limit.
LONG_SNI = ".".join(["a" * 40, "b" * 23])


def sheet_links(sheet):
    """The three links of a sheet, by the label of their QR code."""
    return {"PHONE": re.search(r"^PHONE:\n(.*)$", sheet, re.M).group(1),
            "LAPTOP": re.search(r"^LAPTOP:\n(.*)$", sheet, re.M).group(1),
            "HYSTERIA2": re.search(r"^(hysteria2://.*)$", sheet, re.M).group(1)}


class CodesCase(unittest.TestCase):
    def assertCodesMatchSheet(self, output):
        sheet, _, codes = output.partition(HEADING)
        self.assertTrue(codes, "no QR codes printed")
        self.assertTrue(sheet.endswith(f"\n{'-' * 50}\n"), "the codes do not follow the sheet")
        printed = qrscan.codes(codes)
        links = sheet_links(sheet)
        self.assertEqual(list(printed), ["PHONE", "LAPTOP", "HYSTERIA2"])
        for label, link in links.items():
            with self.subTest(label=label):
                self.assertEqual(qrscan.decode(printed[label]), link)


class DryRunCodes(CodesCase):
    def test_codes_decode_to_the_links(self):
        for sni in ["www.microsoft.com", LONG_SNI]:
            with self.subTest(sni=sni):
                r = run("up", "--dry-run", "--qr", "--sni", sni)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(f"sni={sni}&", r.stdout)
                self.assertCodesMatchSheet(r.stdout)

    def test_codes_come_before_the_written_paths(self):
        out_dir = tempfile.mkdtemp(prefix="vorn-out-")
        r = run("up", "--dry-run", "--qr", "--out-dir", out_dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        codes, _, paths = r.stdout.rpartition("\n\n  credentials   ")
        self.assertCodesMatchSheet(codes + "\n")
        self.assertTrue(paths.startswith(out_dir), paths)

    def test_without_the_flag_nothing_changes(self):
        r = run("up", "--dry-run")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn(HEADING, r.stdout)
        self.assertNotIn("\u2588", r.stdout)


class LaunchCodes(LaunchCase, CodesCase):
    def test_up_and_creds_print_codes_of_the_record(self):
        for sni in ["www.microsoft.com", LONG_SNI]:
            with self.subTest(sni=sni):
                self.setUp()
                # A made-up target fails the check that a launch runs first.
                r, record = self.up("--qr", "--sni", sni, "--force")
                sheet = self.vorn("creds", record["id"]).stdout
                self.assertIn(f"sni={sni}&", sheet)
                creds = self.vorn("creds", "--qr", record["id"])
                self.assertEqual(creds.returncode, 0, creds.stderr)
                self.assertTrue(creds.stdout.startswith(sheet + "\n" + SEPARATOR + "\n" + HEADING))
                self.assertCodesMatchSheet(creds.stdout)
                # The launch prints the same codes between the sheet and the file paths.
                launched = r.stdout[r.stdout.index(sheet):]
                self.assertIn(creds.stdout[len(sheet):] + "\n" + SEPARATOR + "\n  credentials   ",
                              launched)


if __name__ == "__main__":
    unittest.main()
