"""`vorn ssh` against a real OpenSSH server on loopback, playing the box
with the host key of a record that a launch on the fake cloud made: the
pinned key is accepted, any other refused, and the pin follows a reip."""
import os
import shutil
import socket
import subprocess
import tempfile
import unittest

from launchcase import LaunchCase
from standin import loopback_address
from vornrun import VORN, environment

SSHD = "/usr/sbin/sshd"


def runnable():
    """Why a real sshd cannot play the box here, or None."""
    if not os.access(SSHD, os.X_OK):
        return "openssh-server is not installed"
    if os.geteuid() != 0:
        return "sshd logs a user in only as root"
    if not shutil.which("unshare"):
        return "unshare is missing"
    return None


class Box:
    """sshd on `address`, with `host_key` (an OpenSSH private key), letting
    in the user ubuntu with the key `login_key`. It runs in a mount namespace
    of its own, where /etc/passwd has the ubuntu user (root under that name)
    and /run is a private tmpfs holding sshd's privilege-separation directory,
    so this machine's files stay as they are."""

    def __init__(self, address, host_key, login_key):
        self.dir = tempfile.mkdtemp(prefix="vorn-box-")
        self.address = address
        with socket.socket() as s:
            s.bind((address, 0))
            self.port = s.getsockname()[1]
        key = self.write("host_key", host_key, 0o600)
        public = subprocess.run(["ssh-keygen", "-y", "-f", login_key], capture_output=True,
                                text=True, check=True).stdout
        authorized = self.write("authorized_keys", public, 0o600)
        with open("/etc/passwd") as f:
            passwd = f.read()
        users = self.write("passwd", passwd + f"ubuntu:x:0:0::{self.dir}:/bin/sh\n", 0o644)
        config = self.write("sshd_config", "\n".join([
            f"ListenAddress {address}:{self.port}", f"HostKey {key}",
            f"AuthorizedKeysFile {authorized}", "PermitRootLogin prohibit-password",
            "PasswordAuthentication no", "KbdInteractiveAuthentication no", "UsePAM no",
            "StrictModes no", "PidFile none", ""]), 0o644)
        self.log = open(os.path.join(self.dir, "log"), "w+")
        self.process = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && '
             'mount --bind "$0" /etc/passwd && exec "$1" -D -e -f "$2"', users, SSHD, config],
            stdout=self.log, stderr=subprocess.STDOUT)
        self.wait_listening()

    def write(self, name, text, mode):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def wait_listening(self):
        """Until sshd says it listens; its log is read as it grows."""
        with open(self.log.name) as log:
            seen = ""
            while "Server listening on" not in seen:
                if self.process.poll() is not None:
                    raise AssertionError("sshd ended: " + seen + log.read())
                line = log.readline()
                if not line:
                    # The process has not written its next line yet.
                    os.sched_yield()
                seen += line

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


@unittest.skipIf(runnable(), runnable())
class PinnedChannel(LaunchCase):
    def setUp(self):
        super().setUp()
        # ssh splits the known-hosts option at spaces unless vorn quotes it.
        self.home = tempfile.mkdtemp(prefix="vorn home ")
        self.state_dir = os.path.join(self.home, ".vorn")
        _, self.record = self.up()
        self.id = self.record["id"]
        self.host_key = self.record["secrets"]["ssh_host_private_key"]

    def box(self, address, host_key=None):
        box = Box(address, host_key or self.host_key, self.record["key_path"])
        self.addCleanup(box.stop)
        return box

    def ssh(self, box, *command):
        env = environment({**self.fake.env(), "VORN_SSH_PORT": str(box.port)}, self.home)
        return subprocess.run([VORN, "ssh", self.id, *command], env=env, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=60)

    def known_hosts(self):
        with open(os.path.join(self.state_dir, "known_hosts", self.id)) as f:
            return f.read()

    def test_the_pinned_key_is_accepted_and_runs_the_command(self):
        box = self.box(self.address)
        r = self.ssh(box, "echo", "on", "the", "box", "as", "$USER")
        self.assertEqual((r.returncode, r.stdout), (0, "on the box as ubuntu\n"), r.stderr)
        # A dash after the ID is the remote command's, not an option of ssh.
        r = self.ssh(box, "ls", "-d", "/")
        self.assertEqual((r.returncode, r.stdout), (0, "/\n"), r.stderr)
        r = self.ssh(box, "exit 3")
        self.assertEqual(r.returncode, 3, r.stderr)

    def test_another_host_key_is_refused(self):
        other = os.path.join(tempfile.mkdtemp(dir=self.home), "other")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other], check=True)
        with open(other) as f:
            box = self.box(self.address, f.read())
        r = self.ssh(box, "true")
        self.assertEqual(r.returncode, 255, r.stdout)
        self.assertIn("REMOTE HOST IDENTIFICATION HAS CHANGED", r.stderr)
        self.assertIn("Host key verification failed.", r.stderr)

    def test_the_known_hosts_file_follows_a_new_address(self):
        key = self.record["ssh_host_key"]
        self.assertEqual(self.known_hosts(), f"{self.address} {key}\n[{self.address}]:8443 {key}\n")
        new_address = loopback_address()
        self.fake.configure(public_ip=new_address)
        r = self.vorn("reip", self.id)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.known_hosts(), f"{new_address} {key}\n[{new_address}]:8443 {key}\n")
        r = self.ssh(self.box(new_address), "true")
        self.assertEqual(r.returncode, 0, r.stderr)
        # Every ssh line of the sheet names the file.
        sheet = self.vorn("creds", self.id).stdout
        lines = [line for line in sheet.splitlines() if line.strip().startswith("ssh ")]
        self.assertEqual(len(lines), 2, sheet)
        for line in lines:
            self.assertIn(f"-o 'UserKnownHostsFile=\"{self.state_dir}/known_hosts/{self.id}\"' "
                          "-o StrictHostKeyChecking=yes", line)


class Unpinned(LaunchCase):
    def test_a_server_without_a_key_pair_cannot_be_changed(self):
        _, record = self.up("--no-key")
        self.assertNotIn("ssh_host_key", record)
        self.assertNotIn("ssh_host_private_key", record["secrets"])
        self.assertFalse(os.path.exists(os.path.join(self.state_dir, "known_hosts", record["id"])))
        r = self.vorn("ssh", record["id"], "true")
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertEqual(r.stderr, f"error: deployment {record['id']} was launched without a key "
                                   "pair: it cannot be changed\n")
        self.assertIn("(no key pair was attached to this instance: it cannot be changed)",
                      self.vorn("creds", record["id"]).stdout)

    def test_usage_and_unknown_records(self):
        for args, status, message in [
            ([], 1, "error: usage: vorn ssh <deployment-id> [command...]\n"),
            (["0badc0de"], 1, 'error: no local record for deployment "0badc0de"\n'),
        ]:
            r = self.vorn("ssh", *args)
            self.assertEqual((r.returncode, r.stderr), (status, message), args)


if __name__ == "__main__":
    unittest.main()
