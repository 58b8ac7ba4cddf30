"""Shared by the launch, status and down tests: a fake cloud that hands out a
loopback address of the test's own, a private HOME, and readers of both."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from standin import loopback_address
from vornrun import VORN, environment, start

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../fakecloud"))
from fakecloud import start_fake  # noqa: E402

SEPARATOR = "-" * 50


class LaunchCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fake = start_fake()

    @classmethod
    def tearDownClass(cls):
        cls.fake.stop()

    def setUp(self):
        self.fake.reset()
        self.address = loopback_address()
        self.fake.configure(public_ip=self.address)
        self.home = tempfile.mkdtemp(prefix="vorn-home-")
        self.state_dir = os.path.join(self.home, ".vorn")

    def vorn(self, *args, stdin="", timeout=60):
        """Runs vorn in this test's HOME against the fake, `stdin` as its input."""
        return subprocess.run([VORN, *args], env=environment(self.fake.env(), self.home),
                              input=stdin, capture_output=True, text=True, timeout=timeout)

    def interrupted(self, *args, operation, action="hang", sig=signal.SIGINT):
        """Runs vorn until `operation` hangs at the fake, then sends `sig`."""
        self.fake.fault(operation, action=action)
        process = start(*args, env=self.fake.env(), home=self.home)
        try:
            self.wait_for_hang(process, operation)
            process.send_signal(sig)
            out, err = process.communicate(timeout=30)
        finally:
            process.kill()
        return process.returncode, out, err

    def wait_for_hang(self, process, operation, count=1):
        """Waits until `count` requests hang at the fake, failing if vorn ends first."""
        deadline = time.monotonic() + 30
        while self.fake.hanging() < count:
            self.assertLess(time.monotonic(), deadline, f"{operation} never hung")
            if process.poll() is not None:
                self.fail(f"vorn ended before {operation} hung: {process.communicate()}")
            time.sleep(0.05)

    def up(self, *args):
        r = self.vorn("up", *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r, self.only_record()

    def world(self):
        return self.fake.region_state()

    def live_instances(self):
        return [i for i in self.world()["instances"] if i["state"] != "terminated"]

    def records(self):
        if not os.path.isdir(self.state_dir):
            return []
        records = []
        for name in sorted(os.listdir(self.state_dir)):
            if name.endswith(".json") and not name.startswith("sing-box-"):
                with open(os.path.join(self.state_dir, name)) as f:
                    records.append(json.load(f))
        return records

    def only_record(self):
        [record] = self.records()
        return record

    def ours(self, kind):
        """The security groups or key pairs vorn made (named vorn-...)."""
        key = {"security_groups": "name", "key_pairs": "name"}[kind]
        return [x for x in self.world()[kind] if x[key].startswith("vorn-")]
