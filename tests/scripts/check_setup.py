#!/usr/bin/python3
"""Checks scripts/setup.sh's two package sets against what the scripts use.

- The build set holds no host, desktop tool, window manager, sanitizer
  compiler or lintian: a musician who builds the plug-in gets none of them.
- The test set holds the whole build set.
- Every program the tests and checks run comes from a package of the test set
  (found with dpkg on this machine) and each of those programs is still named
  in the tests or scripts, so the list below cannot go stale.

Usage: check_setup.py SOURCE_DIR. Ends with 'N passed, M failed'."""
import glob
import os
import shutil
import subprocess
import sys

# Programs that the suite, the host checks and the package check run.
TEST_PROGRAMS = ["ardour7-lua", "jalv", "jalv.gtk3", "jackd", "jack_lsp", "Xvfb", "xvfb-run", "xauth",
                 "xdotool", "xwininfo", "import", "compare", "openbox", "pcmanfm", "thunar",
                 "dbus-run-session", "lv2ls", "lv2info", "lintian", "clang++", "desktop-file-validate"]
NOT_FOR_BUILDING = {"ardour", "jalv", "jackd2", "pcmanfm", "thunar", "openbox", "xdotool", "lintian", "clang",
                    "libclang-rt-14-dev", "xvfb", "imagemagick", "lilv-utils", "x11-utils", "dbus-daemon"}


def package_set(source, purpose):
    out = subprocess.run(["bash", f"{source}/scripts/setup.sh", purpose, "--list"], check=True,
                         capture_output=True, text=True).stdout
    return set(out.split())


def owner(program):
    """The Debian package that installs the program, following symlinks."""
    path = shutil.which(program)
    if path is None:
        return None
    for candidate in (path, os.path.realpath(path)):
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True).stdout
        if found:
            return found.split(":")[0].split(",")[0].strip()
    return None


def main():
    source = sys.argv[1]
    passed = failed = 0

    def verdict(label, ok, detail=""):
        nonlocal passed, failed
        print(f"{'ok  ' if ok else 'FAIL'} {label}{': ' + detail if detail else ''}")
        passed, failed = passed + ok, failed + (not ok)

    build, test = package_set(source, "build"), package_set(source, "test")
    verdict("the build set holds no test tools", not (build & NOT_FOR_BUILDING),
            ", ".join(sorted(build & NOT_FOR_BUILDING)))
    verdict("the test set holds the build set", build <= test, ", ".join(sorted(build - test)))

    texts = ""
    for pattern in ("tests/**/*.py", "tests/**/*.sh", "tests/**/*.lua", "tests/**/*.cpp", "tests/CMakeLists.txt",
                    "scripts/*.sh", ".ci/run"):
        for path in glob.glob(f"{source}/{pattern}", recursive=True):
            with open(path, errors="replace") as f:
                texts += f.read()
    # A package of the set, or one that a package of the set depends on
    # (imagemagick brings imagemagick-6.q16).
    reachable = set(test)
    for package in test:
        depends = subprocess.run(["dpkg-query", "-W", "-f=${Depends}", package], capture_output=True,
                                 text=True).stdout
        reachable |= {d.strip().split(" ")[0].split(":")[0] for d in depends.replace("|", ",").split(",") if d.strip()}
    for program in TEST_PROGRAMS:
        package = owner(program)
        verdict(f"{program} comes from the test set", package in reachable, f"package {package}")
        verdict(f"{program} is still used", program in texts)

    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


sys.exit(main())
