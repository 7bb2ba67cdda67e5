"""Tree containers in the installer's pack format, made from a description
rather than a folder: names no file system of the test machine would take
(device names, '?', a trailing dot) go into an installer as a crafted one
would carry them.

    tree = ("Lumenmere", [("Lumenmere.exe", b"..."), ("dir.", [("x.txt", b"x")])])
    data = container(tree)

A file is (name, bytes), a directory (name, [children]); the first item is
the root directory.  Entries stand in depth-first pre-order, each directory
followed by its subtree, with the sibling, parent and child links and
counts the reader expects."""
import struct

SIGNATURE = struct.pack("<6I", 0x15678ADC, 0x22567855, 0xF3356DAA, 0xEEA23459, 0x41453B0C, 0x166CA81A)
HEADER, ENTRY = 44, 96


def _is_dir(item):
    return isinstance(item[1], list)


def container(tree):
    entries = []  # dicts in pre-order
    data = bytearray()

    def add(item, parent):
        index = len(entries)
        e = {"name": item[0], "kind": 1 if _is_dir(item) else 0, "parent": parent, "next": 0, "prev": 0,
             "first": 0, "a": 0, "b": 0, "sum": 0}
        entries.append(e)
        if not _is_dir(item):
            e["a"], e["b"] = len(data), len(item[1])
            e["sum"] = sum(item[1]) & 0xFFFFFFFF
            data.extend(item[1])
            return index
        children = item[1]
        dirs = sum(1 for c in children if _is_dir(c))
        files = len(children) - dirs
        e["a"], e["b"] = (files, dirs) if index == 0 else (dirs, files)
        previous = 0
        for child in children:
            i = add(child, index)
            if previous:
                entries[previous]["next"] = i
                entries[i]["prev"] = previous
            elif index != 0:
                e["first"] = i
            previous = i
        return index

    add(tree, 0)
    root = entries[0]
    root["kind"], root["parent"] = 0, 0
    total = HEADER + ENTRY * len(entries) + len(data)
    out = bytearray(SIGNATURE + struct.pack("<5I", 0, total, len(entries), 0, 0))
    for e in entries:
        name = e["name"].encode("utf-8")
        if len(name) > 63:
            raise ValueError("member name longer than 63 bytes: %r" % e["name"])
        out += name.ljust(64, b"\0")
        out += struct.pack("<8I", e["sum"], e["kind"], e["a"], e["b"], e["next"], e["prev"], e["parent"], e["first"])
    return bytes(out + data)


def folder_tree(path, name=None):
    """The tree of a folder on disk (sorted), for adding to."""
    import os
    children = []
    for entry in sorted(os.listdir(path)):
        full = os.path.join(path, entry)
        if os.path.isdir(full):
            children.append(folder_tree(full))
        else:
            with open(full, "rb") as f:
                children.append((entry, f.read()))
    return (name or os.path.basename(path), children)
