"""Runs the real vorn binary for end-to-end tests."""
import os
import subprocess
import tempfile

VORN = os.environ.get("VORN_BIN", os.path.join(os.path.dirname(__file__), "../../build/test/vorn"))


def run(*args, env=None, stdin=subprocess.DEVNULL, timeout=60, home=None):
    """Runs vorn with args in a private HOME; returns the CompletedProcess."""
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
    environment["HOME"] = home or tempfile.mkdtemp(prefix="vorn-home-")
    environment.update(env or {})
    return subprocess.run([VORN, *args], env=environment, stdin=stdin, capture_output=True,
                          text=True, timeout=timeout)
