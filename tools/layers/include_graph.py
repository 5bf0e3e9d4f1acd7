#!/usr/bin/env python3
"""Checks that folders include one another one way only.

Every source outside tests/ and fuzz/ is read for its quoted includes. A folder is a
top-level folder, except that platform/ and tools/ count each module below them as
a folder of its own. The check fails when two folders reach each other through
includes (a cycle in the folder graph). Inside the folders of LOOP_FREE_FOLDERS it
also fails when two units (a header with its source) reach each other. Run from
the top of the tree, or give it.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SPLIT_FOLDERS = ("platform", "tools")
SKIP_PARTS = {"tests", "fuzz", "build"}
# Folders whose units must not include each other round in a loop either.
LOOP_FREE_FOLDERS = ("platform/ui",)


def folder_of(path):
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if parts[0] in SPLIT_FOLDERS and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def sources(top):
    for root, dirs, files in os.walk(top):
        rel = os.path.relpath(root, top)
        dirs[:] = [d for d in dirs if d not in SKIP_PARTS and not d.startswith(".") and not d.startswith("build")]
        for name in files:
            if name.endswith((".h", ".cpp")):
                yield os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/")


def folder_graph(top):
    graph = {}
    for path in sources(top):
        here = folder_of(path)
        if here is None:
            continue
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
            for target in INCLUDE.findall(f.read()):
                there = folder_of(target)
                if there is not None and there != here and os.path.exists(os.path.join(top, target)):
                    graph.setdefault(here, {}).setdefault(there, []).append(path + " -> " + target)
    return graph


def unit_graph(top, folder):
    """Units of one folder (path without extension) and the units they include."""
    graph = {}
    for path in sources(top):
        if folder_of(path) != folder:
            continue
        unit = path.rsplit(".", 1)[0]
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
            for target in INCLUDE.findall(f.read()):
                other = target.rsplit(".", 1)[0]
                if folder_of(target) == folder and other != unit and os.path.exists(os.path.join(top, target)):
                    graph.setdefault(unit, {}).setdefault(other, []).append(path + " -> " + target)
    return graph


def report(what, graph, cycle):
    print(what + ": " + " -> ".join(cycle))
    for a, b in zip(cycle, cycle[1:]):
        for edge in graph[a][b][:3]:
            print("  " + edge)


def find_cycle(graph):
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, {})):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if state.get(nxt) is None:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if state.get(node) is None:
            found = visit(node)
            if found:
                return found
    return None


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else "."
    graph = folder_graph(top)
    cycle = find_cycle(graph)
    if cycle:
        report("folders include each other", graph, cycle)
        return 1
    for folder in LOOP_FREE_FOLDERS:
        units = unit_graph(top, folder)
        cycle = find_cycle(units)
        if cycle:
            report("files of " + folder + " include each other", units, cycle)
            return 1
    print("folder includes run one way (%d folders)" % len(graph))
    return 0


if __name__ == "__main__":
    sys.exit(main())
