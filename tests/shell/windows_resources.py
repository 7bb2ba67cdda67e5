#!/usr/bin/env python3
"""The Windows programs' resources, read with icoutils' wrestool: each
program carries an icon group, version information and a manifest that
declares DPI awareness and Common Controls 6; the saver also carries the
icon group the settings load (3011) and the name the screen savers' list
shows (string 1).

  windows_resources.py --version V [--saver F] PROGRAM...
"""
import argparse
import re
import shutil
import struct
import subprocess
import sys


def resources(path):
    """{(type, name)} as `wrestool -l` lists them (numbers as text)."""
    out = subprocess.run(["wrestool", "-l", path], check=True, capture_output=True, text=True).stdout
    found = set()
    for line in out.splitlines():
        t = re.search(r"--type=(\S+)", line)
        n = re.search(r"--name=(\S+)", line)
        if t and n:
            found.add((t.group(1).strip("'"), n.group(1).strip("'")))
    return found


def extract(path, rtype, name):
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={rtype}", f"--name={name}", path], check=True,
                          capture_output=True).stdout


def icon_sizes(path, name):
    """The image sizes of an icon group (GRPICONDIR entries; 0 is 256)."""
    data = extract(path, 14, name)
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        return []
    return [data[6 + 14 * i] or 256 for i in range(count)]


def version_strings(path):
    """The StringFileInfo values of the version resource: {key: value}."""
    text = extract(path, 16, 1).decode("utf-16-le", errors="replace")
    values = {}
    for key in ("CompanyName", "ProductName", "ProductVersion", "FileVersion", "FileDescription"):
        at = text.find(key + "\0")
        if at < 0:
            continue
        rest = text[at + len(key) + 1:].lstrip("\0")
        values[key] = rest.split("\0", 1)[0]
    return values


def string_resource(path, string_id):
    """String `string_id` of the string table (blocks of 16, numbered from 1)."""
    data = extract(path, 6, string_id // 16 + 1)
    at = 0
    for _ in range(string_id % 16):
        (n,) = struct.unpack_from("<H", data, at)
        at += 2 + 2 * n
    (n,) = struct.unpack_from("<H", data, at)
    return data[at + 2:at + 2 + 2 * n].decode("utf-16-le")


def check(path, version, saver, problems):
    def fail(what):
        problems.append(f"{path}: {what}")

    listed = resources(path)
    types = {t for t, _ in listed}
    for rtype, what in (("14", "icon group"), ("16", "version information"), ("24", "manifest")):
        if rtype not in types:
            fail(f"no {what} (wrestool -l lists {sorted(listed)})")
    if "24" in types:
        manifest = extract(path, 24, 1).decode("utf-8", errors="replace")
        for pattern, what in (
            (r"<dpiAwareness[^>]*>\s*PerMonitorV2", "per-monitor (v2) DPI awareness"),
            (r"<dpiAware[^>]*>\s*true/pm\s*<", "the dpiAware fallback"),
            (r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"', "Common Controls 6"),
            (r'requestedExecutionLevel\s+level="asInvoker"', "asInvoker"),
            (r"\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}", "Windows 10/11 as a supported system"),
            (r"\{35138b9a-5d96-4fbd-8e2d-a2440225f93a\}", "Windows 7 as a supported system"),
        ):
            if not re.search(pattern, manifest, re.IGNORECASE):
                fail(f"the manifest does not declare {what}")
    if "16" in types:
        v = version_strings(path)
        for key, want in (("CompanyName", "Tessolar"), ("ProductName", "Lumenmere"), ("ProductVersion", version),
                          ("FileVersion", version)):
            if v.get(key) != want:
                fail(f"version information {key} is {v.get(key)!r}, not {want!r}")
    groups = sorted((n for t, n in listed if t == "14"), key=lambda n: int(n) if n.isdigit() else -1)
    if groups:
        sizes = icon_sizes(path, groups[0])
        for size in (16, 32, 48, 256):
            if size not in sizes:
                fail(f"Explorer's icon (group {groups[0]}) has no {size}x{size} image (it has {sizes})")
    if saver:
        if ("14", "3011") not in listed:
            fail("no icon group 3011 (the settings' big icon)")
        try:
            name = string_resource(path, 1)
        except (subprocess.CalledProcessError, struct.error):
            name = None
        if name != "Lumenmere":
            fail(f"string 1 (the screen savers' list) is {name!r}, not 'Lumenmere'")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--saver", action="append", default=[])
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()
    if not shutil.which("wrestool"):
        print("windows_resources: no wrestool (scripts/setup-windows.sh installs icoutils)", file=sys.stderr)
        return 1
    problems = []
    for path in args.saver:
        check(path, args.version, True, problems)
    for path in args.programs:
        check(path, args.version, False, problems)
    for p in problems:
        print(p)
    print(f"programs checked: {len(args.saver) + len(args.programs)}, problems: {len(problems)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
