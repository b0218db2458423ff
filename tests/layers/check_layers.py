#!/usr/bin/env python3
"""Fails when a source file of one layer includes a header of a layer above it.

The layers, lowest first, and what each may include (cmake/LyrCore.cmake builds one
target per layer). The DSP and the file formats stand side by side.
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


def main(root: pathlib.Path) -> int:
    faults = []

    for layer, allowed in MAY_INCLUDE.items():
        for path in sorted((root / layer).glob("**/*")):
            if path.suffix not in (".h", ".cpp"):
                continue

            for folder in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if folder in MAY_INCLUDE and folder not in allowed:
                    faults.append(f"{path.relative_to(root)} includes {folder}/, a layer above {layer}/")

    for fault in faults:
        print(fault)

    print(f"{len(faults)} include(s) reaching up a layer")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
