# SPDX-License-Identifier: GPL-3.0-or-later
"""Joins the Basic Latin and Latin Extended subsets of each web font weight into one TrueType file,
so that one family covers Polish letters (two files of one family would hide each other).

usage: merge_font_subsets.py OUTPUT_DIR SOURCE_DIR...
A SOURCE_DIR holds <family>-latin-<weight>-normal.woff and <family>-latin-ext-<weight>-normal.woff.
Up-to-date outputs are left alone.
"""
import os
import re
import sys

from fontTools.merge import Merger

PATTERN = re.compile(r"^(?P<family>.+)-latin-(?P<weight>[0-9]+)-normal\.woff$")


def main(out_dir, source_dirs):
    os.makedirs(out_dir, exist_ok=True)
    for source in source_dirs:
        for name in sorted(os.listdir(source)):
            match = PATTERN.match(name)
            if not match:
                continue
            family, weight = match.group("family"), match.group("weight")
            inputs = [os.path.join(source, name)]
            extended = os.path.join(source, f"{family}-latin-ext-{weight}-normal.woff")
            if os.path.exists(extended):
                inputs.append(extended)
            output = os.path.join(out_dir, f"{family}-{weight}.ttf")
            if os.path.exists(output) and all(os.path.getmtime(output) >= os.path.getmtime(i) for i in inputs):
                continue
            font = Merger().merge(inputs)
            font.flavor = None
            font.save(output)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
