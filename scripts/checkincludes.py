#!/usr/bin/python3
"""Include rules of the two libraries.

Usage: checkincludes.py <source root> <build root> <library source list> [<Qt include dir>...]

The source list holds the line "base", the sources of vexlor_base one a line,
the line "ui" and the sources of vexlor_ui. Fails (exit status 1, one line per
fault with file:line) when
- a source of vexlor_base includes a header of vexlor_ui, a header listed in
  neither library, a form header (ui_*.h) or a Qt Widgets header;
- folders include each other's headers in a cycle (folder A includes a header
  of folder B which, directly or through other folders, includes one of A).
An include is the project's when the file it names is in the source tree,
whether it is written with quotes or angle brackets.
With --edges, prints the folder-to-folder include edges and exits.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_lists(path, root, build):
    libs = {'base': [], 'ui': []}
    current = None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if line in libs:
                current = line
            elif line and current:
                full = os.path.realpath(line if os.path.isabs(line) else os.path.join(root, line))
                # Sources the build generates (moc, uic, resources) are no part of the rule.
                if full.startswith(root + os.sep) and not full.startswith(build + os.sep) \
                        and os.path.isfile(full):
                    libs[current].append(os.path.relpath(full, root))
    return libs


def includes(root, source):
    """(line, "<" or '"', the included file). A quoted name that is a file
    beside the source comes as its path from the root; a name in angle
    brackets is looked up from the root only, as the compiler does."""
    with open(os.path.join(root, source), encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.group(1), m.group(2)
            beside = os.path.normpath(os.path.join(os.path.dirname(source), name))
            if kind == '"' and not os.path.isfile(os.path.join(root, name)) \
                    and os.path.isfile(os.path.join(root, beside)):
                name = beside
            yield number, kind, name


def project_file(root, name):
    """Whether an included name is a file of the source tree."""
    full = os.path.realpath(os.path.join(root, name))
    return full.startswith(root + os.sep) and os.path.isfile(full)


def widgets_headers(qt_dirs):
    names = set()
    for d in qt_dirs:
        if os.path.basename(os.path.normpath(d)) == 'QtWidgets' and os.path.isdir(d):
            names.update(os.listdir(d))
    return names


def library_of(header, libs):
    """The library a project header belongs to: the one that lists it, or
    the one that lists the source of the same name beside it."""
    stem = os.path.splitext(header)[0]
    for lib in ('base', 'ui'):
        listed = libs[lib]
        if header in listed or any(os.path.splitext(s)[0] == stem for s in listed):
            return lib
    return None


def folder_edges(root, sources):
    edges = {}
    for source in sources:
        here = os.path.dirname(source)
        for number, kind, name in includes(root, source):
            if not project_file(root, name):
                continue
            there = os.path.dirname(name)
            if there != here:
                edges.setdefault((here, there), f'{source}:{number}: {name}')
    return edges


def cycles(edges):
    """Strongly connected groups of more than one folder (Tarjan)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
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

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return groups


def main(argv):
    show_edges = '--edges' in argv
    argv = [a for a in argv if a != '--edges']
    if len(argv) < 4:
        print(__doc__)
        return 2
    root = os.path.realpath(argv[1])
    libs = read_lists(argv[3], root, os.path.realpath(argv[2]))
    if not libs['base'] or not libs['ui']:
        print('checkincludes: the source list names no sources of one library')
        return 2
    widgets = widgets_headers(argv[4:])
    faults = []

    for source in libs['base']:
        for number, kind, name in includes(root, source):
            where = f'{source}:{number}: includes {kind}{name}{">" if kind == "<" else kind}'
            base_name = os.path.basename(name)
            if base_name.startswith('ui_'):
                faults.append(f'{where}: a form header, in the window-free library')
            elif kind == '<' and (name.startswith('QtWidgets/') or base_name in widgets):
                faults.append(f'{where}: a Qt Widgets header, in the window-free library')
            elif project_file(root, name):
                lib = library_of(name, libs)
                if lib == 'ui':
                    faults.append(f'{where}: a header of the window library, in the window-free library')
                elif lib is None:
                    faults.append(f'{where}: a header listed in neither library')

    edges = folder_edges(root, libs['base'] + libs['ui'])
    if show_edges:
        for (a, b), example in sorted(edges.items()):
            print(f'{a} -> {b}    ({example})')
        return 0
    for group in cycles(edges):
        faults.append('folders include each other in a cycle: ' + ', '.join(group))
        for (a, b), example in sorted(edges.items()):
            if a in group and b in group:
                faults.append(f'  {a} -> {b}: {example}')

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f'include rules hold: {len(libs["base"])} window-free and {len(libs["ui"])} window sources, '
          f'{len(edges)} folder edges, no cycle')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
