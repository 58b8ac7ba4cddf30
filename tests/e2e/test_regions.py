"""`vorn regions` end to end, with loopback stand-ins for the geolocation services."""
import json
import math
import signal
import subprocess
import time
import unittest

from geostandin import GeoStandIn
from vornrun import VORN, environment, run, start

REASON_TAIL = ") - listing every region alphabetically\n"


def haversine(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    a = (math.sin((p2 - p1) / 2) ** 2
         + math.cos(p1) * math.cos(p2) * math.sin(math.radians(lon2 - lon1) / 2) ** 2)
    return 12742 * math.atan2(math.sqrt(a), math.sqrt(1 - a))


def row(code, place, km=None, notes=""):
    """One line as the command lays it out; 17 is the widest place, "N. California, US"."""
    line = f"{code:<16} {place:<17}" + ("" if km is None else f" {km:>5} km")
    return (line + ("  " + notes if notes else "")).rstrip(" ")


class Regions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.geo = GeoStandIn()

    @classmethod
    def tearDownClass(cls):
        cls.geo.stop()

    def regions(self, answers, *args):
        return run("regions", *args, env={"VORN_GEO_URLS": self.geo.urls(*answers)})

    def catalogue_lines(self):
        r = run("regions", "--no-detect")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        return r.stdout.splitlines()

    def test_ranked_from_the_first_answer(self):
        before = len(self.geo.paths())
        r = self.regions(["ipapi", "ipinfo", "ipapicom"])
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(self.geo.paths()[before:], ["/ipapi/json/"])
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "you appear to be in Seoul, KR - suggesting the closest region outside KR")
        self.assertEqual(len(lines), 32)
        osaka = haversine(37.5665, 126.978, 34.69, 135.5)
        self.assertEqual(lines[1], row("ap-northeast-3", "Osaka, JP", f"{osaka:.0f}", "suggested"))
        self.assertTrue(lines[2].startswith("ap-northeast-1   Tokyo, JP "), lines[2])
        self.assertEqual(lines[-1], row("ap-northeast-2", "Seoul, KR",
                                        f"{haversine(37.5665, 126.978, 37.57, 126.98):.0f}",
                                        "in your own country"))
        distances = [int(line[35:40]) for line in lines[1:-1]]
        self.assertEqual(distances, sorted(distances))
        self.assertIn(row("ap-east-1", "Hong Kong, HK",
                          f"{haversine(37.5665, 126.978, 22.32, 114.17):.0f}", "needs enabling"), lines)

    def test_later_providers_answer_when_earlier_ones_cannot(self):
        r = self.regions(["ipapi-ratelimited", "ipinfo-ratelimited", "ipapicom"])
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "you appear to be in Berlin, DE - suggesting the closest region outside DE")
        zurich = haversine(52.52, 13.405, 47.38, 8.54)
        self.assertEqual(lines[1], row("eu-central-2", "Zurich, CH", f"{zurich:.0f}",
                                       "needs enabling, suggested"))
        self.assertTrue(lines[-1].startswith("eu-central-1     Frankfurt, DE "))
        self.assertTrue(lines[-1].endswith(" km  in your own country"))

    def test_failed_detection_lists_the_catalogue(self):
        catalogue = self.catalogue_lines()
        self.assertEqual(len(catalogue), 31)
        self.assertEqual(catalogue[0], row("af-south-1", "Cape Town, ZA", notes="needs enabling"))
        self.assertEqual(catalogue[-1], row("us-west-2", "Oregon, US"))
        self.assertEqual([line.split()[0] for line in catalogue],
                         sorted(line.split()[0] for line in catalogue))
        cases = [
            ({"VORN_GEO_URLS": self.geo.urls("ipapi-ratelimited", "ipinfo-ratelimited",
                                              "ipapicom-reserved")},
             "ip-api.com: incomplete answer"),
            ({"VORN_GEO_URLS": self.geo.urls("portal", "ipapi-503", "portal")},
             "ip-api.com: invalid character '<' looking for beginning of value"),
            ({"VORN_GEO_URLS": "http://127.0.0.1:9/a,http://127.0.0.1:9/b"},
             "VORN_GEO_URLS must hold 3 URLs separated by commas"),
        ]
        for env, reason in cases:
            with self.subTest(reason=reason):
                r = run("regions", env=env)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stderr, "could not detect your location (" + reason + REASON_TAIL)
                self.assertEqual(r.stdout.splitlines(), catalogue)

    def test_no_detect_asks_nobody(self):
        urls = {"VORN_GEO_URLS": self.geo.urls("ipapi", "ipinfo", "ipapicom")}
        catalogue = self.catalogue_lines()
        for args, env in [(["-no-detect"], urls), ([], {**urls, "VORN_NO_DETECT": "1"})]:
            with self.subTest(args=args, env=env):
                before = len(self.geo.paths())
                r = run("regions", *args, env=env)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertEqual(r.stdout.splitlines(), catalogue)
                time.sleep(0.2)
                self.assertEqual(self.geo.paths()[before:], [])

    def test_json(self):
        r = self.regions(["ipapi", "ipinfo", "ipapicom"], "--json")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        document = json.loads(r.stdout)
        self.assertEqual(document["location"], {"country": "KR", "city": "Seoul"})
        first, last = document["regions"][0], document["regions"][-1]
        self.assertEqual(first, {"code": "ap-northeast-3", "city": "Osaka", "country": "JP",
                                 "distance_km": round(haversine(37.5665, 126.978, 34.69, 135.5)),
                                 "same_country": False, "opt_in": False, "suggested": True})
        self.assertEqual((last["code"], last["same_country"], last["suggested"]),
                         ("ap-northeast-2", True, False))
        self.assertEqual(sum(region["suggested"] for region in document["regions"]), 1)

        for args, env in [(["--json", "--no-detect"], {}),
                          (["--json"], {"VORN_GEO_URLS": self.geo.urls("portal", "portal", "portal")})]:
            with self.subTest(args=args):
                r = run("regions", *args, env=env)
                self.assertEqual(r.returncode, 0)
                document = json.loads(r.stdout)
                self.assertIsNone(document["location"])
                self.assertEqual(len(document["regions"]), 31)
                self.assertEqual(document["regions"][0]["code"], "af-south-1")
                self.assertTrue(all(region["distance_km"] is None and not region["suggested"]
                                    for region in document["regions"]))

    def test_answers_cannot_steer_the_terminal(self):
        hostile = ["ipapi-hostile-city", "ipinfo", "ipapicom"]
        text = self.regions(hostile).stdout
        self.assertTrue(text.startswith("you appear to be in \\x1b]0;owned\\x07Seoul\\u202e, KR - "), text)
        raw = self.regions(hostile, "--json").stdout
        for out in (text, raw):
            self.assertNotIn("\x1b", out)
            self.assertNotIn("\u202e", out)
        self.assertEqual(json.loads(raw)["location"]["city"], "\\x1b]0;owned\\x07Seoul\\u202e")

    def test_interrupt_while_a_provider_hangs(self):
        process = start("regions", env={"VORN_GEO_URLS": self.geo.urls("hang", "hang", "hang")})
        try:
            deadline = time.monotonic() + 10
            while "hang" not in self.geo.lines:
                self.assertLess(time.monotonic(), deadline, "the request never reached the stand-in")
                time.sleep(0.05)
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=2)
        finally:
            process.kill()
        self.assertEqual((process.returncode, out, err), (130, "", "\ninterrupted\n"))

    def test_flags(self):
        r = run("regions", "-h")
        self.assertEqual(r.returncode, 0)
        self.assertIn("  -json\n", r.stderr)
        self.assertIn("  -no-detect\n", r.stderr)
        r = run("regions", "KR")
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.startswith("regions takes no arguments\nUsage of regions:\n"), r.stderr)


class WithoutNetwork(unittest.TestCase):
    def test_the_built_in_providers_fail_fast_and_the_catalogue_still_prints(self):
        if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
            self.skipTest("cannot make a network namespace here")
        began = time.monotonic()
        r = subprocess.run(["unshare", "-rn", VORN, "regions"], env=environment(),
                           capture_output=True, text=True, timeout=30)
        elapsed = time.monotonic() - began
        self.assertEqual(r.returncode, 0)
        self.assertLess(elapsed, 16)  # three requests of at most 5 s each
        self.assertTrue(r.stderr.startswith(
            'could not detect your location (ip-api.com: Get "http://ip-api.com/json/": '), r.stderr)
        self.assertTrue(r.stderr.endswith(REASON_TAIL))
        self.assertEqual(len(r.stdout.splitlines()), 31)


if __name__ == "__main__":
    unittest.main()
