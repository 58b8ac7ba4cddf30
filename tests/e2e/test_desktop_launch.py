"""Starting vorn with no arguments: the desktop double-click check and its debug line."""
import os
import re
import subprocess
import unittest

from vornrun import VORN, environment

USAGE_HEAD = "vorn - launch and tear down proxy servers on EC2\n\nUSAGE\n"
DEBUG = re.compile(r'launch: os=(\w+) tty=(true|false) parent="([^"]*)" argv0="(.*)" abs=(true|false)'
                   r' parent_age=(-1ns|[0-9][0-9hms.]*) -> start UI: (true|false)\n')


def start_bare(argv0, env, stdout=subprocess.PIPE):
    """Starts vorn without arguments, with `argv0` as its first process argument."""
    return subprocess.Popen([argv0], executable=VORN, env=environment(env), stdin=subprocess.DEVNULL,
                            stdout=stdout, stderr=subprocess.PIPE, text=True)


def our_command_name():
    return subprocess.run(["ps", "-o", "comm=", "-p", str(os.getpid())], capture_output=True,
                          text=True).stdout.strip()


class DebugLine(unittest.TestCase):
    def test_facts_and_decision_precede_the_usage(self):
        cases = [  # argv0, standard output, quoted argv0, abs, tty
            (VORN, subprocess.PIPE, '"' + VORN + '"', "true", "false"),
            ("vorn", subprocess.PIPE, '"vorn"', "false", "false"),
            ("./v\x01\"", subprocess.PIPE, '"./v\\x01\\""', "false", "false"),
            (VORN, subprocess.DEVNULL, '"' + VORN + '"', "true", "true"),  # a character device
        ]
        for argv0, stdout, quoted, absolute, tty in cases:
            with self.subTest(argv0=argv0, tty=tty):
                p = start_bare(argv0, {"VORN_DEBUG_LAUNCH": "1", "VORN_NO_AUTO_GUI": "1"}, stdout)
                _, err = p.communicate(timeout=60)
                self.assertEqual(p.returncode, 2)
                line = DEBUG.match(err)
                self.assertIsNotNone(line, err)
                self.assertEqual(line.group(1, 2, 3, 5, 7),
                                 ("linux", tty, our_command_name(), absolute, "false"))
                self.assertEqual(f'"{line.group(4)}"', quoted)
                self.assertEqual(err[line.end():][:len(USAGE_HEAD)], USAGE_HEAD)

    def test_no_line_unless_asked(self):
        p = start_bare(VORN, {"VORN_DEBUG_LAUNCH": ""})
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 2)
        self.assertTrue(err.startswith(USAGE_HEAD), err)


class ForcedStart(unittest.TestCase):
    def test_forced_even_with_output_piped(self):
        # Whether the interface then fails or runs, the usage text never comes.
        p = start_bare(VORN, {"VORN_DEBUG_LAUNCH": "1", "VORN_AUTO_GUI": "1"})
        try:
            _, err = p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            _, err = p.communicate()
        line = DEBUG.match(err)
        self.assertIsNotNone(line, err)
        self.assertEqual(line.group(7), "true")
        self.assertNotIn("USAGE", err)
        self.assertNotEqual(p.returncode, 2)
        if p.returncode == 1:
            self.assertRegex(err[line.end():], r"^error: .+\n$")


if __name__ == "__main__":
    unittest.main()
