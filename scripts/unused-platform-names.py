#!/usr/bin/env python3
"""Lists the names the platform's headers define that nothing above the
platform uses, and fails when one is not in the allow-list.

  scripts/unused-platform-names.py [--all]

The names looked at are those of the headers a file above the platform
includes: the services' interfaces and the test doubles (a back end's own
headers are its business).  A name counts as used when a source file of a
folder above the platform names it outside a comment.  The platform's own tests do not count: a name
only they use is vocabulary the product does not need.  Struct fields,
private members, constructors and operators are not listed (a record keeps
the system's layout; the rest is the class's own business).

The allow-list (scripts/unused-platform-names.allow) holds one name a line
with the reason after a '#'.  --all prints every unused name, allowed ones
included.  Needs universal-ctags.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALLOW = os.path.join(ROOT, "scripts", "unused-platform-names.allow")
ABOVE = ["bench", "coms", "desktop", "fuzz", "mpegaudio", "pack", "player", "scene", "setup", "shell", "source", "tests",
         "tools"]
PLATFORM_TESTS = "tests/platform/"
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".inc", ".def")
# ctags kinds: macros, enumerators, functions, prototypes and variables (types
# stay: the signatures that remain name them).
KINDS = "defpv"
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
INCLUDE = re.compile(r'#\s*include\s+"(platform/[^"]+\.h)"')


def git_files(*paths):
    out = subprocess.run(["git", "ls-files", "-z", "--", *paths], cwd=ROOT, check=True, capture_output=True).stdout
    return [f for f in out.decode().split("\0") if f]


def strip_comments(text):
    """C and C++ comments out, string and character literals kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            j = i + 1
            while j < n and text[j] not in "/\"'":
                j += 1
            out.append(text[i:j])
            i = j
    return "".join(out)


def scan_above():
    """The words the files above the platform use, and the platform headers
    they include."""
    words, included = set(), set()
    for f in git_files(*ABOVE):
        if f.startswith(PLATFORM_TESTS):
            continue
        try:
            with open(os.path.join(ROOT, f), encoding="utf-8", errors="replace") as fh:
                text = fh.read()
        except (IsADirectoryError, FileNotFoundError):
            continue
        if f.endswith(SOURCE_SUFFIXES):
            text = strip_comments(text)
            included.update(INCLUDE.findall(text))
        words.update(IDENT.findall(text))
    return words, included


def defined_in_platform(headers):
    cmd = ["ctags", "--output-format=u-ctags", "-f", "-", "--language-force=C++", "--kinds-C++=" + KINDS,
           "--fields=+aKs", "--extras=-q"] + headers
    try:
        out = subprocess.run(cmd, cwd=ROOT, check=True, capture_output=True, text=True).stdout
    except FileNotFoundError:
        sys.exit("unused-platform-names: needs universal-ctags (scripts/setup.sh installs it)")
    names = {}
    for line in out.splitlines():
        if line.startswith("!_"):
            continue
        parts = line.split("\t")
        name, path = parts[0], parts[1]
        fields = dict(p.split(":", 1) for p in parts[3:] if ":" in p)
        if fields.get("access") in ("private", "protected"):
            continue
        scope = fields.get("class") or fields.get("struct") or ""
        if name.startswith(("operator", "~")) or name == scope.split("::")[-1]:
            continue
        names.setdefault(name, set()).add(path)
    return names


def read_allow():
    allowed = {}
    with open(ALLOW, encoding="utf-8") as fh:
        for number, line in enumerate(fh, 1):
            name, _, reason = line.partition("#")
            name = name.strip()
            if not name:
                continue
            if not reason.strip():
                sys.exit(f"{ALLOW}:{number}: {name} has no reason")
            allowed[name] = reason.strip()
    return allowed


def main():
    show_all = "--all" in sys.argv[1:]
    words, included = scan_above()
    defined = defined_in_platform(sorted(h for h in included if os.path.exists(os.path.join(ROOT, h))))
    allowed = read_allow()
    unused = sorted(n for n in defined if n not in words)
    bad = [n for n in unused if n not in allowed]
    stale = sorted(n for n in allowed if n not in unused)
    for name in unused if show_all else bad:
        where = ", ".join(sorted(defined[name]))
        mark = "" if name in bad else "  (allowed)"
        print(f"{name}\t{where}{mark}")
    for name in stale:
        print(f"unused-platform-names: {name} is in the allow-list but used above the platform or gone",
              file=sys.stderr)
    if bad:
        print(f"unused-platform-names: {len(bad)} name(s) defined in platform/ and unused above it; remove them "
              f"or add them to {os.path.relpath(ALLOW, ROOT)} with a reason", file=sys.stderr)
    return 1 if bad or stale else 0


if __name__ == "__main__":
    sys.exit(main())
