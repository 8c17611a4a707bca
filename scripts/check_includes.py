#!/usr/bin/env python3
"""Fails when the folders of src/ include each other in a loop.

Every quoted #include of every source under src/ is resolved the way the build resolves
it (beside the including file, then src/, then src/platform/), and gives an arrow from
the including file's part to the included file's part. A part is a folder of src/
(netproto, server, battle, ...), and inside src/platform/ each facility's folder
(platform/core, platform/render, ...): the engine is one library, so only this check
keeps its facilities layered. A loop of arrows between
folders is reported with the includes that make it, and the exit status is 1.

    python3 scripts/check_includes.py [SRC_DIR]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.inl')


def part(folder):
    pieces = folder.split(os.sep)
    return '/'.join(pieces[:2]) if pieces[0] == 'platform' and len(pieces) > 1 else pieces[0]


def folder_graph(src):
    roots = [src, os.path.join(src, 'platform')]
    edges = {}  # (from, to) -> [(file, include)]
    for base, _, files in os.walk(src):
        for name in files:
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(base, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            here = part(os.path.relpath(base, src))
            for inc in INCLUDE.findall(text):
                for root in [base] + roots:
                    target = os.path.normpath(os.path.join(root, inc))
                    if os.path.isfile(target):
                        break
                else:
                    continue  # a header from outside src/
                there = part(os.path.relpath(os.path.dirname(target), src))
                if there != here:
                    edges.setdefault((here, there), []).append((os.path.relpath(path, src), inc))
    return edges


def loops(edges):
    """Strongly connected groups of more than one folder (Tarjan's algorithm)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                out.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'src')
    src = os.path.normpath(src)
    edges = folder_graph(src)
    found = loops(edges)
    for group in found:
        print('include loop between folders: ' + ' <-> '.join(group))
        members = set(group)
        for (a, b), why in sorted(edges.items()):
            if a in members and b in members:
                for path, inc in why:
                    print(f'  {a} -> {b}: {path} includes "{inc}"')
    if found:
        return 1
    print(f'no include loop between the folders of {src}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
