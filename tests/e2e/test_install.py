"""What a user installs: `cmake --install`, the manual page and the Debian package."""
import glob
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

from vornrun import run

BUILD = os.environ.get("VORN_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build/test"))

# Where each file lands below the prefix.
INSTALLED = {
    "bin/vorn": None,
    "share/man/man1/vorn.1": None,
    "share/bash-completion/completions/vorn": ["completion", "bash"],
    "share/zsh/site-functions/_vorn": ["completion", "zsh"],
    "share/fish/vendor_completions.d/vorn.fish": ["completion", "fish"],
    "share/vorn/deploy-proxy.sh": None,
}


def flags_of(word):
    """The flag names the binary's own help lists for a command word."""
    return [line.split()[0][1:] for line in run(word, "-h").stderr.splitlines()
            if line.startswith("  -")]


class CMakeInstall(unittest.TestCase):
    def test_files_land_in_their_standard_places(self):
        prefix = tempfile.mkdtemp(prefix="vorn-prefix-")
        r = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        for path, command in INSTALLED.items():
            with self.subTest(path=path):
                full = os.path.join(prefix, path)
                self.assertTrue(os.path.isfile(full))
                if command:
                    with open(full) as f:
                        self.assertEqual(f.read(), run(*command).stdout)
        binary = os.path.join(prefix, "bin/vorn")
        self.assertTrue(os.stat(binary).st_mode & stat.S_IXOTH)
        self.assertTrue(os.stat(os.path.join(prefix, "share/vorn/deploy-proxy.sh")).st_mode & stat.S_IXOTH)
        self.assertEqual(subprocess.run([binary, "version"], capture_output=True, text=True).stdout,
                         run("version").stdout)


class ManualPage(unittest.TestCase):
    page = os.path.join(BUILD, "vorn.1")

    def test_groff_finds_nothing_to_warn_about(self):
        r = subprocess.run(["groff", "-ww", "-z", "-man", "-Tutf8", self.page],
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_every_command_and_flag_is_documented(self):
        r = subprocess.run(["man", "-l", self.page], capture_output=True, text=True,
                           env={"PATH": os.environ["PATH"], "MANWIDTH": "80", "LANG": "C.UTF-8"})
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        text = r.stdout
        self.assertIn(run("version").stdout.split()[1], text.splitlines()[-1])  # the footer
        for section in ["SYNOPSIS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"]:
            self.assertRegex(text, rf"(?m)^{section}$")
        words = [w for w in re.findall(r"(?m)^  vorn (\S+)", run("help").stderr)]
        for word in words:
            with self.subTest(word=word):
                self.assertRegex(text, rf"(?m)^   vorn .*\b{re.escape(word)}\b")
                for flag in flags_of(word):
                    self.assertRegex(text, rf"--{re.escape(flag)}\b")
        for variable in ["AWS_PROFILE", "AWS_REGION", "VORN_NO_AUTO_GUI", "~/.vorn"]:
            self.assertIn(variable, text)

    def test_every_environment_variable_the_source_reads_is_documented(self):
        r = subprocess.run(["man", "-l", self.page], capture_output=True, text=True,
                           env={"PATH": os.environ["PATH"], "MANWIDTH": "80", "LANG": "C.UTF-8"})
        section = re.search(r"(?ms)^ENVIRONMENT$(.*?)^EXIT STATUS$", r.stdout).group(1)
        names = variables_read()
        self.assertGreater(len(names), 20)
        for name in sorted(names):
            with self.subTest(name=name):
                self.assertRegex(section, rf"(?<![A-Za-z_]){name}(?![A-Za-z_])")


SOURCE = os.path.join(os.path.dirname(__file__), "../../src")
# Names of that shape in the source that are no settings: the here-document
# delimiters of the user data, and the Price List's filter type.
NOT_SETTINGS = {"VORN_CERT_EOF", "VORN_KEY_EOF", "VORN_EMBEDDED_SCRIPT_EOF", "TERM_MATCH",
                # What the user data exports to the server script, and the
                # placeholders the server fills in.
                "EXPIRES_AT", "HOP_PORTS", "MAX_TRAFFIC_BYTES", "MAX_TRAFFIC_LABEL",
                "CDN_VMESS_UUID", "CDN_WS_PATH", "CDN_ORIGIN_TOKEN", "CDN_SUB_PATH",
                "CDN_SUBSCRIPTION", "CDN_SING_BOX_PROFILE", "VORN_PUBLIC_IP", "VORN_CDN_DOMAIN",
                "XHTTP_PORT", "XHTTP_PATH", "SSH_HOST_KEY"}
# Read by libcurl on vorn's behalf.
LIBCURL = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}


def variables_read():
    """Every environment variable the program's source names: upper-case
    literals with an underscore (the AWS and VORN variables), getenv's
    arguments, and AWS_ENDPOINT_URL_<SERVICE> for every service the client
    resolves an endpoint for."""
    names = set(LIBCURL)
    for path in glob.glob(f"{SOURCE}/**/*.cpp", recursive=True) + \
            glob.glob(f"{SOURCE}/**/*.h", recursive=True):
        if path.endswith("_test.cpp") or "test_" in os.path.basename(path):
            continue
        with open(path) as f:
            code = f.read()
        names |= set(re.findall(r'"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)"', code))
        names |= set(re.findall(r'getenv\("(\w+)"\)', code))
        services = re.findall(r'(?:[Ee]ndpoints(?:\.|->)url|serviceConfig)\([^"()\n]*"(\w+)"', code)
        names |= {f"AWS_ENDPOINT_URL_{s.upper()}" for s in services}
    return names - NOT_SETTINGS


class DebianPackage(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-deb-")
        self.addCleanup(shutil.rmtree, self.work)

    def dpkg(self, root, *args):
        return subprocess.run(["dpkg", "--root", root, "--log", os.path.join(root, "dpkg.log"),
                               *args], capture_output=True, text=True)

    def test_installs_runs_and_removes_in_a_throwaway_root(self):
        r = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                            "-B", self.work], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        [deb] = glob.glob(os.path.join(self.work, "*.deb"))

        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        self.assertIn("Package: vorn\n", fields)
        self.assertIn(f"Version: {run('version').stdout.split()[1]}\n", fields)
        for library in ["libqrencode4", "libssl3", "libcurl4", "libdeflate0", "libc6"]:
            self.assertRegex(fields, rf"Depends:.*\b{library}\b")

        # An empty dpkg database of its own: the real system's is never read or written.
        root = os.path.join(self.work, "root")
        for d in ["var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"]:
            os.makedirs(os.path.join(root, d))
        for f in ["status", "available"]:
            open(os.path.join(root, "var/lib/dpkg", f), "w").close()
        # The libraries are the host's; the root only holds what the package brings.
        r = self.dpkg(root, "--force-depends", "--install", deb)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.dpkg(root, "--status", "vorn").returncode, 0)
        for path in ["usr/bin/vorn", "usr/share/man/man1/vorn.1",
                     "usr/share/bash-completion/completions/vorn",
                     "usr/share/zsh/vendor-completions/_vorn",
                     "usr/share/fish/vendor_completions.d/vorn.fish", "usr/share/vorn/deploy-proxy.sh"]:
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        r = subprocess.run([os.path.join(root, "usr/bin/vorn"), "version"],
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, run("version").stdout))

        r = self.dpkg(root, "--purge", "vorn")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotEqual(self.dpkg(root, "--status", "vorn").returncode, 0)
        left = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(root, "usr"))
                for f in files]
        self.assertEqual(left, [])


if __name__ == "__main__":
    unittest.main()
