"""`vorn completion`: the scripts, asked for completions by the real shells."""
import os
import subprocess
import tempfile
import unittest

from vornrun import run

BASH_ASK = r"""
source "$1"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(( $# - 1 ))
_vorn
printf '%s\n' "${COMPREPLY[@]}"
"""


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="vorn-home-")
        state = os.path.join(cls.home, ".vorn")
        os.mkdir(state, 0o700)
        # Two records, and files that are not records.
        for name in ["3f9a0c1e.json", "0badcafe.json", "sing-box-3f9a0c1e.json", "notes.txt"]:
            open(os.path.join(state, name), "w").close()
        cls.scripts = {}
        for shell in ["bash", "zsh", "fish"]:
            r = run("completion", shell, home=cls.home)
            assert r.returncode == 0, r.stderr
            path = os.path.join(cls.home, f"vorn.{shell}")
            with open(path, "w") as f:
                f.write(r.stdout)
            cls.scripts[shell] = path

    def ask_bash(self, *words):
        r = subprocess.run(["bash", "--norc", "-c", BASH_ASK, "ask", self.scripts["bash"], *words],
                           capture_output=True, text=True, cwd=self.home,
                           env={"HOME": self.home, "PATH": os.environ["PATH"]})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        return sorted(r.stdout.split())

    def test_bash_completes_words_flags_and_values(self):
        cases = [
            (["vorn", "c"], ["cdn", "completion", "cost", "create", "credentials", "creds"]),
            (["vorn", "ls", "-"], ["--all-regions", "--json", "--profile", "--region"]),
            (["vorn", "up", "--t"], ["--timeout", "--ttl"]),
            (["vorn", "up", "--dr"], ["--dry-run"]),
            (["vorn", "creds", "--"], ["--all", "--fingerprint", "--json", "--out-dir", "--qr",
                                       "--write"]),
            (["vorn", "launch", "--region", "eu-c"], ["eu-central-1", "eu-central-2"]),
            (["vorn", "down", "--region", "=", "us-west-"], ["us-west-1", "us-west-2"]),
            (["vorn", "up", "--sni", ""], []),
            (["vorn", "up", "--fingerprint", "r"], ["random", "randomized"]),
            (["vorn", "creds", "--fingerprint", "=", "s"], ["safari"]),
            (["vorn", "creds", ""], ["0badcafe", "3f9a0c1e"]),
            (["vorn", "reip", ""], ["0badcafe", "3f9a0c1e"]),
            (["vorn", "cdn", ""], ["0badcafe", "3f9a0c1e"]),
            (["vorn", "status", "3"], ["3f9a0c1e"]),
            (["vorn", "destroy", ""], ["0badcafe", "3f9a0c1e"]),
            (["vorn", "list", ""], []),
            (["vorn", "completion", ""], ["bash", "fish", "zsh"]),
            (["vorn", "up", "--out-dir", "vorn."], []),
            (["vorn", "up", "--dump-user-data", "vorn.b"], ["vorn.bash"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.ask_bash(*words), expected)

    def test_every_command_word_and_flag_is_offered(self):
        words = self.ask_bash("vorn", "")
        for word in ["up", "create", "launch", "list", "ls", "creds", "credentials", "status",
                     "down", "rm", "kill", "destroy", "gui", "tui", "doctor", "policy", "cost",
                     "reip", "cdn", "regions", "version", "completion"]:
            self.assertIn(word, words)
        self.assertNotIn("--version", words)
        help_text = run("up", "-h").stderr
        flags = sorted("--" + line.split()[0][1:] for line in help_text.splitlines()
                       if line.startswith("  -"))
        self.assertEqual(self.ask_bash("vorn", "up", "-"), flags)

    def test_bash_script_passes_shellcheck(self):
        r = subprocess.run(["shellcheck", "-s", "bash", self.scripts["bash"]],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_zsh_script_parses(self):
        r = subprocess.run(["zsh", "-n", self.scripts["zsh"]], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_fish_completes(self):
        cases = [("vorn cred", ["credentials", "creds"]),
                 ("vorn creds ", ["0badcafe", "3f9a0c1e"]),
                 ("vorn up --region ap-northeast-", ["ap-northeast-1", "ap-northeast-2",
                                                      "ap-northeast-3"]),
                 ("vorn tui --", ["--no-mouse", "--region"]),
                 ("vorn up --fingerprint ra", ["random", "randomized"]),
                 ("vorn completion ", ["bash", "fish", "zsh"])]
        for line, expected in cases:
            with self.subTest(line=line):
                r = subprocess.run(["fish", "--no-config", "-c",
                                    f"source {self.scripts['fish']}; complete -C '{line}'"],
                                   capture_output=True, text=True, cwd=self.home,
                                   env={"HOME": self.home, "PATH": os.environ["PATH"]})
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(sorted(l.split("\t")[0] for l in r.stdout.splitlines()), expected)

    def test_usage_errors(self):
        for args, message in [(["completion"], "error: usage: vorn completion bash|zsh|fish\n"),
                              (["completion", "tcsh"],
                               'error: unknown shell "tcsh" (usage: vorn completion bash|zsh|fish)\n')]:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "", message))


if __name__ == "__main__":
    unittest.main()
