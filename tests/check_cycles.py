#!/usr/bin/env python3
"""No circles among the source files: a unit is a header with its .cpp (src/FOLDER/NAME), and
unit A depends on unit B when a file of A includes B's header. Every strongly connected group of
more than one unit is a circle; they are printed and the check fails.
Usage: check_cycles.py SOURCE_DIR"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+/[A-Za-z0-9_]+)\.h"')


def units(src):
    deps = {}
    for folder, _, files in os.walk(src):
        for name in files:
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            unit = os.path.relpath(os.path.join(folder, stem), src)
            targets = deps.setdefault(unit, set())
            with open(os.path.join(folder, name), errors="replace") as text:
                for line in text:
                    m = INCLUDE.match(line)
                    if m and m.group(1) != unit:
                        targets.add(m.group(1))
    return {u: {t for t in ts if t in deps} for u, ts in deps.items()}


def circles(deps):
    """Tarjan's strongly connected components, iterative."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in sorted(deps):
        if root in index:
            continue
        work = [(root, iter(sorted(deps[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(deps[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def main():
    src = os.path.join(sys.argv[1], "src")
    deps = units(src)
    if len(deps) < 50:
        print("only %d units under %s: wrong folder?" % (len(deps), src))
        return 1
    found = circles(deps)
    for group in found:
        print("circle: " + " <-> ".join(group))
        for unit in group:
            inside = sorted(t for t in deps[unit] if t in group)
            print("  %s includes %s" % (unit, ", ".join(inside)))
    if found:
        return 1
    print("cycles: %d units, no circles" % len(deps))
    return 0


if __name__ == "__main__":
    sys.exit(main())
