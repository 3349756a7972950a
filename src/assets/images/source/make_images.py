#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Vantrel's mark, logos and splash as SVG (the wordmark as outlines, so the files need no
fonts) and renders them to the PNGs the program shows.

usage: make_images.py WORDMARK_FONT.ttf
The font is the Outfit 600 file the build gathers (build/share/fonts/outfit-600.ttf).
Needs python3-fonttools and rsvg-convert (librsvg2-bin).
"""
import os
import subprocess
import sys

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.dirname(HERE)
BRAND = "#fb4137"


def wordmark(font_path, text, size, x, baseline, fill, letter_spacing=0.0):
    """The text as one SVG path, `size` pixels high per em, starting at (x, baseline)."""
    font = TTFont(font_path)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = size / font["head"].unitsPerEm
    pen = SVGPathPen(glyphs)
    cursor = 0.0
    for ch in text:
        name = cmap[ord(ch)]
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, x + cursor, baseline)))
        cursor += glyphs[name].width * scale + letter_spacing
    return f'<path fill="{fill}" d="{pen.getCommands()}"/>', cursor


def mark(x, y, size):
    """The product mark: a red tile with a monitor whose screen holds a connected V."""
    s = size / 512
    return f'''<g transform="translate({x} {y}) scale({s})">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#ff6a55"/>
      <stop offset="0.55" stop-color="{BRAND}"/>
      <stop offset="1" stop-color="#d92a20"/>
    </linearGradient>
    <linearGradient id="screen" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.22"/>
      <stop offset="1" stop-color="#ffffff" stop-opacity="0.06"/>
    </linearGradient>
  </defs>
  <rect width="512" height="512" rx="116" fill="url(#tile)"/>
  <rect x="84" y="112" width="344" height="236" rx="34" fill="url(#screen)" stroke="#ffffff" stroke-width="28"/>
  <path d="M236 348 h40 v42 h-40 z" fill="#ffffff"/>
  <rect x="168" y="384" width="176" height="30" rx="15" fill="#ffffff"/>
  <path d="M178 184 L256 274 L334 184" fill="none" stroke="#ffffff" stroke-width="30" stroke-linecap="round" stroke-linejoin="round"/>
  <circle cx="178" cy="184" r="25" fill="#ffffff"/>
  <circle cx="334" cy="184" r="25" fill="#ffffff"/>
  <circle cx="256" cy="274" r="25" fill="#ffffff"/>
  <circle cx="256" cy="274" r="11" fill="{BRAND}"/>
</g>'''


def svg(width, height, body, background=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{background}{body}\n</svg>\n')


def logo(font_path, text_fill):
    height, mark_size = 320, 256
    text, text_width = wordmark(font_path, "Vantrel", 196, 0, 0, text_fill, letter_spacing=-2)
    gap = 44
    width = int(32 + mark_size + gap + text_width + 32)
    baseline = 32 + mark_size / 2 + 196 * 0.35
    body = mark(32, 32, mark_size) + f'\n<g transform="translate({32 + mark_size + gap} {baseline})">{text}</g>'
    return svg(width, height, body)


def splash(font_path):
    width, height, mark_size = 1600, 1000, 240
    background = f'''<defs>
  <radialGradient id="glow" cx="0.5" cy="0.44" r="0.62">
    <stop offset="0" stop-color="#3a1f24"/>
    <stop offset="0.45" stop-color="#1c222c"/>
    <stop offset="1" stop-color="#12171e"/>
  </radialGradient>
</defs>
<rect width="{width}" height="{height}" fill="url(#glow)"/>
'''
    text, text_width = wordmark(font_path, "Vantrel", 120, 0, 0, "#f1f4f8", letter_spacing=-1)
    top = 330
    body = mark((width - mark_size) / 2, top, mark_size)
    body += f'\n<g transform="translate({(width - text_width) / 2} {top + mark_size + 150})">{text}</g>'
    body += f'\n<rect x="{width / 2 - 36}" y="{top + mark_size + 196}" width="72" height="6" rx="3" fill="{BRAND}"/>'
    return svg(width, height, body, background)


def main(font_path):
    outputs = {
        "vantrel-mark.svg": svg(512, 512, mark(0, 0, 512)),
        "vantrel-logo-light.svg": logo(font_path, "#101213"),
        "vantrel-logo-dark.svg": logo(font_path, "#ffffff"),
        "splash.svg": splash(font_path),
    }
    for name, text in outputs.items():
        with open(os.path.join(HERE, name), "w") as f:
            f.write(text)
    for name in ("vantrel-logo-light", "vantrel-logo-dark", "splash"):
        subprocess.run(["rsvg-convert", "-o", os.path.join(IMAGES, name + ".png"), os.path.join(HERE, name + ".svg")], check=True)
    subprocess.run(["rsvg-convert", "-w", "256", "-h", "256", "-o", os.path.join(IMAGES, "vantrel-mark.png"),
                    os.path.join(HERE, "vantrel-mark.svg")], check=True)


if __name__ == "__main__":
    main(sys.argv[1])
