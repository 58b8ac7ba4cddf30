"""Runs the real vorn binary for end-to-end tests."""
import os
import subprocess
import tempfile

VORN = os.environ.get("VORN_BIN", os.path.join(os.path.dirname(__file__), "../../build/test/vorn"))


def environment(env=None, home=None):
    """The private environment vorn runs with: PATH, LANG, HOME and env."""
    result = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
    result["HOME"] = home or tempfile.mkdtemp(prefix="vorn-home-")
    result.update(env or {})
    return result


def run(*args, env=None, stdin=subprocess.DEVNULL, timeout=60, home=None):
    """Runs vorn with args in a private HOME; returns the CompletedProcess."""
    return subprocess.run([VORN, *args], env=environment(env, home), stdin=stdin,
                          capture_output=True, text=True, timeout=timeout)


def start(*args, env=None, home=None):
    """Starts vorn with args in a private HOME; returns the Popen with piped output."""
    return subprocess.Popen([VORN, *args], env=environment(env, home), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


# Shell redirections that lose standard output, with the reason vorn gives:
# a full device, and no standard output at all.
LOST_OUTPUT = [(">/dev/full", "no space left on device"), (">&-", "bad file descriptor")]


def run_redirected(redirect, *args, env=None, home=None):
    """Runs vorn with its standard output redirected as the shell text `redirect` says."""
    return subprocess.run(["/bin/sh", "-c", f'exec "$0" "$@" {redirect}', VORN, *args],
                          env=environment(env, home), stdin=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, timeout=60)


def run_reader_gone(*args, env=None, home=None, timeout=60):
    """Runs vorn with its standard output a pipe whose reader has already
    gone, as `vorn ... | head -1` is once head has read its line."""
    read, write = os.pipe()
    os.close(read)
    try:
        return subprocess.run([VORN, *args], env=environment(env, home),
                              stdin=subprocess.DEVNULL, stdout=write, stderr=subprocess.PIPE,
                              text=True, timeout=timeout)
    finally:
        os.close(write)
