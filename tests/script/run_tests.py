#!/usr/bin/python3
"""Runs the provisioning script's sandbox tests.

Re-executes itself in new mount and network namespaces: every mount, server
and service of the tests lives there and disappears when this process ends,
whatever way it ends. Needs root; exits 77 (skipped) without it.

Usage: run_tests.py --script PATH [--vorn PATH] [unittest arguments]
"""
import argparse
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77
INSIDE = "VORN_SCRIPT_SANDBOX_NAMESPACES"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--vorn", default="")
    args, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        print("sandbox tests need root; skipped", file=sys.stderr)
        return SKIPPED
    if not os.environ.get(INSIDE):
        env = dict(os.environ, **{INSIDE: "1"})
        return subprocess.call(["unshare", "--mount", "--net", "--propagation", "private",
                                sys.executable, *sys.argv], env=env)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    sys.dont_write_bytecode = True  # keep the source tree clean
    sys.path.insert(0, HERE)
    import test_deploy
    test_deploy.configure(script=os.path.abspath(args.script),
                          vorn=os.path.abspath(args.vorn) if args.vorn else "")
    program = unittest.main(module=test_deploy, argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
