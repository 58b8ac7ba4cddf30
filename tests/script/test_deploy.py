"""The provisioning script run whole, as root, in a throw-away root (see
sandbox.py), against loopback stand-ins of the release host, the metadata
service and the cover site. Each class is one machine and one or more runs;
its tests check what the runs left behind."""
import grp
import json
import os
import pwd
import re
import shutil
import stat
import tempfile
import unittest

import yaml

import expect
import fixtures
from sandbox import Sandbox
from servers import CoverSite, Metadata, ReleaseHost

CONFIG = {"script": "", "vorn": ""}
COVER = "www.cover.test"
SCRIPT = "/opt/vorn/deploy-proxy.sh"
WORLD = {}


def configure(script, vorn):
    CONFIG.update(script=script, vorn=vorn)


def setUpModule():
    WORLD["dir"] = tempfile.mkdtemp(prefix="vorn-script-test-")
    ca = fixtures.LocalCA(WORLD["dir"])
    WORLD["ca"] = ca
    WORLD["release"] = ReleaseHost(fixtures.release_files(), ca.issue("release", ["localhost"], ["127.0.0.1"]))
    WORLD["metadata"] = Metadata()
    WORLD["cover"] = CoverSite(ca.issue("cover", [COVER, "cover.test"]))


def tearDownModule():
    for name in ("release", "metadata", "cover"):
        if name in WORLD:
            WORLD[name].stop()
    shutil.rmtree(WORLD.get("dir", ""), ignore_errors=True)


class Run:
    """Outcome of one run of the script: status and output without colours."""

    def __init__(self, completed):
        self.status = completed.returncode
        self.out = re.sub(r"\x1b\[[0-9;]*m", "", completed.stdout)
        self.err = re.sub(r"\x1b\[[0-9;]*m", "", completed.stderr)

    def __repr__(self):
        return f"status {self.status}\n--- stdout\n{self.out}\n--- stderr\n{self.err}"


def new_machine(ssh="service"):
    return Sandbox(WORLD["ca"].pem, [f"::1 {COVER} cover.test"], ssh=ssh)


def deploy(machine, *args, env=None, command=None):
    """Installs the script where the user data puts it and runs it."""
    with open(CONFIG["script"]) as f:
        machine.write(SCRIPT, f.read(), 0o700)
    full_env = {"VORN_RELEASE_HOST": WORLD["release"].url, "VORN_IMDS_URL": WORLD["metadata"].url}
    full_env.update(env or {})
    return Run(machine.run(command or ["bash", SCRIPT, *args], env=full_env))


def sheet_links(sheet):
    lines = sheet.splitlines()
    return [lines[lines.index("PHONE:") + 1], lines[lines.index("LAPTOP:") + 1],
            next(line for line in lines if line.startswith("hysteria2://"))]


def sheet_values(sheet):
    """The dotted "label ..... value" lines of the sheet as a dict."""
    values = {}
    for line in sheet.splitlines():
        m = re.match(r"^\s*(\S.*?) \.{3,} (.*)$", line)
        if m:
            values[m.group(1)] = m.group(2)
    return values


class MachineChecks:
    """Checks of a machine that one successful run provisioned with the
    credentials self.creds (the script's variable names, plus
    REALITY_PUBLIC_KEY and CERT_PIN) and the address self.ip."""

    out_dir = "/home/ubuntu"
    owner = "root"

    def owner_of(self, path):
        st = os.lstat(self.machine.path(path))
        users = {e.split(":")[2]: e.split(":")[0] for e in self.machine.read("/etc/passwd").splitlines()}
        groups = {e.split(":")[2]: e.split(":")[0] for e in self.machine.read("/etc/group").splitlines()}
        return users.get(str(st.st_uid)), groups.get(str(st.st_gid)), stat.S_IMODE(st.st_mode)

    def test_xray_config_holds_the_credentials_and_passes_xray_test(self):
        text = self.machine.read("/usr/local/etc/xray/config.json")
        self.assertEqual(text, expect.json_text(expect.xray_config(self.creds)))
        self.assertIn("config.json validates", self.run_.out)

    def test_hysteria_config_parses_with_the_credentials(self):
        text = self.machine.read("/etc/hysteria/config.yaml")
        parsed = yaml.safe_load(text)
        wanted = expect.hysteria_config(self.creds)
        self.assertEqual(parsed, wanted)
        self.assertEqual(list(parsed), list(wanted))
        sections = text.split("\n\n")
        self.assertEqual([s.split(":")[0] for s in sections], list(wanted))

    def test_files_have_their_owners_and_modes(self):
        table = [
            ("/usr/local/bin/xray", "root", "root", 0o755),
            ("/usr/local/share/xray", "root", "root", 0o755),
            ("/usr/local/share/xray/geoip.dat", "root", "root", 0o644),
            ("/usr/local/share/xray/geosite.dat", "root", "root", 0o644),
            ("/usr/local/etc/xray", "root", "root", 0o755),
            ("/usr/local/etc/xray/config.json", "root", "xray", 0o640),
            ("/usr/local/bin/hysteria", "root", "root", 0o755),
            ("/etc/hysteria", "hysteria", "hysteria", 0o755),
            ("/etc/hysteria/key.pem", "hysteria", "hysteria", 0o600),
            ("/etc/hysteria/cert.pem", "hysteria", "hysteria", 0o644),
            ("/etc/hysteria/config.yaml", "hysteria", "hysteria", 0o600),
            ("/etc/systemd/system/xray.service", "root", "root", 0o644),
            ("/etc/systemd/system/hysteria-server.service", "root", "root", 0o644),
            ("/etc/sysctl.d/99-proxy-tuning.conf", "root", "root", 0o644),
            ("/etc/nginx/sites-available/redirect.conf", "root", "root", 0o644),
            (f"{self.out_dir}/proxy-credentials.txt", self.owner, self.owner, 0o600),
            (f"{self.out_dir}/sing-box-client.json", self.owner, self.owner, 0o600),
        ]
        for path, user, group, mode in table:
            with self.subTest(path=path):
                self.assertEqual(self.owner_of(path), (user, group, mode))
        for user in ("xray", "hysteria"):
            entry = next(e.split(":") for e in self.machine.read("/etc/passwd").splitlines()
                         if e.startswith(user + ":"))
            self.assertLess(int(entry[2]), 1000)
            self.assertEqual(entry[6], "/usr/sbin/nologin")
            self.assertFalse(self.machine.exists(entry[5]) and entry[5] != "/nonexistent")

    def test_nginx_accepts_the_redirect_site(self):
        self.assertEqual(os.readlink(self.machine.path("/etc/nginx/sites-enabled/redirect.conf")),
                         "/etc/nginx/sites-available/redirect.conf")
        self.assertFalse(self.machine.exists("/etc/nginx/sites-enabled/default"))
        result = self.machine.run(["nginx", "-t"])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_units_verify(self):
        if not shutil.which("systemd-analyze"):
            self.skipTest("systemd-analyze is not installed; units not verified")
        units = ["/etc/systemd/system/xray.service", "/etc/systemd/system/hysteria-server.service"]
        result = self.machine.run(["systemd-analyze", "verify", *units])
        problems = [line for line in (result.stdout + result.stderr).splitlines()
                    if "xray" in line or "hysteria" in line]
        self.assertEqual((result.returncode, problems), (0, []), result.stderr)

    def test_services_ran_and_listened(self):
        for label in ("service xray: active", "service hysteria-server: active", "service nginx: active",
                      "listening: TCP 443 (VLESS/REALITY)", "listening: UDP 443 (Hysteria2)",
                      "listening: TCP 80  (nginx redirect)"):
            self.assertIn(label, self.run_.out)
        self.assertEqual(self.run_.status, 0, self.run_)

    def test_sheet_holds_the_links_and_parameters(self):
        sheet = self.machine.read(f"{self.out_dir}/proxy-credentials.txt")
        self.assertEqual(sheet_links(sheet), expect.links(self.creds, self.ip))
        c = self.creds
        wanted = {"Server / IP": self.ip, "UUID (phone)": c["UUID_PHONE"], "UUID (laptop)": c["UUID_LAPTOP"],
                  "SNI / ServerName": c["SNI_DOMAIN"], "PublicKey (pbk)": c["REALITY_PUBLIC_KEY"],
                  "ShortId (phone)": c["SHORTID_PHONE"], "ShortId (laptop)": c["SHORTID_LAPTOP"],
                  "Password": c["HY2_PASSWORD"], "Obfs password": c["HY2_OBFS_PASSWORD"],
                  "pinSHA256": c["CERT_PIN"]}
        values = sheet_values(sheet)
        self.assertEqual({k: values.get(k) for k in wanted}, wanted)
        self.assertIn(f"  REALITY private key  {c['REALITY_PRIVATE_KEY']}\n", sheet)
        self.assertTrue(sheet.startswith("=" * 69 + f"\n PROXY ACCESS - server {self.ip}\n"), sheet[:200])
        self.assertTrue(sheet.endswith(f"\n  sing-box client config: {self.out_dir}/sing-box-client.json\n"))

    def test_client_config_is_the_laptop_profile_with_the_certificate(self):
        text = self.machine.read(f"{self.out_dir}/sing-box-client.json")
        cert = self.machine.read("/etc/hysteria/cert.pem")
        self.assertEqual(text, expect.json_text(expect.client_config(self.creds, self.ip, cert)))


class LauncherRun(MachineChecks, unittest.TestCase):
    """First boot as the launcher's user data runs it: every credential in
    the environment, the certificate supplied, the address from IMDSv2."""

    @classmethod
    def setUpClass(cls):
        cls.machine = new_machine()
        cls.addClassCleanup(cls.machine.close)
        cls.secrets = fixtures.launcher_secrets(COVER)
        env = fixtures.launcher_environment(COVER, cls.secrets)
        cls.ip = WORLD["metadata"].public_ip
        cls.run_ = deploy(cls.machine, "--out-dir", "/home/ubuntu", env=env)
        cls.creds = dict(env, REALITY_DEST=COVER + ":443", REALITY_PUBLIC_KEY=cls.secrets["reality_public_key"],
                         CERT_PIN=cls.secrets["cert_pin"])

    def test_supplied_certificate_is_used_so_the_local_pin_holds(self):
        self.assertEqual(self.machine.read("/etc/hysteria/cert.pem"), self.secrets["cert_pem"])
        self.assertEqual(self.machine.read("/etc/hysteria/key.pem"), self.secrets["key_pem"])
        self.assertIn(f"Certificate pinSHA256: {self.secrets['cert_pin']}", self.run_.out)

    def test_cover_site_reachable_and_classic_ssh_fallback(self):
        self.assertIn(f"cover site {COVER} reachable from this box", self.run_.out)
        self.assertEqual(self.machine.read("/etc/ssh/sshd_config.d/10-extra-port.conf"), "Port 22\nPort 8443\n")
        self.assertFalse(self.machine.exists("/etc/systemd/system/ssh.socket.d"))
        self.assertIn("listening: TCP 8443 (SSH fallback)", self.run_.out)

    def test_summary_says_the_credentials_were_reused(self):
        self.assertIn("     server address to 203.0.113.10 and leave everything else alone.\n", self.run_.out)
        self.assertIn("  SSH               TCP  22 and 8443\n", self.run_.out)


if __name__ == "__main__":
    unittest.main()
