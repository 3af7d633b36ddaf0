#!/usr/bin/env python3
"""Writes the development servers' fixture catalogue into assets/devserver/.

The output is deterministic: running the script again gives the same files byte for byte.
It writes games.json, series.json, offers.json, chat.json and the PNG art under images/
(icons, banners and screenshots of every game, one icon per series). Each picture is a flat
coloured card with a shape and the game's number, small enough to stay a few KB.

Usage: devserver/tools/make_fixture.py [OUTPUT_DIR]   (default: assets/devserver beside the tree)
"""

import json
import os
import struct
import sys
import zlib

MB = 1024 * 1024

# name, colour (RGB), description
SERIES = [
    ("Garden Tales", (76, 160, 88), "Grow a garden from one seed to a green kingdom."),
    ("Star Harbor", (58, 92, 178), "Run a busy space port at the edge of the map."),
    ("Mystic Manor", (128, 64, 150), "Find hidden objects in an old house full of riddles."),
    ("Pixel Bakery", (204, 120, 52), "Bake, decorate and sell cakes against the clock."),
]

SUBTITLES = [
    "The First Seed", "Rainy Season", "Night Bloom", "The Greenhouse", "Winter Roots",
    "Harvest Moon", "The Great Hedge", "Back to the Soil",
    "Docking Bay", "Cargo Rush", "Nebula Nights", "Solar Storm", "The Far Gate",
    "Moon Market", "Comet Trail", "Home Orbit",
    "The Locked Room", "Whispering Halls", "The Clockmaker", "Attic Secrets",
    "The Lost Portrait", "Cellar Lights", "The Last Key",
    "Morning Rolls", "Sugar Rush", "Royal Wedding", "Midnight Oven", "Festival Fair",
    "Chocolate Dreams", "Grand Opening",
]

# games per series; 8 + 8 + 7 + 7 = 30
SERIES_SIZES = [8, 8, 7, 7]

# packet sizes per game id; a few large ones so that download progress is visible
LARGE = {3: [40 * MB], 12: [8 * MB, 33 * MB], 21: [32 * MB, 2 * MB, 600 * 1024]}

DIGITS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
}


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [bytearray(bytes(colour) * width) for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x * 3:x * 3 + 3] = bytes(colour)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.pixels[y]
            lo, hi = max(0, x0), min(self.width, x1)
            if lo < hi:
                row[lo * 3:hi * 3] = bytes(colour) * (hi - lo)

    def circle(self, cx, cy, r, colour):
        for y in range(cy - r, cy + r + 1):
            dy = y - cy
            span = int((r * r - dy * dy) ** 0.5)
            self.rect(cx - span, y, cx + span + 1, y + 1, colour)

    def triangle(self, cx, cy, r, colour):
        for y in range(cy - r, cy + r + 1):
            half = (y - (cy - r)) // 2
            self.rect(cx - half, y, cx + half + 1, y + 1, colour)

    def diamond(self, cx, cy, r, colour):
        for y in range(cy - r, cy + r + 1):
            half = r - abs(y - cy)
            self.rect(cx - half, y, cx + half + 1, y + 1, colour)

    def text(self, x, y, text, scale, colour):
        for ch in text:
            glyph = DIGITS[ch]
            for gy, line in enumerate(glyph):
                for gx, bit in enumerate(line):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale,
                                  y + (gy + 1) * scale, colour)
            x += 6 * scale

    def png(self):
        raw = b"".join(b"\x00" + bytes(row) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def shade(colour, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in colour)


def draw_shape(canvas, kind, cx, cy, r, colour):
    if kind == 0:
        canvas.circle(cx, cy, r, colour)
    elif kind == 1:
        canvas.rect(cx - r, cy - r, cx + r, cy + r, colour)
    elif kind == 2:
        canvas.triangle(cx, cy, r, colour)
    else:
        canvas.diamond(cx, cy, r, colour)


def label_width(text, scale):
    return len(text) * 6 * scale - scale


def icon(game_id, colour):
    c = Canvas(256, 256, colour)
    c.rect(0, 200, 256, 256, shade(colour, 0.7))
    draw_shape(c, game_id % 4, 128, 100, 64, shade(colour, 1.45))
    label = str(game_id)
    c.text(128 - label_width(label, 6) // 2, 208, label, 6, (255, 255, 255))
    return c.png()


def banner(game_id, colour):
    c = Canvas(512, 224, shade(colour, 0.8))
    c.rect(0, 0, 512, 24, shade(colour, 0.55))
    c.rect(0, 200, 512, 224, shade(colour, 0.55))
    for i in range(3):
        draw_shape(c, (game_id + i) % 4, 96 + i * 80, 112, 34 - i * 6, shade(colour, 1.3 + i * 0.1))
    label = str(game_id)
    c.text(400 - label_width(label, 10) // 2, 77, label, 10, (255, 255, 255))
    return c.png()


def screenshot(game_id, index, colour):
    c = Canvas(320, 180, shade(colour, 0.6 + 0.2 * index))
    for k in range(4):
        x = 40 + k * 80
        draw_shape(c, (game_id + k + index) % 4, x, 90, 26, shade(colour, 1.2 + 0.1 * k))
    label = "%d%d" % (game_id % 10, index + 1)
    c.text(8, 8, label, 3, (255, 255, 255))
    return c.png()


def series_icon(index, colour):
    c = Canvas(256, 256, shade(colour, 0.9))
    for k in range(4):
        draw_shape(c, k, 64 + (k % 2) * 128, 64 + (k // 2) * 96, 40, shade(colour, 1.4))
    label = "S%d" % (index + 1)
    c.text(128 - label_width(label, 6) // 2, 208, label, 6, (255, 255, 255))
    return c.png()


def small_packets(game_id):
    # 1 to 3 small packets of a few hundred KB, varied by the game id
    count = 1 + game_id % 3
    return [(48 + (game_id * 37 + k * 101) % 900) * 1024 for k in range(count)]


def packet_names(count):
    names = ["main.pak", "levels.pak", "music.pak", "extra.pak"]
    return names[:count]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets",
                                                             "devserver")
    out = os.path.normpath(out)
    images = os.path.join(out, "images")
    os.makedirs(images, exist_ok=True)

    games = []
    series = []
    game_id = 0
    for s_index, (s_name, colour, s_desc) in enumerate(SERIES):
        ids = []
        for number in range(1, SERIES_SIZES[s_index] + 1):
            game_id += 1
            ids.append(game_id)
            sub = SUBTITLES[game_id - 1]
            categories = []
            if game_id % 5 in (1, 3):
                categories.append("recommended")
            if game_id % 4 == 2:
                categories.append("popular")
            sizes = LARGE.get(game_id, small_packets(game_id))
            entry = {
                "ID": game_id,
                "name": "%s %d" % (s_name, number),
                "series": s_name,
                "number_in_series": number,
                "sub_title": sub,
                "description": "%s Chapter %d: %s." % (s_desc, number, sub),
                # "new" games are those released within the last 59 days
                "release_days_ago": (game_id * 11) % 140,
                "icon": "images/game_%02d_icon.png" % game_id,
                "screenshots": ["images/game_%02d_shot_%d.png" % (game_id, k) for k in (1, 2)],
                "bannerUrl": "images/game_%02d_banner.png" % game_id,
                "bannerText": "%s: %s" % (s_name, sub),
                "categories": categories,
                "packets": [{"ID": n, "size": z} for n, z in zip(packet_names(len(sizes)), sizes)],
            }
            if number == 1:
                entry["bannerSlotNumber"] = s_index + 1
            games.append(entry)
            with open(os.path.join(images, "game_%02d_icon.png" % game_id), "wb") as f:
                f.write(icon(game_id, colour))
            with open(os.path.join(images, "game_%02d_banner.png" % game_id), "wb") as f:
                f.write(banner(game_id, colour))
            for k in (1, 2):
                with open(os.path.join(images, "game_%02d_shot_%d.png" % (game_id, k)), "wb") as f:
                    f.write(screenshot(game_id, k - 1, colour))
        series.append({
            "ID": s_index + 1,
            "name": s_name,
            "description": s_desc,
            "games": ids,
            "iconUrl": "images/series_%d_icon.png" % (s_index + 1),
        })
        with open(os.path.join(images, "series_%d_icon.png" % (s_index + 1)), "wb") as f:
            f.write(series_icon(s_index, colour))

    offers = [
        {"ID": 1, "name": "Spring Sale", "description": "Garden Tales at a third off.",
         "gameIds": ["1", "2", "3"], "member": {"percent": 33}},
        {"ID": 2, "name": "Space Week", "description": "Two Star Harbor chapters on sale.",
         "gameIds": ["9", "12"], "member": {"percent": 50}},
        {"ID": 3, "name": "Bakery Club", "description": "Club members play the bakery first.",
         "gameIds": ["24", "25"], "member": {"percent": ""}},
    ]

    chat = {
        "settings": {"type": ["general", "puzzles", "news"], "max_message_length": 200},
        "history": {
            "en_general": [
                {"sName": "Mia", "msg": "Hello everyone!"},
                {"sName": "Tom", "msg": "Has anyone finished Mystic Manor 3?"},
            ],
            "en_news": [{"sName": "Hub", "msg": "Two new Pixel Bakery chapters are out."}],
        },
    }

    def write(name, value):
        with open(os.path.join(out, name), "w") as f:
            json.dump(value, f, indent=2)
            f.write("\n")

    write("games.json", {"games": games})
    write("series.json", {"series": series})
    write("offers.json", {"offers": offers})
    write("chat.json", chat)


if __name__ == "__main__":
    main()
