#!/usr/bin/python3
"""Runs the provisioning script's sandbox tests.

Every test class (and every method of a class without shared set-up) is a
unit that runs in a process of its own, in new mount and network namespaces:
its mounts, servers and services live there and disappear when the process
ends, whatever way it ends, and units can run side by side although each
machine listens on the same ports. Needs root and namespaces; exits 77
(skipped) without them.

Usage: run_tests.py --script PATH [--vorn PATH] [--jobs N] [test names]
"""
import argparse
import ctypes
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77


def load_tests_module():
    sys.dont_write_bytecode = True  # keep the source tree clean
    sys.path.insert(0, HERE)
    import test_deploy
    return test_deploy


def units(module):
    """Names of the independently runnable pieces of the suite."""
    names = []
    for test_class in unittest.defaultTestLoader.loadTestsFromModule(module):
        tests = list(test_class)
        if not tests:
            continue
        cls = type(tests[0])
        if "setUpClass" in cls.__dict__:
            names.append(f"{cls.__name__}")
        else:
            names += [f"{cls.__name__}.{t._testMethodName}" for t in tests]
    return names


def bind_mount(source, target):
    """mount(2) itself: mount(8) would resolve the /proc/self/fd source to a
    path that the new /tmp now hides."""
    libc = ctypes.CDLL(None, use_errno=True)
    ms_bind = 4096
    if libc.mount(source.encode(), target.encode(), None, ms_bind, None) != 0:
        raise OSError(ctypes.get_errno(), f"bind {source} on {target}")


def mount_private_tmp(keep):
    """Mounts an empty tmpfs on /tmp. Paths in `keep` that lie under the old
    /tmp (a checkout or build tree there) are bound back into place."""
    old = os.open("/tmp", os.O_RDONLY | os.O_DIRECTORY)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/tmp"], check=True)
    bound = []
    for path in sorted(os.path.realpath(p) for p in keep if p):
        inside = os.path.relpath(path, "/tmp")
        if inside.startswith("..") or any(path.startswith(b + "/") for b in bound):
            continue
        os.makedirs(path, exist_ok=True)
        bind_mount(f"/proc/self/fd/{old}/{inside}", path)
        bound.append(path)
    os.close(old)


def run_unit(args, names):
    """Worker: the tests named, inside this process's own namespaces, with a
    private /tmp that vanishes with them."""
    with open(args.script) as f:
        script = f.read()
    mount_private_tmp([os.path.dirname(os.path.dirname(HERE)), os.path.dirname(args.script),
                       os.path.dirname(args.vorn) if args.vorn else ""])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    module = load_tests_module()
    module.configure(script=script, vorn=args.vorn)
    suite = unittest.defaultTestLoader.loadTestsFromNames(names, module)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    return 0 if result.wasSuccessful() else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--vorn", default="")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    args.script = os.path.abspath(args.script)
    args.vorn = os.path.abspath(args.vorn) if args.vorn else ""
    if os.geteuid() != 0:
        print("sandbox tests need root; skipped", file=sys.stderr)
        return SKIPPED
    if args.worker:
        return run_unit(args, args.names)
    probe = subprocess.run(["unshare", "--mount", "--net", "--pid", "--fork", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print(f"sandbox tests need Linux namespaces: {probe.stderr.strip()}; skipped", file=sys.stderr)
        return SKIPPED

    pending = args.names or units(load_tests_module())
    running, failed, started = {}, [], time.monotonic()
    while pending or running:
        while pending and len(running) < args.jobs:
            name = pending.pop(0)
            output = tempfile.TemporaryFile("w+")
            command = ["unshare", "--mount", "--net", "--propagation", "private", sys.executable,
                       os.path.abspath(__file__), "--worker", "--script", args.script, f"--vorn={args.vorn}", name]
            proc = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT)
            # Held until reaped: a dropped Popen that is still running is
            # reaped by the next Popen, and os.wait would never see it.
            running[proc.pid] = (name, output, proc)
        pid, status = os.wait()
        name, output, proc = running.pop(pid)
        proc.returncode = os.waitstatus_to_exitcode(status)
        output.seek(0)
        print(output.read(), end="", flush=True)
        if os.waitstatus_to_exitcode(status):
            failed.append(name)
    print(f"\n{'FAILED: ' + ', '.join(failed) if failed else 'all units passed'} "
          f"({time.monotonic() - started:.1f}s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
