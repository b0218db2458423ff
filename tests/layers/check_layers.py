#!/usr/bin/env python3
"""Fails when a source file of one layer includes a header of a layer above it.

The layers, lowest first, and what each may include (cmake/LyrCore.cmake builds one
target per layer). The DSP and the file formats stand side by side.

Inside editor/ the rooms are ordered the same way: a room may include its own files
and those of the rooms before it, and only the files at editor/'s top (the window and
what makes it) may include the top.
"""
import pathlib
import re
import sys

MAY_INCLUDE = {
    "shared": {"shared"},
    "engine": {"shared", "engine"},
    "library": {"shared", "library"},
    "presets": {"shared", "engine", "library", "presets"},
    "processor": {"shared", "engine", "library", "presets", "processor"},
    "editor": {"shared", "engine", "library", "presets", "processor", "editor"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/', re.MULTILINE)

EDITOR_ROOMS = ["window", "text", "vector", "widgets", "curves", "browser", "panel"]
EDITOR_INCLUDE = re.compile(r'^\s*#\s*include\s+"editor/([^"]+)"', re.MULTILINE)


def editor_room_of(relative: str) -> int:
    """The rank of the room an editor path lies in (relative to editor/); the top ranks last."""
    parts = relative.split("/")
    if len(parts) > 1 and parts[0] in EDITOR_ROOMS:
        return EDITOR_ROOMS.index(parts[0])
    return len(EDITOR_ROOMS)


def editor_room_faults(root: pathlib.Path) -> list:
    faults = []
    editor = root / "editor"

    for path in sorted(editor.glob("**/*")):
        if path.suffix not in (".h", ".cpp"):
            continue

        relative = path.relative_to(editor).as_posix()
        if len(relative.split("/")) > 1 and relative.split("/")[0] not in EDITOR_ROOMS:
            faults.append(f"editor/{relative} lies in a room the layer check does not know")
            continue

        rank = editor_room_of(relative)
        for included in EDITOR_INCLUDE.findall(path.read_text(encoding="utf-8")):
            if editor_room_of(included) > rank:
                faults.append(f"editor/{relative} includes editor/{included}, a room above its own")

    return faults


def main(root: pathlib.Path) -> int:
    faults = []

    for layer, allowed in MAY_INCLUDE.items():
        for path in sorted((root / layer).glob("**/*")):
            if path.suffix not in (".h", ".cpp"):
                continue

            for folder in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if folder in MAY_INCLUDE and folder not in allowed:
                    faults.append(f"{path.relative_to(root)} includes {folder}/, a layer above {layer}/")

    faults += editor_room_faults(root)

    for fault in faults:
        print(fault)

    print(f"{len(faults)} include(s) reaching up a layer")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
