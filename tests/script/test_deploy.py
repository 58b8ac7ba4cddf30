"""The provisioning script run whole, as root, in a throw-away root (see
sandbox.py), against loopback stand-ins of the release host, the metadata
service and the cover site. Each class is one machine and one or more runs;
its tests check what the runs left behind."""
import base64
import datetime
import glob
import hashlib
import http.client
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import yaml
from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import ec

import expect
import fixtures
from sandbox import Sandbox
from servers import CoverSite, Metadata, ReleaseHost
from uplink import Uplink

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import singbox_schema  # noqa: E402  (the e2e tests' strict check of sing-box files)

CONFIG = {"script": "", "vorn": ""}  # the script's text, the vorn binary's path
COVER = "www.cover.test"
SCRIPT = "/opt/vorn/deploy-proxy.sh"
WORLD = {}


def configure(script, vorn):
    CONFIG.update(script=script, vorn=vorn)


def when_utc(text):
    """Unix seconds of an RFC 3339 UTC time."""
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")).timestamp()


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


STEPS = ["checking the system", "installing packages", "finding the public address",
         "downloading Xray-core and Hysteria", "installing binaries", "writing the configuration",
         "starting services", "checking health", "writing client files"]


def markers(text):
    """The progress report's lines in the output, "vorn-provision: " cut off."""
    return [line[len("vorn-provision: "):] for line in text.splitlines() if line.startswith("vorn-provision: ")]


def every_step_then(last):
    return [f"step {n}/9 {name}" for n, name in enumerate(STEPS, 1)] + [last]


def new_machine(ssh="service"):
    return Sandbox(WORLD["ca"].pem, [f"::1 {COVER} cover.test"], ssh=ssh)


def deploy(machine, *args, env=None, command=None):
    """Installs the script where the user data puts it and runs it (or runs
    command instead, which must install the script itself)."""
    if command is None:
        machine.write(SCRIPT, CONFIG["script"], 0o700)
    full_env = {"VORN_RELEASE_HOST": WORLD["release"].url, "VORN_IMDS_URL": WORLD["metadata"].url}
    full_env.update(env or {})
    return Run(machine.run(command or ["bash", SCRIPT, *args], env=full_env))


def ssh_ports_after_boot(machine, unit):
    """TCP ports listening once the SSH unit has been started afresh (the
    test's own servers among them)."""
    result = machine.run(["sh", "-c", f"systemctl start {unit} && ss -Htln"])
    assert result.returncode == 0, result.stderr
    return {line.split()[3].rsplit(":", 1)[1] for line in result.stdout.splitlines()}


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
    # Without SUDO_USER (cloud-init) the client files go to the user who owns
    # the output directory, so they can read them without sudo.
    owner = "ubuntu"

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
        self.assertEqual(os.listdir(self.machine.path("/tmp")), [], "working directory left behind")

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
        self.assertIn(f"\nvorn-cover: reached {COVER}\n", self.run_.out)
        self.assertEqual(self.machine.read("/etc/ssh/sshd_config.d/10-extra-port.conf"), "Port 22\nPort 8443\n")
        self.assertFalse(self.machine.exists("/etc/systemd/system/ssh.socket.d"))
        self.assertIn("listening: TCP 8443 (SSH fallback)", self.run_.out)
        self.assertLessEqual({"22", "8443"}, ssh_ports_after_boot(self.machine, "ssh.service"))

    def test_each_step_is_reported_then_ready(self):
        self.assertEqual(markers(self.run_.out), every_step_then("ready"))
        self.assertTrue(self.run_.out.endswith("vorn-provision: ready\n"), self.run_.out[-300:])

    def test_no_timers_without_an_expiry_or_a_traffic_cap(self):
        for path in ("/etc/systemd/system/vorn-expiry.timer", "/etc/systemd/system/vorn-traffic.timer",
                     "/etc/systemd/system/vorn-traffic.service", "/usr/local/sbin/vorn-traffic"):
            self.assertFalse(self.machine.exists(path), path)

    def test_summary_says_the_credentials_were_reused(self):
        self.assertIn("     server address to 203.0.113.10 and leave everything else alone.\n", self.run_.out)
        self.assertIn("  SSH               TCP  22 and 8443\n\n"
                      "  Client files      /home/ubuntu/proxy-credentials.txt\n"
                      "                    /home/ubuntu/sing-box-client.json\n", self.run_.out)


class PortHopping(MachineChecks, unittest.TestCase):
    """HOP_PORTS on a machine whose network card has a name of its own:
    nftables sends the range arriving on that card to Hysteria's 443, at
    provisioning and at every boot, and the client files hop."""

    HOP_PORTS = "20000-20999"
    RULES = ("table inet vorn_hop {\n"
             "\tchain prerouting {\n"
             "\t\ttype nat hook prerouting priority dstnat; policy accept;\n"
             '\t\tiifname "IFACE" udp dport 20000-20999 redirect to :443\n'
             "\t}\n"
             "}\n")

    @classmethod
    def setUpClass(cls):
        cls.uplink = Uplink("vornwan0", "10.77.0")
        cls.addClassCleanup(cls.uplink.close)
        cls.uplink.make_default()
        cls.machine = new_machine()
        cls.addClassCleanup(cls.machine.close)
        cls.secrets = fixtures.launcher_secrets(COVER)
        env = dict(fixtures.launcher_environment(COVER, cls.secrets), HOP_PORTS=cls.HOP_PORTS)
        cls.ip = WORLD["metadata"].public_ip
        cls.run_ = deploy(cls.machine, "--out-dir", "/home/ubuntu", env=env)
        cls.creds = dict(env, REALITY_DEST=COVER + ":443", REALITY_PUBLIC_KEY=cls.secrets["reality_public_key"],
                         CERT_PIN=cls.secrets["cert_pin"])
        cls.rules = cls.ruleset()

    @classmethod
    def ruleset(cls):
        result = cls.machine.run(["nft", "list", "table", "inet", "vorn_hop"])
        return result.stdout if result.returncode == 0 else result.stderr

    def test_the_range_on_the_primary_interface_goes_to_443(self):
        self.assertEqual(self.rules, self.RULES.replace("IFACE", "vornwan0"))
        self.assertIn("UDP 20000-20999 -> 443 at every boot (vorn-hop-ports.service)", self.run_.out)
        self.assertIn("service vorn-hop-ports: active", self.run_.out)
        self.assertIn("  Port hopping      UDP  20000-20999 -> 443\n", self.run_.out)
        self.assertIn("       TCP 22, TCP 80, TCP 443, UDP 443, TCP 8443, UDP 20000-20999\n", self.run_.out)

    def test_datagrams_to_the_range_reach_443_and_no_others(self):
        for port, arrives in ((20000, True), (20500, True), (20999, True), (21000, False), (19999, False)):
            with self.subTest(port=port):
                self.assertEqual(self.uplink.arrives_at(port, 443), arrives)

    def test_rules_are_loaded_before_hysteria_starts(self):
        starts = self.machine.read("/run/fake-systemd/starts/all").split()
        self.assertLess(starts.index("vorn-hop-ports.service"), starts.index("hysteria-server.service"))
        unit = self.machine.read("/etc/systemd/system/vorn-hop-ports.service")
        self.assertIn("\nBefore=hysteria-server.service\n", unit)
        self.assertIn("\n[Install]\nWantedBy=multi-user.target\n", unit)
        self.assertTrue(self.machine.exists("/run/fake-systemd/enabled/vorn-hop-ports.service"))
        if not shutil.which("systemd-analyze"):
            self.skipTest("systemd-analyze is not installed; unit not verified")
        result = self.machine.run(["systemd-analyze", "verify", "/etc/systemd/system/vorn-hop-ports.service"])
        problems = [line for line in (result.stdout + result.stderr).splitlines() if "vorn-hop" in line]
        self.assertEqual((result.returncode, problems), (0, []), result.stderr)

    def test_each_boot_loads_the_rules_again_on_that_boots_interface(self):
        other = Uplink("vornwan1", "10.78.0")
        self.addCleanup(self.machine.run, ["systemctl", "restart", "vorn-hop-ports"])
        self.addCleanup(self.uplink.make_default)
        self.addCleanup(other.close)
        other.make_default()
        # A reboot: no rules, no services; the enabled unit starts again, twice
        # if it must, and leaves one copy of the rules.
        self.machine.run(["nft", "flush", "ruleset"], check=True)
        self.assertNotEqual(self.ruleset(), self.RULES.replace("IFACE", "vornwan0"))
        for _ in range(2):
            self.assertEqual(self.machine.run(["systemctl", "restart", "vorn-hop-ports"]).returncode, 0)
        self.assertEqual(self.ruleset(), self.RULES.replace("IFACE", "vornwan1"))
        self.assertTrue(other.arrives_at(20123, 443))


def embedded_script(user_data):
    """The provisioning script that user data writes to the machine."""
    start = user_data.index("<<'VORN_EMBEDDED_SCRIPT_EOF'\n") + len("<<'VORN_EMBEDDED_SCRIPT_EOF'\n")
    return user_data[start:user_data.index("\nVORN_EMBEDDED_SCRIPT_EOF\n", start) + 1]


def creds_on(machine):
    """The credentials a machine was provisioned with, read back from its
    server configurations, with the values derived from them."""
    xray = json.loads(machine.read("/usr/local/etc/xray/config.json"))
    inbound = xray["inbounds"][0]
    reality = inbound["streamSettings"]["realitySettings"]
    hysteria = yaml.safe_load(machine.read("/etc/hysteria/config.yaml"))
    creds = {
        "SNI_DOMAIN": reality["serverNames"][0],
        "REALITY_DEST": reality["dest"],
        "UUID_PHONE": inbound["settings"]["clients"][0]["id"],
        "UUID_LAPTOP": inbound["settings"]["clients"][1]["id"],
        "SHORTID_PHONE": reality["shortIds"][0],
        "SHORTID_LAPTOP": reality["shortIds"][1],
        "REALITY_PRIVATE_KEY": reality["privateKey"],
        "HY2_PASSWORD": hysteria["auth"]["password"],
        "HY2_OBFS_PASSWORD": hysteria["obfs"]["salamander"]["password"],
    }
    creds["REALITY_PUBLIC_KEY"] = fixtures.reality_public_key(creds["REALITY_PRIVATE_KEY"])
    creds["CERT_PIN"] = fixtures.pin_of(machine.read("/etc/hysteria/cert.pem"))
    for extra in xray["inbounds"][1:]:
        stream = extra["streamSettings"]
        if extra["tag"] == "vmess-ws":
            creds["CDN_VMESS_UUID"] = extra["settings"]["clients"][0]["id"]
            creds["CDN_WS_PATH"] = stream["wsSettings"]["path"]
        elif extra["tag"] == "vless-xhttp":
            creds["XHTTP_PORT"] = str(extra["port"])
            creds["XHTTP_PATH"] = stream["xhttpSettings"]["path"]
    if machine.exists("/etc/vorn/hop-ports"):
        creds["HOP_PORTS"] = machine.read("/etc/vorn/hop-ports").strip()
    return creds


class RotationOfAProvisionedMachine(MachineChecks, unittest.TestCase):
    """A machine the launcher provisioned (socket-activated SSH, as on Ubuntu
    24.04) is provisioned again by hand with --rotate, a new cover domain, an
    explicit address and an older Xray release (the first x25519 output
    format, a digest file labelled "SHA256="), and an XHTTP inbound that
    must take the new client IDs."""

    ip = "198.51.100.7"

    @classmethod
    def setUpClass(cls):
        cls.machine = new_machine(ssh="socket")
        cls.addClassCleanup(cls.machine.close)
        cls.first = fixtures.launcher_secrets(COVER)
        first = deploy(cls.machine, "--out-dir", "/home/ubuntu", env=fixtures.launcher_environment(COVER, cls.first))
        assert first.status == 0, first
        cls.run_ = deploy(cls.machine, "--rotate", "--sni", "cover.test", "--ip", cls.ip, "--xray-version", "25.8.3",
                          env={"SUDO_USER": "ubuntu", "REALITY_DEST": "origin.cover.test:8443",
                               "XHTTP_PORT": "2083", "XHTTP_PATH": "/Qm3xT8vLp2Zr6Wc9Nk4Hd1"})
        cls.creds = creds_on(cls.machine)

    def test_every_credential_is_new_and_well_formed(self):
        c = self.creds
        old = fixtures.launcher_environment(COVER, self.first)
        for name in ("UUID_PHONE", "UUID_LAPTOP", "SHORTID_PHONE", "SHORTID_LAPTOP", "REALITY_PRIVATE_KEY",
                     "HY2_PASSWORD", "HY2_OBFS_PASSWORD"):
            self.assertNotEqual(c[name], old[name], name)
        for name in ("UUID_PHONE", "UUID_LAPTOP"):
            self.assertRegex(c[name], r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
        for name in ("SHORTID_PHONE", "SHORTID_LAPTOP"):
            self.assertRegex(c[name], r"^[0-9a-f]{16}$")
        for name in ("HY2_PASSWORD", "HY2_OBFS_PASSWORD"):
            self.assertRegex(c[name], r"^[A-Za-z0-9]{4,24}$")
        self.assertRegex(c["REALITY_PRIVATE_KEY"], r"^[A-Za-z0-9_-]{43}$")
        self.assertIn(f"REALITY public key: {c['REALITY_PUBLIC_KEY']}", self.run_.out)
        self.assertIn("  3. --rotate was used: every credential is new.", self.run_.out)

    def test_sni_option_sets_the_reality_destination_over_the_environment(self):
        self.assertEqual((self.creds["SNI_DOMAIN"], self.creds["REALITY_DEST"]), ("cover.test", "cover.test:443"))

    def test_new_certificate_names_the_cover_domain(self):
        cert = x509.load_pem_x509_certificate(self.machine.read("/etc/hysteria/cert.pem").encode())
        names = cert.extensions.get_extension_for_class(x509.SubjectAlternativeName).value
        self.assertEqual(names.get_values_for_type(x509.DNSName), ["cover.test", "cover.test"])
        self.assertEqual(cert.subject.rfc4514_string(), "CN=cover.test")
        self.assertIsInstance(cert.public_key(), ec.EllipticCurvePublicKey)
        self.assertEqual(cert.public_key().curve.name, "secp256r1")
        self.assertEqual((cert.not_valid_after - cert.not_valid_before).days, 3650)
        self.assertIn("generated a self-signed certificate for cover.test", self.run_.out)
        self.assertIn(f"Certificate pinSHA256: {self.creds['CERT_PIN']}", self.run_.out)

    def test_second_run_keeps_accounts_and_replaces_files(self):
        self.assertIn("user 'xray' already exists", self.run_.out)
        self.assertIn("user 'hysteria' already exists", self.run_.out)
        self.assertIn("Xray  OK  ", self.run_.out)
        self.assertIn("xray     -> Xray 25.8.3 ", self.run_.out)

    def test_socket_activated_ssh_gets_the_socket_drop_in(self):
        drop_in = self.machine.read("/etc/systemd/system/ssh.socket.d/10-extra-port.conf")
        self.assertTrue(drop_in.startswith("[Socket]\n"), drop_in)
        self.assertFalse(self.machine.exists("/etc/ssh/sshd_config.d/10-extra-port.conf"))
        self.assertIn("ssh.socket drop-in written (socket-activated sshd)", self.run_.out)
        self.assertIn("listening: TCP 8443 (SSH fallback)", self.run_.out)
        self.assertLessEqual({"22", "8443"}, ssh_ports_after_boot(self.machine, "ssh.socket"))


class SkippedChecksumsWithoutSSHFallback(MachineChecks, unittest.TestCase):
    """--skip-checksum against releases that publish no digests, --no-ssh-alt,
    the default cover domain (unreachable from the sandbox), a REALITY
    destination from the environment, no certificate supplied."""

    @classmethod
    def setUpClass(cls):
        cls.machine = new_machine()
        cls.addClassCleanup(cls.machine.close)
        env = fixtures.launcher_environment(COVER, fixtures.launcher_secrets(COVER))
        for name in ("SNI_DOMAIN", "HY2_CERT_PEM", "HY2_KEY_PEM"):
            del env[name]
        env["REALITY_DEST"] = "origin.cover.test:443"
        cls.run_ = deploy(cls.machine, "--skip-checksum", "--no-ssh-alt", "--out-dir", "/home/ubuntu",
                          "--xray-version", "26.1.0", "--hysteria-version", "2.12.4", env=env)
        cls.ip = WORLD["metadata"].public_ip
        cls.creds = creds_on(cls.machine)
        cls.env = env

    def test_missing_digests_only_warn_when_skipped(self):
        for warning in ("[!] Xray .dgst unavailable", "[!] Hysteria hashes.txt unavailable",
                        "[!] Checksum verification skipped by request."):
            self.assertIn(warning, self.run_.err)
        self.assertNotIn("Verifying checksums", self.run_.out)

    def test_environment_supplies_credentials_and_destination(self):
        for name in ("UUID_PHONE", "SHORTID_LAPTOP", "REALITY_PRIVATE_KEY", "HY2_PASSWORD", "REALITY_DEST"):
            self.assertEqual(self.creds[name], self.env[name])
        self.assertEqual(self.creds["SNI_DOMAIN"], "www.microsoft.com")

    def test_unreachable_cover_site_only_warns(self):
        self.assertIn("[!] cover site www.microsoft.com is NOT reachable", self.run_.err)
        self.assertIn("\nvorn-cover: unreachable www.microsoft.com\n", self.run_.out)
        self.assertEqual(self.run_.status, 0, self.run_)

    def test_certificate_names_the_domain_with_and_without_www(self):
        cert = x509.load_pem_x509_certificate(self.machine.read("/etc/hysteria/cert.pem").encode())
        names = cert.extensions.get_extension_for_class(x509.SubjectAlternativeName).value
        self.assertEqual(names.get_values_for_type(x509.DNSName), ["www.microsoft.com", "microsoft.com"])

    def test_no_ssh_listener_is_added_checked_or_restarted(self):
        self.assertFalse(self.machine.exists("/etc/ssh/sshd_config.d/10-extra-port.conf"))
        self.assertFalse(self.machine.exists("/etc/systemd/system/ssh.socket.d"))
        self.assertNotIn("8443", self.run_.out + self.run_.err)
        starts = self.machine.read("/run/fake-systemd/starts/all").split()
        self.assertFalse([u for u in starts if u.startswith("ssh")], starts)
        self.assertIn("Skipping the SSH fallback listener (--no-ssh-alt)", self.run_.out)
        sheet = self.machine.read("/home/ubuntu/proxy-credentials.txt")
        self.assertNotIn("8443", sheet)


class ExpiryTimer(unittest.TestCase):
    """EXPIRES_AT arms a persistent timer at that absolute UTC time before
    anything that can fail, so an install that breaks still ends on time."""

    @classmethod
    def setUpClass(cls):
        cls.machine = new_machine()
        cls.addClassCleanup(cls.machine.close)
        env = fixtures.launcher_environment(COVER, fixtures.launcher_secrets(COVER))
        cls.run_ = deploy(cls.machine, "--xray-version", "9.9.9", env=dict(env, EXPIRES_AT="2031-02-03T04:05:06Z"))

    def test_timer_is_armed_even_though_the_install_failed(self):
        self.assertEqual(self.run_.status, 1, self.run_)
        self.assertIn("[x] Xray download failed", self.run_.err)
        self.assertIn("Powers itself off at 2031-02-03 04:05:06 UTC", self.run_.out)
        self.assertTrue(self.machine.exists("/run/fake-systemd/enabled/vorn-expiry.timer"))
        self.assertTrue(self.machine.exists("/run/fake-systemd/armed/vorn-expiry.timer"))
        self.assertNotIn("vorn-expiry.service", self.machine.read("/run/fake-systemd/starts/all").split())

    def test_units_power_off_once_at_the_absolute_time_across_reboots(self):
        timer = self.machine.read("/etc/systemd/system/vorn-expiry.timer")
        self.assertIn("\n[Timer]\nOnCalendar=2031-02-03 04:05:06 UTC\nPersistent=true\n", timer)
        self.assertIn("\n[Install]\nWantedBy=timers.target\n", timer)
        service = self.machine.read("/etc/systemd/system/vorn-expiry.service")
        self.assertIn("\nType=oneshot\nExecStart=/usr/bin/systemctl --no-block poweroff\n", service)
        if not shutil.which("systemd-analyze"):
            self.skipTest("systemd-analyze is not installed; units not verified")
        result = self.machine.run(["env", "TZ=UTC", "systemd-analyze", "calendar", "2031-02-03 04:05:06 UTC"])
        self.assertIn("Normalized form: 2031-02-03 04:05:06 UTC", result.stdout, result.stderr)
        self.assertIn("Next elapse: Mon 2031-02-03 04:05:06 UTC", result.stdout)
        units = ["/etc/systemd/system/vorn-expiry.timer", "/etc/systemd/system/vorn-expiry.service"]
        result = self.machine.run(["systemd-analyze", "verify", *units])
        problems = [line for line in (result.stdout + result.stderr).splitlines() if "vorn-expiry" in line]
        self.assertEqual((result.returncode, problems), (0, []), result.stderr)


class TrafficCap(unittest.TestCase):
    """MAX_TRAFFIC_BYTES installs a meter that a timer runs every minute. It
    reads the transmit counter of the interface the default route uses, so
    the test gives this network namespace such an interface, under a name
    no server has, and sets the counter's value in the machine's /sys."""

    IFACE = "vornwan7"
    CAP = 1_000_000_000
    BOOTS = ["2f0c8e1a-5b7d-4c39-9e61-0a4b3c2d1e0f", "7d1e9a40-3c2b-4f85-8a16-5e0d4c3b2a19",
             "c4b3a291-8e7f-4d60-b5a4-93827160f5e4", "e9d8c7b6-a5f4-4e3d-8c2b-1a0f9e8d7c6b"]

    @classmethod
    def setUpClass(cls):
        uplink = Uplink(cls.IFACE, "10.80.0")
        cls.addClassCleanup(uplink.close)
        uplink.make_default()
        cls.machine = new_machine()
        cls.addClassCleanup(cls.machine.close)
        env = fixtures.launcher_environment(COVER, fixtures.launcher_secrets(COVER))
        env.update(MAX_TRAFFIC_BYTES=str(cls.CAP), MAX_TRAFFIC_LABEL="1GB")
        # The install fails at the download, after the meter is armed.
        cls.run_ = deploy(cls.machine, "--xray-version", "9.9.9", env=env)

    def reading(self, counter, boot=BOOTS[0]):
        """One run of the meter as the timer starts it, the counter at
        `counter` in the boot with that ID: what it wrote to the console and
        the state it left."""
        log = "/run/fake-systemd/log/vorn-traffic.service"
        before = self.machine.read(log) if self.machine.exists(log) else ""
        self.machine.write(f"/sys/class/net/{self.IFACE}/statistics/tx_bytes", f"{counter}\n")
        self.machine.write("/run/test-boot-id", boot + "\n")
        result = self.machine.run(["sh", "-c", "mount --bind /run/test-boot-id /proc/sys/kernel/random/boot_id && "
                                   "systemctl start vorn-traffic.service"])
        self.assertEqual(result.returncode, 0, (result.stderr, self.machine.read(log)))
        return self.machine.read(log)[len(before):], self.machine.read("/var/lib/vorn-traffic").split()

    def power_offs(self):
        path = "/run/fake-systemd/poweroff"
        return self.machine.read(path).splitlines() if self.machine.exists(path) else []

    def test_armed_before_the_install_failed_with_units_that_verify(self):
        self.assertEqual(self.run_.status, 1, self.run_)
        self.assertIn("Powers itself off once it has sent 1GB in a month", self.run_.out)
        self.assertTrue(self.machine.exists("/run/fake-systemd/armed/vorn-traffic.timer"))
        timer = self.machine.read("/etc/systemd/system/vorn-traffic.timer")
        self.assertIn("\n[Timer]\nOnBootSec=1min\nOnUnitActiveSec=1min\n", timer)
        service = self.machine.read("/etc/systemd/system/vorn-traffic.service")
        self.assertIn("\nType=oneshot\nEnvironment=MAX_TRAFFIC_BYTES=1000000000 MAX_TRAFFIC_LABEL=1GB\n"
                      "ExecStart=/usr/local/sbin/vorn-traffic\nStandardOutput=journal+console\n", service)
        if shutil.which("shellcheck"):
            result = subprocess.run(["shellcheck", self.machine.path("/usr/local/sbin/vorn-traffic")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout)
        if not shutil.which("systemd-analyze"):
            self.skipTest("systemd-analyze is not installed; units not verified")
        units = ["/etc/systemd/system/vorn-traffic.timer", "/etc/systemd/system/vorn-traffic.service"]
        result = self.machine.run(["systemd-analyze", "verify", *units])
        problems = [line for line in (result.stdout + result.stderr).splitlines() if "vorn-traffic" in line]
        self.assertEqual((result.returncode, problems), (0, []), result.stderr)

    def test_counts_across_a_reboot_warns_once_and_powers_off_at_the_cap(self):
        self.machine.run(["rm", "-f", "/var/lib/vorn-traffic"], check=True)
        month = self.machine.run(["date", "-u", "+%Y-%m"], check=True).stdout.strip()
        first, second, third, fourth = self.BOOTS
        steps = [
            # boot, counter, console, month's total
            (first, 100_000_000, "", 100_000_000),
            (first, 300_000_000, "", 300_000_000),
            (first, 500_000_000, "", 500_000_000),
            (second, 50_000_000, "", 550_000_000),  # rebooted: the counter began again at 0
            (second, 200_000_000, "", 700_000_000),
            # Rebooted again, and the first reading is above the last one.
            (third, 250_000_000, "vorn-traffic: 90% of 1GB used\n", 950_000_000),
            (third, 260_000_000, "", 960_000_000),  # said once only
        ]
        for boot, counter, console, total in steps:
            with self.subTest(boot=boot, counter=counter):
                out, state = self.reading(counter, boot)
                self.assertEqual(out, console)
                self.assertEqual(state, [month, str(total), str(counter), str(int(total >= 900_000_000)), boot])
        self.assertEqual(self.power_offs(), [])
        out, state = self.reading(300_000_000, third)
        self.assertEqual(out, "vorn-traffic: cap 1GB reached, stopping\n")
        self.assertEqual(state[1], str(self.CAP))
        self.assertEqual(self.power_offs(), ["--no-block poweroff"])
        # Started again in the same month, it powers off at its first reading.
        out, _ = self.reading(1_000, fourth)
        self.assertEqual(out, "vorn-traffic: cap 1GB reached, stopping\n")
        self.assertEqual(len(self.power_offs()), 2)

    def test_a_new_month_starts_from_zero(self):
        # A reading of an older meter, which stored no boot ID: it was of
        # this boot.
        self.machine.write("/var/lib/vorn-traffic", "2000-01 999999999 300000000 1\n")
        offs = len(self.power_offs())
        out, state = self.reading(300_000_500)
        self.assertEqual((out, state[1:]), ("", ["500", "300000500", "0", self.BOOTS[0]]))
        # The warning is due again in the new month.
        out, state = self.reading(1_200_000_500)
        self.assertEqual(out, "vorn-traffic: 90% of 1GB used\n")
        self.assertEqual(len(self.power_offs()), offs)


class FailedHealthCheck(unittest.TestCase):
    """A Hysteria build that dies at once: the run finishes, prints the
    summary and ends with status 1."""

    @classmethod
    def setUpClass(cls):
        cls.machine = new_machine()
        cls.addClassCleanup(cls.machine.close)
        env = fixtures.launcher_environment(COVER, fixtures.launcher_secrets(COVER))
        cls.run_ = deploy(cls.machine, "--hysteria-version", "2.12.5", env=env)

    def test_status_1_after_the_summary(self):
        self.assertEqual(self.run_.status, 1, self.run_)
        self.assertIn("  STILL TO DO BY HAND\n", self.run_.out)
        self.assertTrue(self.run_.err.rstrip().endswith("[!] One or more health checks failed — review the output above."),
                        self.run_.err)

    def test_failures_are_named_with_the_journal(self):
        self.assertIn("[!] service hysteria-server: NOT active", self.run_.err)
        self.assertIn("Illegal instruction", self.run_.out)
        self.assertIn("[!] NOT listening: UDP 443 (Hysteria2)", self.run_.err)
        self.assertIn("service xray: active", self.run_.out)

    def test_report_ends_failed_at_the_health_checks_after_every_step(self):
        self.assertEqual(markers(self.run_.out),
                         every_step_then("failed at step 8/9 checking health: one or more health checks failed"))

    def test_client_files_are_still_written(self):
        # No SUDO_USER and no output directory: root's home and root's files.
        for name in ("proxy-credentials.txt", "sing-box-client.json"):
            st = os.stat(self.machine.path(f"/root/{name}"))
            self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (0, 0o600), name)


class FatalConditions(unittest.TestCase):
    """Runs that must stop with a message and status 1, none of them leaving
    a configuration file or the working directory behind."""

    def setUp(self):
        self.env = fixtures.launcher_environment(COVER, fixtures.launcher_secrets(COVER))
        self.machine = new_machine()
        self.addCleanup(self.machine.close)

    def assertStops(self, run, message):
        self.assertEqual(run.status, 1, run)
        self.assertIn(message, run.err)
        for path in ("/usr/local/etc/xray/config.json", "/etc/hysteria", "/etc/systemd/system/xray.service",
                     "/etc/nginx/sites-available/redirect.conf", "/root/proxy-credentials.txt"):
            self.assertFalse(self.machine.exists(path), path)
        self.assertEqual(os.listdir(self.machine.path("/tmp")), [])
        self.assertRegex(markers(run.out)[-1], rf"^failed at step \d/9 [\w -]+: {re.escape(message[4:])}")

    def test_failure_report_names_the_step_and_repeats_the_output(self):
        cases = [
            # A command that fails under `set -e`, not a message of the script's own.
            (["--out-dir", "/proc/vorn"], 1, "failed at step 1/9 checking the system: "
             'command failed (status 1): mkdir -p "$OUT_DIR"', re.escape("mkdir: cannot create directory")),
            (["--xray-version", "9.9.9"], 1, "failed at step 4/9 downloading Xray-core and Hysteria: "
             "Xray download failed", re.escape("curl: (22) The requested URL returned error: 404")),
            # The same inside a function: the sandbox's apt has no package
            # sources, so ufw cannot be installed. apt knows its name when an
            # installed package suggests it (openssh-server does).
            (["--ufw"], 100, "failed at step 7/9 starting services: "
             "command failed (status 100): apt-get install -y -qq ufw > /dev/null",
             r"E: (Unable to locate package ufw|Package 'ufw' has no installation candidate)"),
        ]
        for args, status, marker, output in cases:
            with self.subTest(args=args):
                run = deploy(self.machine, *args, env=self.env)
                self.assertEqual(run.status, status, run)
                report = run.out.split("\nvorn-provision: failed")[1].splitlines()
                self.assertEqual("failed" + report[0], marker)
                self.assertTrue(1 < len(report) <= 11, report)
                self.assertRegex("\n".join(report[1:]), output)
                self.assertEqual(os.listdir(self.machine.path("/tmp")), [])

    def test_missing_credential_is_named(self):
        for name, value in (("HY2_PASSWORD", None), ("UUID_PHONE", "")):
            with self.subTest(name=name):
                env = {k: v for k, v in self.env.items() if k != name}
                if value is not None:
                    env[name] = value
                self.assertStops(deploy(self.machine, env=env), f"[x] {name} is not set")

    def test_cover_domain_that_is_not_a_host_name(self):
        rule = ("a DNS host name (letters, digits and hyphens, dots between labels, "
                "at most 64 characters)")
        cases = [
            (["--sni", 'a"b.com'], {}, f"[x] SNI domain must be {rule}, got "),
            (["--sni", "a" * 61 + ".com"], {}, f"[x] SNI domain must be {rule}, got "),
            ([], {"SNI_DOMAIN": "a.com\nacl: evil"}, f"[x] SNI domain must be {rule}, got $'a.com\\nacl: evil'"),
            ([], {"REALITY_DEST": 'a.com:443", "x": "'}, f"[x] REALITY_DEST must be {rule} and a port, got "),
            ([], {"REALITY_DEST": "a.com"}, f"[x] REALITY_DEST must be {rule} and a port, got a.com"),
        ]
        for args, env, message in cases:
            with self.subTest(args=args, env=env):
                self.assertStops(deploy(self.machine, *args, env={**self.env, **env}), message)

    def test_expiry_that_is_not_a_utc_time(self):
        for value in ("2031-02-03T04:05:06+01:00", "2031-02-03 04:05:06", "now; reboot"):
            with self.subTest(value=value):
                self.assertStops(deploy(self.machine, env=dict(self.env, EXPIRES_AT=value)),
                                 "[x] EXPIRES_AT must be a UTC time like 2006-01-02T15:04:05Z, got ")
                self.assertFalse(self.machine.exists("/etc/systemd/system/vorn-expiry.timer"))

    def test_traffic_cap_that_is_not_a_whole_number_of_bytes(self):
        for value in ("1e9", "0", "10; reboot", "-5"):
            with self.subTest(value=value):
                env = dict(self.env, MAX_TRAFFIC_BYTES=value, MAX_TRAFFIC_LABEL="1GB")
                self.assertStops(deploy(self.machine, env=env),
                                 "[x] MAX_TRAFFIC_BYTES must be a whole number of bytes, got ")
                self.assertFalse(self.machine.exists("/etc/systemd/system/vorn-traffic.timer"))

    def test_release_that_fails_verification(self):
        release = WORLD["release"].files
        xray_zip = release[fixtures.XRAY.format("26.3.28", "Xray-linux-64.zip")]
        cases = [
            (["--xray-version", "26.3.28"],
             "[x] Xray checksum MISMATCH: expected "
             + fixtures.hashlib.sha256(xray_zip + b"tampered").hexdigest()
             + ", got " + fixtures.hashlib.sha256(xray_zip).hexdigest()),
            (["--xray-version", "26.3.29"],
             "[x] No SHA-256 found for Xray-linux-64.zip (use --skip-checksum to override)"),
            (["--xray-version", "26.1.0"],
             "[x] No SHA-256 found for Xray-linux-64.zip (use --skip-checksum to override)"),
            (["--hysteria-version", "2.12.3"], "[x] Hysteria checksum MISMATCH: expected "),
            (["--hysteria-version", "2.12.4"],
             "[x] No SHA-256 found for hysteria-linux-amd64 (use --skip-checksum to override)"),
            (["--xray-version", "9.9.9"], "[x] Xray download failed"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = deploy(self.machine, *args, env=self.env)
                self.assertStops(run, message)
                self.assertFalse(self.machine.exists("/usr/local/bin/xray"))

    def test_address_that_is_not_ipv4(self):
        message = "[x] Could not determine a public IPv4. Pass it explicitly: --ip 1.2.3.4"
        for value in ("2001:db8::1", "203.0.113.x", "203.0.113"):
            with self.subTest(ip=value):
                self.assertStops(deploy(self.machine, "--ip", value, env=self.env), message)
        metadata = WORLD["metadata"]
        metadata.public_ip, saved = "", metadata.public_ip
        try:
            # No public address from IMDS, and the echo services are out of reach.
            self.assertStops(deploy(self.machine, env=self.env), message)
        finally:
            metadata.public_ip = saved

    def test_usage(self):
        run = deploy(self.machine, "--bogus", env=self.env)
        self.assertEqual((run.status, run.err), (1, "Unknown option: --bogus (try --help)\n"))
        run = deploy(self.machine, "--ip", env=self.env)
        self.assertEqual(run.status, 1, run)
        run = deploy(self.machine, "--rotate", "--help")
        self.assertEqual(run.status, 0, run)
        header = CONFIG["script"].split("\nset -euo pipefail\n")[0].splitlines()[1:]
        self.assertEqual(run.out.splitlines(), [line[2:] if line != "#" else "" for line in header])
        for option, text in (("--rotate", "Generate new UUIDs, REALITY keypair, and passwords"),
                             ("--ip ADDR", "Public IP to write into client configs (default: autodetect)"),
                             ("--sni DOMAIN", "REALITY/masquerade domain (www.microsoft.com)"),
                             ("--xray-version VER", 'Xray-core tag without "v" (default: 26.3.27)'),
                             ("--hysteria-version VER", 'Hysteria tag without "v" (default: 2.12.2)'),
                             ("--no-ssh-alt", "Do not add the port 8443 SSH listener"),
                             ("--ufw", "Configure ufw to allow 22, 80, 443/tcp, 443/udp, 8443"),
                             ("--skip-checksum", "Skip release checksum verification (not recommended)"),
                             ("--out-dir DIR", "Where to write client artifacts (default: invoking user's home)"),
                             ("-h, --help", "Show this help")):
            self.assertRegex(run.out, rf"\n  {re.escape(option)} +{re.escape(text)}\n")

    def test_hop_ports_that_are_no_usable_range(self):
        for value in ("80-1000", "20000-20098", "65500-65600", "40000-20000", "20000:40000",
                      "20000-40000; reboot"):
            with self.subTest(value=value):
                self.assertStops(deploy(self.machine, env=dict(self.env, HOP_PORTS=value)),
                                 "[x] HOP_PORTS must be LOW-HIGH within 1024-65535 holding at least 100 "
                                 "ports, got ")

    def test_cdn_values_that_could_break_out_of_nginx_or_xray(self):
        good = {"CDN_VMESS_UUID": "5b0e7c3a-2d4f-4e6a-8b1c-9d0e1f2a3b4c", "CDN_WS_PATH": "/q7Wm2Kp9Xz4Rt6Yb1Nc8Vd",
                "CDN_ORIGIN_TOKEN": "Hs3Lq8Zt1Vw6Ne4Pk9Rb2Yc7Mx5Jd0Fg", "CDN_SUB_PATH": "Ta6Rk1Wq8Zm3Xp5Vn0Lc9B",
                "CDN_SUBSCRIPTION": "#profile-title: base64:dm9ybiAx\nvless://VORN_PUBLIC_IP\n",
                "CDN_SING_BOX_PROFILE": "{}"}
        cases = [
            ("CDN_VMESS_UUID", '5b0e7c3a-2d4f-4e6a-8b1c-9d0e1f2a3b4c", "x": "', "CDN_VMESS_UUID must be a UUID"),
            ("CDN_WS_PATH", "/q7Wm2Kp9Xz4Rt6Yb1Nc8Vd { return 200; }",
             "CDN_WS_PATH must be / and 16 to 64 letters and digits"),
            ("CDN_ORIGIN_TOKEN", 'Hs3Lq8Zt1Vw6Ne4Pk9Rb2Yc7Mx5Jd0Fg" || "',
             "CDN_ORIGIN_TOKEN must be 32 to 64 letters and digits"),
            ("CDN_ORIGIN_TOKEN", "short", "CDN_ORIGIN_TOKEN must be 32 to 64 letters and digits"),
            ("CDN_SUB_PATH", "../etc", "CDN_SUB_PATH must be 16 to 64 letters and digits"),
            ("CDN_SUBSCRIPTION", '#profile-title: base64:x";\n', "CDN_SUBSCRIPTION must begin with its #profile-title line"),
            ("CDN_SING_BOX_PROFILE", "", "CDN_SING_BOX_PROFILE must be a JSON object"),
        ]
        for name, value, message in cases:
            with self.subTest(name=name, value=value):
                self.assertStops(deploy(self.machine, env=dict(self.env, **dict(good, **{name: value}))),
                                 f"[x] {message}")
                self.assertFalse(self.machine.exists("/etc/nginx/sites-available/vorn-cdn.conf"))

    def test_xhttp_values_that_could_break_out_of_nginx_or_xray(self):
        good = {"XHTTP_PORT": "2083", "XHTTP_PATH": "/Qm3xT8vLp2Zr6Wc9Nk4Hd1"}
        port = "XHTTP_PORT must be a TCP port within 1024-65535, got "
        cases = [("XHTTP_PORT", "443", port), ("XHTTP_PORT", "65536", port), ("XHTTP_PORT", "02083", port),
                 ("XHTTP_PORT", '2083, "x": 1', port), ("XHTTP_PORT", "8443", "XHTTP_PORT 8443 is taken"),
                 ("XHTTP_PORT", "8080", "XHTTP_PORT 8080 is taken"),
                 ("XHTTP_PATH", "/Qm3xT8vLp2Zr6Wc9Nk4Hd1/ { return 200; }",
                  "XHTTP_PATH must be / and 16 to 64 letters and digits"),
                 ("XHTTP_PATH", "Qm3xT8vLp2Zr6Wc9Nk4Hd1", "XHTTP_PATH must be / and 16 to 64 letters and digits")]
        for name, value, message in cases:
            with self.subTest(name=name, value=value):
                self.assertStops(deploy(self.machine, env=dict(self.env, **dict(good, **{name: value}))),
                                 f"[x] {message}")

    def test_only_root_may_run_it(self):
        self.machine.write("/tmp/deploy-proxy.sh", CONFIG["script"], 0o755)
        run = Run(self.machine.run(["setpriv", "--reuid=ubuntu", "--regid=ubuntu", "--init-groups",
                                    "bash", "/tmp/deploy-proxy.sh"]))
        os.unlink(self.machine.path("/tmp/deploy-proxy.sh"))
        self.assertStops(run, "[x] Run this as root:  sudo bash /tmp/deploy-proxy.sh")


class DryRunLaunch:
    """A machine that ran, as cloud-init runs it at first boot, the user data
    that `vorn up --dry-run` with `flags` would send."""

    ip = "203.0.113.10"  # the dry run's placeholder address
    flags = []

    @classmethod
    def setUpClass(cls):
        vorn = CONFIG["vorn"]
        if not (vorn and os.access(vorn, os.X_OK)):
            raise unittest.SkipTest(f"vorn is not built ({vorn or 'no path given'}); user data not tested")
        local = tempfile.mkdtemp(dir=WORLD["dir"])
        dump = os.path.join(local, "user-data")
        result = subprocess.run([vorn, "up", "--dry-run", "--json", "--sni", COVER, "--dump-user-data", dump,
                                 "--out-dir", local, *cls.flags], capture_output=True, text=True,
                                env=dict(os.environ, HOME=local, VORN_NO_AUTO_GUI="1"))
        if result.returncode != 0 or not os.path.exists(dump):
            raise unittest.SkipTest("vorn up --dry-run does not dump the user data yet: "
                                    + (result.stderr.strip() or result.stdout.strip())[-300:])
        cls.home = local
        cls.record = json.loads(result.stdout)["record"]
        cls.local_sheet = cls.local_file(local, "proxy-credentials-*.txt")
        cls.local_client = cls.local_file(local, "sing-box-*.json")
        with open(dump) as f:
            cls.user_data = f.read()
        cls.machine, cls.run_ = cls.boot(cls.user_data)
        cls.creds = creds_on(cls.machine)

    @classmethod
    def boot(cls, user_data):
        """A new machine that ran the user data at its first boot, and the run."""
        machine = new_machine()
        cls.addClassCleanup(machine.close)
        machine.write("/var/lib/cloud/instance/scripts/part-001", user_data, 0o700)
        WORLD["metadata"].public_ip = cls.ip
        # The user data logs through `tee` in a process substitution, which
        # may still be writing when the script ends; the sandbox would kill
        # it with the script, so wait for it as a booting machine would.
        return machine, deploy(machine, command=[
            "sh", "-c", "/var/lib/cloud/instance/scripts/part-001; status=$?; "
            "while pgrep -x tee >/dev/null; do sleep 0.05; done; exit $status"])

    @staticmethod
    def local_file(directory, pattern):
        (path,) = glob.glob(os.path.join(directory, pattern))
        with open(path) as f:
            return f.read()


class LauncherUserData(DryRunLaunch, MachineChecks, unittest.TestCase):
    """The user data that `vorn up --dry-run` would send, run as cloud-init
    runs it at first boot: what the machine hands its user must equal what
    vorn rendered locally for the same address."""

    hop_lines = 0  # the sheet's lines for a hopping range

    def test_links_equal_the_local_ones(self):
        onbox = self.machine.read("/home/ubuntu/proxy-credentials.txt")
        self.assertEqual(sheet_links(onbox), sheet_links(self.local_sheet))

    def test_sheet_shares_the_local_sheets_link_and_parameter_blocks(self):
        onbox = self.machine.read("/home/ubuntu/proxy-credentials.txt").split("\n")
        local = self.local_sheet.split("\n")
        # On the box: a 4-line header, then the 17 lines after the local
        # header (and its CDN route's block, which only vorn knows), and the
        # 31 (and a hopping range's) after HOW TO CONNECT.
        start = next(i for i, line in enumerate(local) if line.startswith("1) VLESS")) - 2
        how = local.index("HOW TO CONNECT") - 1
        raw = local.index("RAW PARAMETERS (if you must enter them by hand)") - 1
        self.assertEqual(how - start, 17)
        self.assertEqual(onbox[4:4 + 17 + 31 + self.hop_lines],
                         local[start:how] + local[raw:raw + 31 + self.hop_lines])

    def test_client_configuration_equals_the_local_one(self):
        onbox = json.loads(self.machine.read("/home/ubuntu/sing-box-client.json"))
        self.assertEqual(onbox, json.loads(self.local_client))

    def test_provisioning_is_logged_and_marked_done(self):
        self.assertEqual(self.run_.status, 0, self.run_)
        log = self.machine.read("/var/log/vorn-provision.log")
        self.assertIn("[vorn] provisioning finished", log)
        self.assertIn("==> Health checks", log)
        self.assertEqual(markers(log), every_step_then("ready"))
        self.assertTrue(self.machine.exists("/var/lib/vorn-provisioned"))

    def test_the_copy_on_the_machine_is_trimmed_and_names_its_options(self):
        script = self.machine.read(SCRIPT)
        self.assertEqual(script, embedded_script(self.user_data))
        self.assertTrue(script.startswith("#!/usr/bin/env bash\nset -euo pipefail\n"), script[:200])
        run = Run(self.machine.run(["bash", SCRIPT, "--help"]))
        self.assertEqual(run.status, 0, run)
        header = CONFIG["script"].split("\nset -euo pipefail\n")[0]
        options = re.findall(r"^#   (--[a-z-]+(?: [A-Z]+)?)  ", header, re.M)
        by_hand = ["--rotate", "--ufw"]
        self.assertEqual(re.findall(r"\[(--[a-z-]+(?: [A-Z]+)?)\]", run.out),
                         [option for option in options if option not in by_hand])
        for option in by_hand:
            run = Run(self.machine.run(["bash", SCRIPT, "--out-dir", "/home/ubuntu", option]))
            self.assertEqual(run.status, 1, run)
            self.assertIn(f"[x] {option} is only in the standalone deploy-proxy.sh that comes with vorn", run.err)

    def test_sshd_serves_the_pinned_host_key_alone(self):
        key = "/etc/ssh/ssh_host_ed25519_key"
        self.assertEqual(self.owner_of(key), ("root", "root", 0o600))
        self.assertEqual(self.owner_of(key + ".pub"), ("root", "root", 0o644))
        self.assertEqual(self.machine.read(key), self.record["secrets"]["ssh_host_private_key"])
        self.assertEqual(self.machine.read(key + ".pub").split(), self.record["ssh_host_key"].split())
        self.assertEqual(self.machine.read("/etc/ssh/sshd_config.d/05-host-key.conf"), f"HostKey {key}\n")
        # The stand-in sshd, like sshd, starts only with a key it would load.
        starts = self.machine.read("/run/fake-systemd/starts/all").split()
        self.assertIn("ssh.service", starts)

    def test_a_key_that_is_not_an_openssh_key_stops_the_run(self):
        machine = new_machine()
        self.addCleanup(machine.close)
        machine.write(SCRIPT, embedded_script(self.user_data), 0o700)
        env = fixtures.launcher_environment(COVER, fixtures.launcher_secrets(COVER))
        env["SSH_HOST_KEY"] = "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----"
        run = deploy(machine, env=env, command=["bash", SCRIPT])
        self.assertEqual(run.status, 1, run)
        self.assertIn("[x] SSH_HOST_KEY is not an OpenSSH private key", run.err)

    def test_the_copy_on_the_machine_makes_no_certificate_of_its_own(self):
        machine = new_machine()
        self.addCleanup(machine.close)
        machine.write(SCRIPT, embedded_script(self.user_data), 0o700)
        env = fixtures.launcher_environment(COVER, fixtures.launcher_secrets(COVER))
        del env["HY2_CERT_PEM"]
        run = deploy(machine, env=env, command=["bash", SCRIPT])
        self.assertEqual(run.status, 1, run)
        message = ("HY2_CERT_PEM and HY2_KEY_PEM are not set; export both, or run the standalone "
                   "deploy-proxy.sh that comes with vorn")
        self.assertIn(f"[x] {message}", run.err)
        self.assertEqual(markers(run.out)[-1], f"failed at step 6/9 writing the configuration: {message}")
        self.assertFalse(machine.exists("/etc/hysteria/cert.pem"))


class HoppingLauncherUserData(LauncherUserData):
    """The same with a hopping range: the machine redirects it, and its
    hopping links and client file equal the local ones."""

    flags = ["--hop-ports", "20000-40000"]
    hop_lines = 1

    @classmethod
    def setUpClass(cls):
        uplink = Uplink("ens5", "10.79.0")
        cls.addClassCleanup(uplink.close)
        uplink.make_default()
        super().setUpClass()

    def test_the_range_reached_the_machine(self):
        self.assertEqual(self.creds.get("HOP_PORTS"), "20000-40000")
        self.assertIn("service vorn-hop-ports: active", self.run_.out)


class LauncherUserDataWithOptions(LauncherUserData):
    """The same with every option chosen: the machine's client files name
    the fingerprint too, its meter and expiry are armed, and each file it
    wrote equals what a machine wrote that ran the same user data with the
    whole standalone script in place of the trimmed one."""

    flags = ["--ttl", "2h", "--hop-ports", "20000-40000", "--fingerprint", "safari", "--max-traffic", "1TB"]
    hop_lines = 1
    # What differs between the two machines by design: the script and its
    # user data, and the logs with their times.
    UNCOMPARED = ("opt/vorn/deploy-proxy.sh", "var/lib/cloud/", "var/log/")

    @classmethod
    def setUpClass(cls):
        uplink = Uplink("ens5", "10.81.0")
        cls.addClassCleanup(uplink.close)
        uplink.make_default()
        super().setUpClass()
        cls.creds["FINGERPRINT"] = "safari"
        standalone = cls.user_data.replace(embedded_script(cls.user_data), CONFIG["script"])
        cls.whole, cls.whole_run = cls.boot(standalone)

    def test_the_meter_and_the_expiry_are_armed(self):
        self.assertIn(" traffic cap 1TB/month\n", self.local_sheet)
        service = self.machine.read("/etc/systemd/system/vorn-traffic.service")
        self.assertIn("\nEnvironment=MAX_TRAFFIC_BYTES=1000000000000 MAX_TRAFFIC_LABEL=1TB\n", service)
        for timer in ("vorn-traffic.timer", "vorn-expiry.timer"):
            self.assertTrue(self.machine.exists(f"/run/fake-systemd/armed/{timer}"), timer)
        self.assertIn("service vorn-hop-ports: active", self.run_.out)

    def files(self, machine):
        """Every file, link and directory the run left in the machine, with
        its mode, owner and content, and the units it enabled and armed."""
        found = {}
        upper = os.path.join(machine.base, "upper")
        for top, dirs, names in os.walk(upper):
            for name in dirs + names:
                path = os.path.join(top, name)
                inside = os.path.relpath(path, upper)
                if inside.startswith(self.UNCOMPARED):
                    continue
                st = os.lstat(path)
                if stat.S_ISLNK(st.st_mode):
                    content = os.readlink(path)
                elif stat.S_ISREG(st.st_mode):
                    with open(path, "rb") as f:
                        content = f.read()
                else:
                    content = None
                found[inside] = (stat.filemode(st.st_mode), st.st_uid, st.st_gid, content)
        for kind in ("enabled", "armed"):
            found[f"run/fake-systemd/{kind}"] = sorted(os.listdir(machine.path(f"/run/fake-systemd/{kind}")))
        return found

    def test_the_trimmed_script_writes_what_the_whole_one_does(self):
        self.assertEqual((self.run_.status, self.whole_run.status), (0, 0), self.whole_run)
        trimmed, whole = self.files(self.machine), self.files(self.whole)
        self.assertEqual(sorted(trimmed), sorted(whole))
        for path in sorted(whole):
            with self.subTest(path=path):
                self.assertEqual(trimmed[path], whole[path])
        self.assertIn("etc/systemd/system/vorn-expiry.timer", whole)
        self.assertIn("usr/local/sbin/vorn-hop-ports", whole)


CDN_DOMAIN = "d111111abcdef8.cloudfront.net"
ORIGIN = 8080


def origin_get(path, token=None, host="127.0.0.1"):
    """A GET to the CDN origin as CloudFront sends it (with the token, if
    given): status, headers (lower-case names) and body."""
    connection = http.client.HTTPConnection(host, ORIGIN, timeout=10)
    try:
        connection.request("GET", path, headers={"X-Origin-Token": token} if token else {})
        response = connection.getresponse()
        return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
    finally:
        connection.close()


def frame(payload):
    """A masked text frame, as a client sends it."""
    mask = os.urandom(4)
    size = bytes([0x80 | len(payload)]) if len(payload) < 126 else b"\xfe" + len(payload).to_bytes(2, "big")
    return b"\x81" + size + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def websocket_exchange(path, token, messages):
    """A WebSocket through the origin: the upgrade's status line, whether
    its accept key answered ours, and each message as it came back."""
    key = base64.b64encode(os.urandom(16)).decode()
    request = (f"GET {path} HTTP/1.1\r\nHost: origin.test\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
               + (f"X-Origin-Token: {token}\r\n" if token else "") + "\r\n")
    with socket.create_connection(("127.0.0.1", ORIGIN), timeout=10) as s:
        s.sendall(request.encode())
        f = s.makefile("rb")
        status = f.readline().decode().strip()
        headers = {}
        for line in iter(f.readline, b"\r\n"):
            name, _, value = line.decode().partition(":")
            headers[name.strip().lower()] = value.strip()
        want = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
        replies = []
        if status.startswith("HTTP/1.1 101"):
            for message in messages:
                s.sendall(frame(message))
                head = f.read(2)
                length = head[1] & 0x7F
                if length == 126:
                    length = int.from_bytes(f.read(2), "big")
                replies.append(f.read(length))
        return status, headers.get("sec-websocket-accept") == want.decode(), replies


class CdnLauncherUserData(LauncherUserDataWithOptions):
    """A launch with --cdn and every other option, booted where the metadata
    service gives the instance's tag with its distribution's domain: nginx's
    origin on 8080 serves the subscription, filled in with the address, to
    CloudFront's token alone, and passes the WebSocket path to the VMess
    inbound. What it serves is what vorn itself gives for that address and
    domain."""

    flags = LauncherUserDataWithOptions.flags + ["--cdn"]

    @classmethod
    def setUpClass(cls):
        WORLD["metadata"].tags["VornCdnDomain"] = CDN_DOMAIN
        super().setUpClass()
        cls.cdn = {k: v for k, v in cls.record["secrets"].items() if k.startswith(("cdn_", "sub_"))}
        cls.sub = f"/{cls.cdn['sub_path']}/sub"
        cls.profile = f"/{cls.cdn['sub_path']}/sing-box.json"
        cls.token = cls.cdn["cdn_origin_token"]
        # The record as vorn keeps it once the launch learned the address,
        # before and after CloudFront made the distribution.
        record = dict(cls.record, public_ip=cls.ip, instance_id="i-0123456789abcdef0")
        os.makedirs(os.path.join(cls.home, ".vorn"), mode=0o700, exist_ok=True)
        path = os.path.join(cls.home, ".vorn", record["id"] + ".json")

        def save(route):
            with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
                json.dump(dict(record, cdn=route), f, indent=2)
        # The box's own sheet and client file know the direct route alone, as
        # vorn's do while the distribution is still to be made (the dry run's
        # show a placeholder distribution).
        save({"distribution_id": "", "domain": ""})
        pending = tempfile.mkdtemp(dir=cls.home)
        cls.vorn_creds("--out-dir", pending)
        cls.local_sheet = cls.local_file(pending, "proxy-credentials-*.txt")
        cls.local_client = cls.local_file(pending, "sing-box-*.json")
        save({"distribution_id": "E2QWRUHEXAMPLE", "domain": CDN_DOMAIN})
        # Services die with the run that started them: these live until the end.
        cls.inside = staticmethod(cls.enterClassContext(cls.machine.booted(["nginx", "xray"], [ORIGIN, 10085])))

    @classmethod
    def vorn_creds(cls, *args):
        result = subprocess.run([CONFIG["vorn"], "creds", cls.record["id"], *args], capture_output=True,
                                text=True, env=dict(os.environ, HOME=cls.home, VORN_NO_AUTO_GUI="1"))
        assert result.returncode == 0, result.stderr
        return result.stdout

    def nginx_workers(self):
        return set(self.inside(["pgrep", "-f", "nginx: worker process"]).stdout.split())

    def render(self):
        """One run of the renderer, as its timer starts it; when it reloaded
        nginx, returns once the workers of the old configuration are gone
        (a reload returns before), with the line it logged."""
        reloads, workers = self.reloads(), self.nginx_workers()
        result = self.inside(["systemctl", "start", "vorn-cdn-render.service"])
        log = self.machine.read("/run/fake-systemd/log/vorn-cdn-render.service")
        self.assertEqual(result.returncode, 0, log)
        deadline = time.monotonic() + 10
        while self.reloads() > reloads and self.nginx_workers() & workers:
            self.assertLess(time.monotonic(), deadline, "the old nginx workers stay")
        return log.splitlines()[-1]

    def reloads(self):
        path = "/run/fake-systemd/reloads/nginx.service"
        return len(self.machine.read(path).splitlines()) if self.machine.exists(path) else 0

    def test_the_inbound_holds_the_routes_secrets(self):
        self.assertEqual((self.creds["CDN_VMESS_UUID"], self.creds["CDN_WS_PATH"]),
                         (self.cdn["cdn_vmess_uuid"], self.cdn["cdn_ws_path"]))
        for label in ("listening: TCP 8080 (CDN origin)", "listening: TCP 10085 (VMess, loopback)",
                      "vorn-cdn-render: subscription for 203.0.113.10 through " + CDN_DOMAIN):
            self.assertIn(label, self.run_.out + self.machine.read("/run/fake-systemd/log/vorn-cdn-render.service"))

    def test_the_body_decodes_to_the_links_creds_prints(self):
        status, headers, body = origin_get(self.sub, self.token)
        self.assertEqual(status, 200, body)
        lines = base64.b64decode(body, validate=True).decode().splitlines()
        title = "base64:" + base64.b64encode(f"vorn {self.record['id']}".encode()).decode()
        expire = int(when_utc(self.record["expires_at"]))
        userinfo = f"upload=0; download=0; total=1000000000000; expire={expire}"
        self.assertEqual([line for line in lines if line.startswith("#")],
                         [f"#profile-title: {title}", "#profile-update-interval: 1",
                          f"#subscription-userinfo: {userinfo}"])
        self.assertEqual((headers["profile-title"], headers["profile-update-interval"],
                          headers["subscription-userinfo"], headers["content-type"]),
                         (title, "1", userinfo, "text/plain"))
        printed = [line for line in self.vorn_creds().splitlines() if re.match(r"^(vless|hysteria2|vmess)://", line)]
        self.assertEqual([line for line in lines if not line.startswith("#")], list(dict.fromkeys(printed)))

    def test_the_profile_is_the_client_file_vorn_writes_with_a_tun_for_the_phone_apps(self):
        out = tempfile.mkdtemp(dir=self.home)
        self.vorn_creds("--out-dir", out)
        with open(os.path.join(out, f"sing-box-{self.record['id']}.json")) as f:
            written = json.load(f)
        # The same roads, group and DNS; the device's traffic comes in by a
        # tun, and the proxy's own connections stay out of it.
        phone = dict(written, inbounds=[{"type": "tun", "tag": "tun-in",
                                         "address": ["172.19.0.1/30", "fdfe:dcba:9876::1/126"],
                                         "auto_route": True, "strict_route": True}])
        local = {"type": "local", "tag": "dns-local"}
        if local not in written["dns"]["servers"]:
            phone["dns"] = dict(written["dns"], servers=written["dns"]["servers"] + [local])
        phone["route"] = dict(written["route"], auto_detect_interface=True, default_domain_resolver="dns-local")
        for host in ("127.0.0.1", "::1"):
            status, headers, body = origin_get(self.profile, self.token, host)
            self.assertEqual((status, headers["content-type"]), (200, "application/json"), host)
            self.assertEqual(json.loads(body), phone)
        singbox_schema.check_config(self, json.loads(body))

    def test_without_the_token_or_off_the_paths_the_answer_is_nginxs_404(self):
        status, _, ordinary = origin_get("/", self.token)
        self.assertEqual(status, 404)
        ws = self.cdn["cdn_ws_path"]
        for path, token in ((self.sub, None), (self.sub, self.token[:-1] + chr(ord(self.token[-1]) ^ 1)), (self.profile, None),
                            (ws, None), (self.sub + "/", self.token), (self.sub + "x", self.token),
                            ("/" + self.cdn["sub_path"], self.token), ("/" + self.cdn["sub_path"] + "/", self.token),
                            (ws + "/", self.token), ("/sub", self.token), ("/etc/passwd", self.token)):
            with self.subTest(path=path, token=token):
                status, headers, body = origin_get(path, token)
                self.assertEqual((status, body), (404, ordinary))
                self.assertNotIn("profile-title", headers)
        status, _, _ = websocket_exchange(ws, None, [])
        self.assertEqual(status, "HTTP/1.1 404 Not Found")

    def test_the_websocket_path_reaches_the_inbound(self):
        messages = [b"hello", os.urandom(300)]
        status, accepted, replies = websocket_exchange(self.cdn["cdn_ws_path"], self.token, messages)
        self.assertEqual((status, accepted, replies), ("HTTP/1.1 101 Switching Protocols", True, messages))

    def test_secrets_are_readable_by_root_and_the_served_files_by_nginx(self):
        table = [
            ("/etc/nginx/sites-available/vorn-cdn.conf", "root", "root", 0o600),
            ("/etc/vorn/cdn", "root", "root", 0o700),
            ("/etc/vorn/cdn/sub.tmpl", "root", "root", 0o600),
            ("/etc/vorn/cdn/sing-box.tmpl", "root", "root", 0o600),
            ("/var/lib/vorn-cdn", "root", "www-data", 0o750),
            ("/var/lib/vorn-cdn/sub", "root", "www-data", 0o640),
            ("/var/lib/vorn-cdn/sing-box.json", "root", "www-data", 0o640),
        ]
        for path, user, group, mode in table:
            with self.subTest(path=path):
                self.assertEqual(self.owner_of(path), (user, group, mode))
        self.assertEqual(os.readlink(self.machine.path("/etc/nginx/sites-enabled/vorn-cdn.conf")),
                         "/etc/nginx/sites-available/vorn-cdn.conf")

    def test_each_rendering_puts_the_current_address_in_and_reloads_nginx_only_for_new_headers(self):
        metadata = WORLD["metadata"]
        self.addCleanup(self.render)
        self.addCleanup(metadata.tags.__setitem__, "VornCdnDomain", CDN_DOMAIN)
        self.addCleanup(setattr, metadata, "public_ip", self.ip)
        self.addCleanup(self.machine.run, ["rm", "-f", "/var/lib/vorn-traffic"])
        reloads = self.reloads()
        # A stop and start: a new address, the same domain and headers.
        metadata.public_ip = "198.51.100.23"
        self.assertEqual(self.render(), f"vorn-cdn-render: subscription for 198.51.100.23 through {CDN_DOMAIN}")
        body = base64.b64decode(origin_get(self.sub, self.token)[2]).decode()
        self.assertEqual(body.count("@198.51.100.23:443"), 3)
        self.assertNotIn(self.ip, body)
        self.assertEqual(self.reloads(), reloads)
        # The meter's month total changes what the headers say.
        month = self.inside(["date", "-u", "+%Y-%m"], check=True).stdout.strip()
        self.machine.write("/var/lib/vorn-traffic", f"{month} 123456789 1 0 boot\n", 0o644)
        self.render()
        self.assertEqual(self.reloads(), reloads + 1)
        self.assertTrue(origin_get(self.sub, self.token)[1]["subscription-userinfo"].startswith(
            "upload=0; download=123456789; total=1000000000000; expire="))
        # Not the forms EC2 and CloudFront give: nothing new is served.
        for ip, domain, said in (("198.51.100.24", "evil.example.com", "no CDN domain yet"),
                                 ("", CDN_DOMAIN, "no public address yet"),
                                 ("198.51.100.25", "d1.cloudfront.net/x", "no CDN domain yet")):
            with self.subTest(ip=ip, domain=domain):
                metadata.public_ip, metadata.tags["VornCdnDomain"] = ip, domain
                self.assertEqual(self.render(), f"vorn-cdn-render: {said}, nothing served")
                self.assertIn("@198.51.100.23:443", base64.b64decode(origin_get(self.sub, self.token)[2]).decode())

    def test_the_renderer_and_its_units_verify(self):
        if shutil.which("shellcheck"):
            result = subprocess.run(["shellcheck", self.machine.path("/usr/local/sbin/vorn-cdn-render")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout)
        timer = self.machine.read("/etc/systemd/system/vorn-cdn-render.timer")
        self.assertIn("\n[Timer]\nOnBootSec=5min\nOnUnitActiveSec=5min\n", timer)
        for unit in ("vorn-cdn-render.service", "vorn-cdn-render.timer"):
            self.assertTrue(self.machine.exists(f"/run/fake-systemd/enabled/{unit}"), unit)
        if not shutil.which("systemd-analyze"):
            self.skipTest("systemd-analyze is not installed; units not verified")
        units = ["/etc/systemd/system/vorn-cdn-render.service", "/etc/systemd/system/vorn-cdn-render.timer"]
        result = self.machine.run(["systemd-analyze", "verify", *units])
        problems = [line for line in (result.stdout + result.stderr).splitlines() if "vorn-cdn" in line]
        self.assertEqual((result.returncode, problems), (0, []), result.stderr)


class XHTTPLauncherUserData(DryRunLaunch, MachineChecks, unittest.TestCase):
    """A launch with --xhttp on a port of its own: the second VLESS inbound
    beside the first, with its REALITY, and nothing of the CDN route's."""

    flags = ["--xhttp", "--xhttp-port", "2096"]

    def test_the_inbound_has_the_launchs_port_and_path(self):
        self.assertEqual((self.creds["XHTTP_PORT"], self.creds["XHTTP_PATH"]),
                         ("2096", self.record["secrets"]["xhttp_path"]))
        tags = [inbound["tag"] for inbound in json.loads(self.machine.read("/usr/local/etc/xray/config.json"))["inbounds"]]
        self.assertEqual(tags, ["vless-reality", "vless-xhttp"])
        self.assertIn("listening: TCP 2096 (VLESS/XHTTP/REALITY)", self.run_.out)

    def test_xray_refuses_what_it_would_not_take_in_xhttp(self):
        config = json.loads(self.machine.read("/usr/local/etc/xray/config.json"))
        for change, error in ((lambda s: s["xhttpSettings"].update(maxUploadSize=1000000), "XHTTP: unknown keys"),
                              (lambda s: s["xhttpSettings"].update(mode="packet"), "unsupported mode: packet"),
                              (lambda s: s["xhttpSettings"].update(headers={"Host": "a.test"}), "can't contain"),
                              (lambda s: s.update(xhttpSettings={"path": 1}), "path must be a string")):
            with self.subTest(error=error):
                broken = json.loads(json.dumps(config))
                change(broken["inbounds"][1]["streamSettings"])
                self.machine.write("/tmp/broken.json", json.dumps(broken), 0o600)
                result = self.machine.run(["/usr/local/bin/xray", "run", "-test", "-config", "/tmp/broken.json"])
                self.assertEqual(result.returncode, 23, result.stdout)
                self.assertIn(error, result.stdout)


def xhttp_request(method, path, token, body=b""):
    """One XHTTP request through the CDN origin as CloudFront passes it on:
    the open connection and its response, status and headers read."""
    connection = http.client.HTTPConnection("127.0.0.1", ORIGIN, timeout=10)
    connection.request(method, path, body=body or None, headers={"X-Origin-Token": token} if token else {})
    return connection, connection.getresponse()


class XHTTPCdnLauncherUserData(DryRunLaunch, MachineChecks, unittest.TestCase):
    """A launch with --xhttp and --cdn: the origin's nginx hands the XHTTP
    path to a VMess inbound over XHTTP on loopback, in packet-up mode, as
    CloudFront's clients reach it."""

    flags = ["--xhttp", "--cdn"]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.path = cls.record["secrets"]["xhttp_path"]
        cls.token = cls.record["secrets"]["cdn_origin_token"]
        cls.inside = staticmethod(cls.enterClassContext(cls.machine.booted(["nginx", "xray"], [ORIGIN, 10086])))

    def test_the_loopback_inbound_has_the_routes_id_and_the_path(self):
        self.assertEqual((self.creds["CDN_VMESS_UUID"], self.creds["XHTTP_PATH"], self.creds["XHTTP_PORT"]),
                         (self.record["secrets"]["cdn_vmess_uuid"], self.path, "2083"))
        for label in ("listening: TCP 2083 (VLESS/XHTTP/REALITY)", "listening: TCP 10086 (VMess/XHTTP, loopback)"):
            self.assertIn(label, self.run_.out)

    def test_nginx_accepts_the_origin_with_the_xhttp_location(self):
        result = self.inside(["nginx", "-t"])
        self.assertEqual(result.returncode, 0, result.stderr)
        site = self.machine.read("/etc/nginx/sites-available/vorn-cdn.conf")
        self.assertIn(f"\n    location ~ ^{self.path}/ {{\n        proxy_pass http://127.0.0.1:10086;\n", site)

    def test_uploads_come_back_down_the_download_as_they_arrive(self):
        session = "5e2b8f0c-1d3a-4c6e-9f7b-0a1b2c3d4e5f"
        download, response = xhttp_request("GET", f"{self.path}/{session}", self.token)
        try:
            self.assertEqual((response.status, response.getheader("X-Accel-Buffering")), (200, "no"))
            # Each piece as it comes, not once the response ends.
            self.assertEqual(response.read1(), b"ok")
            for seq, body in enumerate((b"hello", os.urandom(300_000))):
                upload, answer = xhttp_request("POST", f"{self.path}/{session}/{seq}", self.token, body)
                self.assertEqual(answer.status, 200)
                upload.close()
                got = b""
                while len(got) < len(body):
                    got += response.read1()
                self.assertEqual(got, body)
        finally:
            download.close()

    def test_off_the_path_or_without_the_token_the_answer_is_a_refusal(self):
        ordinary = origin_get("/", self.token)[2]
        for path, token in ((f"{self.path}/s", None), (self.path, self.token), (f"{self.path}x/s", self.token),
                            (self.path[:-1] + "/s/0", self.token)):
            with self.subTest(path=path, token=token):
                self.assertEqual(origin_get(path, token)[::2], (404, ordinary))
        # The inbound takes packet-up alone: a stream-up upload has no seq.
        connection, response = xhttp_request("POST", f"{self.path}/s", self.token, b"x")
        connection.close()
        self.assertEqual(response.status, 400)
