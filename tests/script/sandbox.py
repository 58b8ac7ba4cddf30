"""A throw-away copy of this machine in which the provisioning script runs as
root for real.

The root is an overlay over "/" whose changes land in a tmpfs, entered with
chroot. Every command runs in a new PID namespace, so the services a run
starts die with it, like a reboot. The caller must already be in private
mount and network namespaces (run_tests.py re-executes itself that way), so
nothing here can leak a mount or a listener onto the machine.

Only what cannot run here is replaced: systemctl and journalctl (no systemd
in the sandbox; see standins/systemctl) and sshd (OpenSSH is not installed).
apt runs for real but without package sources, so it works offline.
"""
import contextlib
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STANDINS = os.path.join(HERE, "standins")

SSH_SERVICE = """[Unit]
Description=OpenBSD Secure Shell server
After=network.target auditd.service

[Service]
ExecStartPre=/usr/sbin/sshd -t
ExecStart=/usr/sbin/sshd -D
Type=notify

[Install]
WantedBy=multi-user.target
"""
SSH_SOCKET = """[Unit]
Description=OpenBSD Secure Shell server socket
Before=sockets.target ssh.service

[Socket]
ListenStream=22
Accept=no
FreeBind=yes

[Install]
WantedBy=sockets.target
"""
SSHD_CONFIG = """Include /etc/ssh/sshd_config.d/*.conf
KbdInteractiveAuthentication no
UsePAM yes
"""

# Run inside the chroot before the command: a /proc for the new PID
# namespace with the kernel settings read-only (sysctl --system must not
# tune this machine), and no pids left from the services of earlier runs
# (the directory stays: a booted machine holds its own on it).
# The command is not exec'd: as PID 1 systemd's tools would log to the
# console instead of standard error.
ENTER = ("mount -t proc proc /proc && mount --bind /proc/sys /proc/sys && "
         "mount -o remount,bind,ro /proc/sys && rm -rf /run/fake-systemd/pid/* && \"$@\"")


def _mount(*args):
    subprocess.run(["mount", *args], check=True)


class Sandbox:
    def __init__(self, ca_pem, hosts, ssh="service"):
        """ca_pem: a CA the sandbox trusts; hosts: lines for /etc/hosts;
        ssh: "service" (classic sshd enabled, ssh.socket present but
        disabled, as on Debian) or "socket" (socket-activated, as on
        Ubuntu 24.04)."""
        self.base = tempfile.mkdtemp(prefix="vorn-sandbox-")
        self.root = os.path.join(self.base, "root")
        try:
            _mount("-t", "tmpfs", "-o", "mode=700", "tmpfs", self.base)
            for d in ("upper", "work", "root"):
                os.mkdir(os.path.join(self.base, d))
            _mount("-t", "overlay", "overlay", "-o",
                   f"lowerdir=/,upperdir={self.base}/upper,workdir={self.base}/work", self.root)
            _mount("--rbind", "/dev", self.path("/dev"))
            _mount("-t", "tmpfs", "-o", "mode=1777", "tmpfs", self.path("/tmp"))
            _mount("-t", "tmpfs", "-o", "mode=755", "tmpfs", self.path("/run"))
            self._seed(ca_pem, hosts, ssh)
        except BaseException:
            self.close()
            raise

    def path(self, p):
        return os.path.join(self.root, p.lstrip("/"))

    def read(self, p):
        with open(self.path(p)) as f:
            return f.read()

    def write(self, p, text, mode=0o644):
        target = self.path(p)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.islink(target):
            os.unlink(target)
        with open(target, "w") as f:
            f.write(text)
        os.chmod(target, mode)

    def exists(self, p):
        return os.path.lexists(self.path(p))

    def _seed(self, ca_pem, hosts, ssh):
        for name, dest in (("systemctl", "/usr/bin/systemctl"), ("journalctl", "/usr/bin/journalctl"),
                           ("sshd", "/usr/sbin/sshd")):
            shutil.copyfile(os.path.join(STANDINS, name), self.path(dest))
            os.chmod(self.path(dest), 0o755)
        self.write("/lib/systemd/system/ssh.service", SSH_SERVICE)
        self.write("/lib/systemd/system/ssh.socket", SSH_SOCKET)
        self.write("/etc/ssh/sshd_config", SSHD_CONFIG)
        os.makedirs(self.path("/etc/ssh/sshd_config.d"), exist_ok=True)
        for unit in ("nginx.service", "ssh.socket" if ssh == "socket" else "ssh.service"):
            self.write(f"/run/fake-systemd/enabled/{unit}", "")
        # apt works offline: no package sources, everything needed is installed.
        sources = self.path("/etc/apt/sources.list.d")
        for name in os.listdir(sources):
            os.unlink(os.path.join(sources, name))
        if self.exists("/etc/apt/sources.list"):
            os.unlink(self.path("/etc/apt/sources.list"))
        bundle = "/etc/ssl/certs/ca-certificates.crt"
        self.write(bundle, self.read(bundle) + ca_pem)
        self.write("/etc/hosts", self.read("/etc/hosts") + "".join(line + "\n" for line in hosts))
        # Names that are not in /etc/hosts fail at once instead of timing out.
        self.write("/etc/resolv.conf", "nameserver 127.0.0.1\n")
        self.run(["useradd", "--create-home", "--shell", "/bin/bash", "ubuntu"], check=True)

    def run(self, argv, env=None, check=False, timeout=120):
        """Runs argv as root inside the sandbox; returns the CompletedProcess
        with text output."""
        full_env = self.environment(env)
        return subprocess.run(
            ["unshare", "--pid", "--fork", "--kill-child", "chroot", self.root,
             "/bin/sh", "-c", ENTER, "sh", *argv],
            env=full_env, capture_output=True, text=True, check=check, timeout=timeout)

    @contextlib.contextmanager
    def booted(self, units, ports):
        """The machine booted again with `units` started, in PID and mount
        namespaces that last until the block ends, once TCP `ports` listen;
        yields a function that runs argv inside them, as `run` does. Runs
        meanwhile leave its /proc and its services' pids alone."""
        wait = "".join(f" && until ss -Htln | grep -q ':{port} '; do sleep 0.05; done" for port in ports)
        proc = subprocess.Popen(
            ["unshare", "--pid", "--mount", "--fork", "--kill-child", "chroot", self.root, "/bin/sh", "-c", ENTER, "sh",
             "sh", "-c", "mkdir -p /run/fake-systemd/pid && mount -t tmpfs tmpfs /run/fake-systemd/pid && "
             f"systemctl start {' '.join(units)}{wait} && echo ready && exec cat"],
            env=self.environment(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            if proc.stdout.readline() != "ready\n":
                raise RuntimeError(f"{' '.join(units)} did not start")
            with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
                init = f.read().split()[0]

            def run(argv, check=False, timeout=120):
                return subprocess.run(["nsenter", "--target", init, "--mount", "--pid", "--root", "--wd", *argv],
                                      env=self.environment(), capture_output=True, text=True, check=check,
                                      timeout=timeout)
            yield run
        finally:
            proc.stdin.close()
            proc.wait(timeout=30)

    @staticmethod
    def environment(extra=None):
        env = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
               "HOME": "/root", "LANG": "C.UTF-8", "TERM": "dumb"}
        env.update(extra or {})
        return env

    def close(self):
        subprocess.run(["umount", "--recursive", "--lazy", self.root], stderr=subprocess.DEVNULL)
        subprocess.run(["umount", "--lazy", self.base], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.base, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
