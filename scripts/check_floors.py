#!/usr/bin/env python3
"""Checks that the source folders under src/ form floors: a file includes only from its own
folder or from a folder on a lower floor, and no folders include each other in a circle.

Usage: check_floors.py [--graph] [SRC_DIR]
Prints every offending include and exits with 1 when one runs upward or sideways, when the
folders form a circle, or when a folder has no floor. --graph prints the folder graph too.
"""

import os
import re
import sys

# The floors, bottom first. A folder may include from folders on lower floors only; folders on
# the same floor do not know each other.
FLOORS = [
    ["io"],                   # devices: serial and network ports, GPIB, receive thread, data log
    ["model"],                # the settings record, its SQLite store, macros, window geometry
    ["widgets"],              # small reusable controls: buttons, lamps, tool bar, status bar
    ["views"],                # the output view and its store, the console, the find bar
    ["panels", "settings"],   # the device panels; the settings dialog and its pages
    ["app"],                  # the main window, its commands, the application
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"')


def floor_of(folder):
    for level, folders in enumerate(FLOORS):
        if folder in folders:
            return level
    return None


def scan(src):
    """Returns {(from, to): [(file, line number, text)]} for every include between folders."""
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    edges = {}
    for folder in folders:
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if not m or m.group(1) == folder or m.group(1) not in folders:
                            continue
                        rel = os.path.relpath(path, os.path.dirname(src))
                        edges.setdefault((folder, m.group(1)), []).append(
                            (rel, number, text.strip()))
    return folders, edges


def circles(folders, edges):
    """The strongly connected groups of more than one folder (Tarjan)."""
    graph = {f: sorted({b for (a, b) in edges if a == f}) for f in folders}
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for f in folders:
        if f not in index:
            visit(f)
    return groups


def main(argv):
    show_graph = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    src = os.path.abspath(args[0] if args else
                          os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
    folders, edges = scan(src)
    faults = 0

    if show_graph:
        print("Folder include graph (from -> to: includes):")
        for (a, b), incs in sorted(edges.items()):
            print(f"  {a} -> {b}: {len(incs)}")

    for folder in folders:
        if floor_of(folder) is None:
            print(f"src/{folder}/ has no floor: add it to FLOORS in {os.path.basename(__file__)}")
            faults += 1

    for (a, b), incs in sorted(edges.items()):
        fa, fb = floor_of(a), floor_of(b)
        if fa is None or fb is None or fb < fa:
            continue
        way = "upward" if fb > fa else "sideways"
        for rel, number, text in incs:
            print(f"{rel}:{number}: includes {way} ({a} -> {b}): {text}")
            faults += 1

    for group in circles(folders, edges):
        print("Folders in a circle: " + " <-> ".join(group))
        faults += 1

    if faults:
        print(f"{faults} floor fault(s). The floors, bottom first: " +
              " | ".join(", ".join(f) for f in FLOORS))
        return 1
    print("Floors hold: " + " | ".join(", ".join(f) for f in FLOORS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
