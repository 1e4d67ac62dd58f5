#!/usr/bin/env python3
"""Checks every quoted include of the sources against the table of rooms in
docs/ARCHITECTURE.md: a file may include its own room's files and those of
the rooms its room's row names, and the table itself runs one way. Each
room's README.md says the same in its "May include:" line. Names each
include that crosses the table, each circle in it, each source file that
lies in no room and each README that says otherwise, and exits 1 if there
is any."""

import pathlib
import re
import sys

SOURCE_TOPS = ("platform", "server", "runtime", "kerbix", "fragments", "pages")
ROW = re.compile(r"^\| `([^`]+)` \|[^|]*\|([^|]*)\|\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_table(notes):
    rooms = {}
    for line in notes.read_text(encoding="utf-8").splitlines():
        row = ROW.match(line)
        if row:
            rooms[row.group(1)] = re.findall(r"`([^`]+)`", row.group(2))
    return rooms


def room_of(path, rooms):
    """The innermost room that holds `path`, or None."""
    holding = [room for room in rooms if path.startswith(room + "/")]
    return max(holding, key=len) if holding else None


def allowed(source_room, target_room, rooms):
    if target_room == source_room:
        return True
    return any(target_room == named or target_room.startswith(named + "/") for named in rooms[source_room])


def cycle_faults(rooms):
    """The table itself runs one way: no room reaches itself through the rooms it may include."""
    def named(room):
        return [r for r in rooms if r != room and any(r == n or r.startswith(n + "/") for n in rooms[room])]
    faults, state = [], {}
    def visit(room, path):
        state[room] = "open"
        for target in named(room):
            if state.get(target) == "open":
                faults.append("the table runs in a circle: " + " -> ".join(path[path.index(target):] + [target]))
            elif target not in state:
                visit(target, path + [target])
        state[room] = "done"
    for room in rooms:
        if room not in state:
            visit(room, [room])
    return faults


def readme_faults(tree, rooms):
    faults = []
    for room, names in rooms.items():
        readme = tree / room / "README.md"
        text = readme.read_text(encoding="utf-8") if readme.exists() else ""
        said = re.search(r"May include:(.*?)(\(|$)", text, re.S)
        if not said:
            faults.append(f"{room}/README.md: no line saying what the room may include")
        elif re.findall(r"`([^`]+)`", said.group(1)) != names:
            faults.append(f"{room}/README.md: may include other rooms than the table says")
    return faults


def main():
    tree = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    rooms = read_table(tree / "docs" / "ARCHITECTURE.md")
    if not rooms:
        print("docs/ARCHITECTURE.md has no table of rooms")
        return 1
    faults = cycle_faults(rooms) + readme_faults(tree, rooms)
    for top in SOURCE_TOPS:
        for source in sorted((tree / top).rglob("*")):
            if source.suffix not in (".cpp", ".hpp"):
                continue
            path = source.relative_to(tree).as_posix()
            source_room = room_of(path, rooms)
            if source_room is None:
                faults.append(f"{path}: in no room of the table")
                continue
            for included in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
                target_room = room_of(included, rooms)
                if target_room is None or not allowed(source_room, target_room, rooms):
                    faults.append(f"{path}: {source_room} may not include {included}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
