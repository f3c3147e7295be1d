"""The PC's text screen for the Python tests: the screen dump, code page 437 and the screen
fixtures of tests/fixtures, read, compared and written as the C++ harness (tests/harness) does.

Code page 437 is the host's own table: the build writes it from host/terminal/code_page.h to
BUILD/tests/support/code_page_437.json (the code_page_437 target). Call load_code_page(BUILD)
once before anything that shows or reads a glyph.

A fixture shows code 00h as U+2400 (so that it stays visible); a terminal, a picture and a
recording show it as a blank: glyph() and Screen.text() give the first, shown() and
Screen.shown_text() the second.
"""

import difflib
import json
import os

ROWS, COLUMNS = 25, 80
DUMP_BYTES = ROWS * COLUMNS * 2
# The cursor row of a hidden cursor.
HIDDEN = ROWS

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
CODE_PAGE_FILE = os.path.join("tests", "support", "code_page_437.json")
# As the harness names attributes: the commonest '.', the others in order of first use.
LEGEND_CHARACTERS = ".abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#%&*+=@"

_glyphs = []
_codes = {}


# ---- code page 437 -------------------------------------------------------------


def load_code_page(build_dir):
    """Reads the build's table; returns the 256 glyphs (fixture style)."""
    path = os.path.join(build_dir, CODE_PAGE_FILE)
    try:
        with open(path, encoding="utf-8") as file:
            points = json.load(file)["unicode"]
    except FileNotFoundError:
        raise FileNotFoundError(
            path + ": not there; build the host (target code_page_437)"
        ) from None
    if len(points) != 256:
        raise ValueError("%s: %d glyphs, not 256" % (path, len(points)))
    _glyphs[:] = [chr(point) for point in points]
    _codes.clear()
    for code, character in enumerate(_glyphs):
        _codes.setdefault(character, code)
    return list(_glyphs)


def _table():
    if not _glyphs:
        raise RuntimeError("screens.load_code_page(BUILD_DIR) has not been called")
    return _glyphs


def glyph(code):
    """The character of `code` as a fixture shows it."""
    return _table()[code]


def shown(code):
    """The character of `code` as the terminal, a picture or a recording shows it."""
    return " " if code == 0 else _table()[code]


def code_of(character):
    """The code whose glyph is `character`, or None."""
    _table()
    return _codes.get(character)


# ---- screens and the dump ----------------------------------------------------------


class Screen:
    """25 rows of 80 cells (character code and attribute) and the cursor: (row, column),
    (HIDDEN, 0) when hidden, None when not known (a dump has none)."""

    def __init__(self):
        self.chars = [[0x20] * COLUMNS for _ in range(ROWS)]
        self.attrs = [[0x07] * COLUMNS for _ in range(ROWS)]
        self.cursor = None

    def text(self, row, start=0, end=COLUMNS):
        table = _table()
        return "".join(table[code] for code in self.chars[row][start:end])

    def shown_text(self, row, start=0, end=COLUMNS):
        return "".join(shown(code) for code in self.chars[row][start:end])

    def rows(self):
        return [self.text(row) for row in range(ROWS)]

    def shown_rows(self):
        return [self.shown_text(row) for row in range(ROWS)]

    def cells(self):
        return [(row, column) for row in range(ROWS) for column in range(COLUMNS)]

    def cell(self, row, column):
        return self.chars[row][column], self.attrs[row][column]

    def copy(self):
        other = Screen()
        other.chars = [list(row) for row in self.chars]
        other.attrs = [list(row) for row in self.attrs]
        other.cursor = self.cursor
        return other


def cursor_at(row, column):
    """The cursor as a screen holds it: any row past the last is a hidden cursor."""
    return (HIDDEN, 0) if row >= ROWS else (row, column)


def from_video(data, cursor=None):
    """A screen from text video memory: character and attribute, row by row."""
    if len(data) < DUMP_BYTES:
        raise ValueError("%d bytes of video memory, not %d" % (len(data), DUMP_BYTES))
    screen = Screen()
    for row in range(ROWS):
        at = row * COLUMNS * 2
        screen.chars[row] = list(data[at : at + COLUMNS * 2 : 2])
        screen.attrs[row] = list(data[at + 1 : at + COLUMNS * 2 : 2])
    screen.cursor = cursor
    return screen


def read_dump(path):
    """The screen of a --dump file (the visible page, 4000 bytes); it holds no cursor."""
    with open(path, "rb") as file:
        data = file.read()
    if len(data) != DUMP_BYTES:
        raise ValueError("%s: %d bytes, not a screen dump of %d" % (path, len(data), DUMP_BYTES))
    return from_video(data)


# ---- fixtures ---------------------------------------------------------------------


def fixture_path(relative):
    return os.path.join(os.environ.get("FIXTURE_DIR", FIXTURES), relative)


def parse_fixture(text, name="fixture"):
    """A screen from a fixture's text: "screen", 25 rows, "attributes ...", 25 rows, and
    perhaps a cursor line; the cursor is None when it has none."""
    lines = text.split("\n")
    if len(lines) < 52 or lines[0] != "screen":
        raise ValueError(
            name + ': not a screen fixture ("screen", 25 rows, "attributes ...", 25 rows)'
        )
    screen = Screen()
    for row in range(ROWS):
        line = lines[1 + row]
        if len(line) != COLUMNS + 2 or line[0] != "|" or line[-1] != "|":
            raise ValueError("%s: text row %d is not 80 characters between bars" % (name, row))
        for column, character in enumerate(line[1:-1]):
            code = code_of(character)
            if code is None:
                raise ValueError(
                    "%s: row %d column %d is not a code page 437 glyph" % (name, row, column)
                )
            screen.chars[row][column] = code
    words = lines[26].split()
    if words[:1] != ["attributes"]:
        raise ValueError(name + ': line 27 should start with "attributes"')
    legend = {}
    for word in words[1:]:
        if len(word) != 4 or word[1] != "=":
            raise ValueError('%s: legend entry "%s" is not X=HH' % (name, word))
        legend[word[0]] = int(word[2:], 16)
    for row in range(ROWS):
        line = lines[27 + row]
        if len(line) != COLUMNS + 2 or line[0] != "|" or line[-1] != "|":
            raise ValueError("%s: attribute row %d is not 80 characters between bars" % (name, row))
        for column, mark in enumerate(line[1:-1]):
            if mark not in legend:
                raise ValueError(
                    "%s: attribute row %d uses '%s', which the legend does not give"
                    % (name, row, mark)
                )
            screen.attrs[row][column] = legend[mark]
    for line in lines[52:]:
        words = line.split()
        if words[:1] == ["cursor"] and len(words) > 1:
            hidden = words[1] == "hidden"
            screen.cursor = (HIDDEN, 0) if hidden else (int(words[1]), int(words[2]))
    return screen


def read_fixture(relative):
    """The fixture FIXTURE_DIR/relative (tests/fixtures unless FIXTURE_DIR says otherwise)."""
    path = fixture_path(relative)
    with open(path, encoding="utf-8") as file:
        return parse_fixture(file.read(), path)


def _legend(screens):
    """One mark per attribute, in order of first use over `screens`."""
    legend = {}
    for screen in screens:
        for row in screen.attrs:
            for attr in row:
                if attr not in legend:
                    count = len(legend)
                    legend[attr] = (
                        LEGEND_CHARACTERS[count] if count < len(LEGEND_CHARACTERS) else "?"
                    )
    return legend


def _legend_text(legend):
    return " ".join("%s=%02X" % (mark, attr) for attr, mark in legend.items())


def _cursor_text(cursor):
    if cursor is None:
        return "none"
    return "hidden" if cursor[0] >= ROWS else "%d %d" % cursor


def format_fixture(screen, with_cursor=True):
    """The screen as a fixture file, as the harness writes one."""
    uses = {}
    for row in screen.attrs:
        for attr in row:
            uses[attr] = uses.get(attr, 0) + 1
    commonest = max(uses, key=uses.get)  # the first of the most used, in order of first use
    legend = {commonest: LEGEND_CHARACTERS[0]}
    legend.update((attr, None) for attr in uses if attr != commonest)
    for number, attr in enumerate(list(legend)[1:], 1):
        legend[attr] = LEGEND_CHARACTERS[number] if number < len(LEGEND_CHARACTERS) else "?"
    lines = ["screen"] + ["|%s|" % screen.text(row) for row in range(ROWS)]
    lines.append("attributes " + _legend_text(legend))
    lines += ["|%s|" % "".join(legend[attr] for attr in row) for row in screen.attrs]
    if with_cursor and screen.cursor is not None:
        lines.append("cursor " + _cursor_text(screen.cursor))
    return "\n".join(lines) + "\n"


def write_fixture(relative, screen, with_cursor=True):
    path = fixture_path(relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(format_fixture(screen, with_cursor))
    return path


def screen_diff(expected, actual, skip=frozenset()):
    """Empty when the screens agree outside the cells `skip` (and in the cursor, where
    `expected` has one); else a unified diff, expected (-) against actual (+), of the text
    rows and the attribute map in one legend. Skipped cells are shown as `actual` has them."""
    compared = expected.copy()
    for row, column in skip:
        compared.chars[row][column] = actual.chars[row][column]
        compared.attrs[row][column] = actual.attrs[row][column]
    same_cells = compared.chars == actual.chars and compared.attrs == actual.attrs
    if same_cells and (expected.cursor is None or expected.cursor == actual.cursor):
        return ""
    legend = _legend([compared, actual])

    def lines(screen):
        out = ["text %02d |%s|" % (row, screen.text(row)) for row in range(ROWS)]
        out += [
            "attr %02d |%s|" % (row, "".join(legend[a] for a in screen.attrs[row]))
            for row in range(ROWS)
        ]
        if expected.cursor is not None:
            out.append("cursor " + _cursor_text(screen.cursor))
        return out

    head = ["legend " + _legend_text(legend)]
    if skip:
        head.append("%d cells not compared" % len(skip))
    diff = difflib.unified_diff(
        lines(compared), lines(actual), "expected", "actual", n=0, lineterm=""
    )
    return "\n".join(head + list(diff))


# ---- comparing with a fixture and updating it ------------------------------------


def updating():
    """UPDATE_FIXTURES=1: fixtures are written from the run instead of compared."""
    return os.environ.get("UPDATE_FIXTURES") == "1"


def update_fixture(relative, actual, skip=frozenset(), keep_cursor=False):
    """Writes the fixture from `actual`. The cells `skip` (which the test does not compare)
    keep the fixture's, and so does its cursor with `keep_cursor`; a fixture without a cursor
    line stays without one."""
    try:
        old = read_fixture(relative)
    except (OSError, ValueError):
        old = None
    new = actual.copy()
    with_cursor = True
    if old is not None:
        for row, column in skip:
            new.chars[row][column], new.attrs[row][column] = old.cell(row, column)
        with_cursor = old.cursor is not None
        if keep_cursor:
            new.cursor = old.cursor
    path = write_fixture(relative, new, with_cursor)
    print("[ fixture  ] wrote %s: review it before committing" % path)
    return path


def check_fixture(relative, actual, skip=frozenset(), cursor=None):
    """Empty when `actual` matches the fixture outside `skip` (with `cursor` in place of the
    fixture's, when given), else what differs; with UPDATE_FIXTURES=1 writes it instead."""
    if updating():
        update_fixture(relative, actual, skip, keep_cursor=cursor is not None)
        return ""
    try:
        expected = read_fixture(relative)
    except FileNotFoundError:
        return "fixture %s does not exist (UPDATE_FIXTURES=1 writes it from this run)" % relative
    except ValueError as error:
        return str(error)
    if cursor is not None:
        expected.cursor = cursor
    diff = screen_diff(expected, actual, skip)
    return "screen differs from %s:\n%s" % (relative, diff) if diff else ""
