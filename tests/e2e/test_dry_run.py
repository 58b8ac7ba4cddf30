"""`vorn up --dry-run` end to end: the rehearsal a user runs without AWS."""
import os
import re
import stat
import subprocess
import tempfile
import unittest

from vornrun import run


class DryRun(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn-home-")

    def up(self, *args):
        return run("up", "--dry-run", *args, home=self.home)

    def test_default_rehearsal(self):
        r = self.up("extra", "positional")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertRegex(lines[0], r"^==> deployment [0-9a-f]{8}$")
        self.assertEqual(lines[1], "    instance type   c7g.large (arm64)")
        self.assertEqual(lines[2], "    image           would resolve /aws/service/canonical/ubuntu/"
                                   "server/24.04/stable/current/arm64/hvm/ebs-gp3/ami-id")
        self.assertEqual(lines[3], "    cost: price unknown (not cached yet: vorn up "
                                   "reads the prices from the AWS Price List)")
        self.assertEqual(lines[4], "    cpu credits     n/a (not a burstable family)")
        m = re.fullmatch(r"    user data       (\d+) bytes raw, (\d+) gzipped, (\d+) base64 "
                         r"\(EC2 limit 16384 gzipped\)", lines[5])
        self.assertTrue(m, lines[5])
        raw, gz, b64 = map(int, m.groups())
        self.assertLessEqual(gz, 16384)
        self.assertEqual(b64, (gz + 2) // 3 * 4)
        self.assertGreater(raw, gz)
        self.assertEqual(lines[6:10], [
            "", "    (dry run: no AWS resources were created. The IP below is a placeholder,",
            "     and a real launch would also create an SSH key pair under ~/.vorn.)", ""])
        self.assertIn("203.0.113.10", r.stdout)
        self.assertIn("vless://", r.stdout)
        # Nothing is recorded: a dry run leaves no state behind.
        state = os.path.join(self.home, ".vorn")
        self.assertFalse(os.path.exists(state) and any(f.endswith(".json") for f in os.listdir(state)))

    def test_options_shape_the_rehearsal(self):
        r = self.up("--instance-type", "t3.micro", "--ami", "ami-0123456789abcdef0")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("    instance type   t3.micro (amd64)\n", r.stdout)
        self.assertIn("    image           ami-0123456789abcdef0\n", r.stdout)
        self.assertIn("    cpu credits     applies (burstable family)\n", r.stdout)

    def test_invalid_options_fail_before_anything_is_printed(self):
        r = self.up("--volume-iops", "2999")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "")
        self.assertEqual(r.stderr, "error: volume IOPS must be between 3000 and 16000 for gp3, got 2999\n")

    def test_dump_file(self):
        dump = os.path.join(self.home, "user-data.sh")
        r = self.up("--dump-user-data", dump)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"    cloud-init      {dump}\n", r.stdout)
        self.assertEqual(stat.S_IMODE(os.stat(dump).st_mode), 0o600)
        self.assertEqual(subprocess.run(["bash", "-n", dump]).returncode, 0)
        with open(dump) as f:
            script = f.read()
        self.assertTrue(script.startswith("#!/bin/bash\n"))
        raw = int(re.search(r"user data       (\d+) bytes raw", r.stdout).group(1))
        self.assertEqual(len(script.encode()), raw)

    def test_dump_replaces_what_was_there_with_a_private_file(self):
        # The dump holds the server's secrets: neither an old loose mode nor a
        # planted symlink may decide who can read them.
        target = os.path.join(self.home, "target")
        with open(target, "w") as f:
            f.write("precious")
        loose = os.path.join(self.home, "loose.sh")
        with open(loose, "w") as f:
            f.write("x" * 200000)
        os.chmod(loose, 0o644)
        link = os.path.join(self.home, "link.sh")
        os.symlink(target, link)
        stale = os.path.join(self.home, "stale.sh")
        os.symlink(target, stale + ".tmp")
        for dump in (loose, link, stale):
            with self.subTest(dump=dump):
                r = self.up("--dump-user-data", dump)
                self.assertEqual(r.returncode, 0, r.stderr)
                info = os.lstat(dump)
                self.assertTrue(stat.S_ISREG(info.st_mode))
                self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
                with open(dump) as f:
                    self.assertTrue(f.read().startswith("#!/bin/bash\n"))
                self.assertFalse(os.path.lexists(dump + ".tmp"))
        with open(target) as f:
            self.assertEqual(f.read(), "precious")

    def test_dump_refuses_what_is_not_a_regular_file(self):
        # A FIFO without a reader once hung vorn for good; a rename over it,
        # or over a device, would destroy it.
        fifo = os.path.join(self.home, "fifo")
        os.mkfifo(fifo)
        null = os.path.join(self.home, "null")
        os.symlink("/dev/null", null)
        for dump in (fifo, null):
            with self.subTest(dump=dump):
                r = run("up", "--dry-run", "--dump-user-data", dump, home=self.home, timeout=10)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr, f"error: write {dump}: {dump} is not a regular file\n")
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))

    def test_unwritable_dump_path_fails_before_anything_is_printed(self):
        bad = os.path.join(self.home, "missing", "dir", "f.sh")
        r = self.up("--dump-user-data", bad)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertEqual(r.stderr, f"error: write {bad}: write {bad}.tmp: open {bad}.tmp: "
                                   "no such file or directory\n")

    def test_dump_without_dry_run_is_ignored(self):
        dump = os.path.join(self.home, "ignored.sh")
        run("up", "--dump-user-data", dump, home=self.home)
        self.assertFalse(os.path.exists(dump))

    def test_out_dir_writes_the_artifacts(self):
        out = os.path.join(self.home, "client")
        r = self.up("--out-dir", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        deployment = re.match(r"==> deployment (\w+)", r.stdout).group(1)
        sheet = os.path.join(out, f"proxy-credentials-{deployment}.txt")
        client = os.path.join(out, f"sing-box-{deployment}.json")
        self.assertTrue(r.stdout.endswith(f"\n  credentials   {sheet}\n  sing-box      {client}\n"))
        for path in (sheet, client):
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        with open(sheet) as f:
            self.assertIn(f.read(), r.stdout)

    def test_dump_into_an_out_dir_yet_to_be_made(self):
        # The out-dir is made before anything is written, so a dump inside
        # it lands there rather than failing after the summary.
        out = os.path.join(self.home, "new", "client")
        dump = os.path.join(out, "ud.sh")
        r = self.up("--out-dir", out, "--dump-user-data", dump)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"    cloud-init      {dump}\n", r.stdout)
        self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o700)
        with open(dump) as f:
            self.assertTrue(f.read().startswith("#!/bin/bash\n"))

    def test_unusable_out_dir_fails_before_anything_is_printed(self):
        taken = os.path.join(self.home, "a-file")
        with open(taken, "w") as f:
            f.write("x")
        r = self.up("--out-dir", taken, "--dump-user-data", os.path.join(self.home, "ud.sh"))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertTrue(r.stderr.startswith(f"error: --out-dir: "), r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.home, "ud.sh")))


if __name__ == "__main__":
    unittest.main()
