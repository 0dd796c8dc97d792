"""Velkor: synthetic fingerprints as numpy arrays, with their labels.

    import velkor
    g = velkor.Generator(seed=7, impressions=2, noise=(1, 1), scratches=(1, 3), rotation=10, translation=5)
    fp = g.fingerprint(5)                                    # fingerprint number 5 of seed 7
    fps = g.fingerprints(range(1, 1001), threads=2)          # a list, made by two C++ threads

A fingerprint is a function of the seed and its number alone: g.fingerprint(n) is,
pixel for pixel, what

    velkor -seedmode index -seed 7 -start n -num 1 -ni 2 -noise '1 1' -scratch '1 3' -rot 10 -trans 5

writes. Conventions: images are uint8, rows x columns, black ridges (0) on white
(255); x is the column and y the row, the origin at the top-left pixel; directions
are radians counter-clockwise from the +x axis as seen on screen (up is pi / 2).

    Fingerprint.master        uint8 (400, 275)
    Fingerprint.minutiae      float32 (N, 4): x, y, direction, kind (1 ending, 2 bifurcation);
                              the .xyt file's minutiae, whose lines hold
                              x, rows - y, round(degrees(direction)) + 180 (mod 360), quality
    Fingerprint.orientation   float32 like master: ridge direction in [0, pi), NaN outside the print
    Fingerprint.period        float32 like master: ridge period in pixels, NaN outside the print
    Fingerprint.minutia_ids   int32 (N): each minutia's number among the master's (0 .. N - 1)
    Impression.image, .mask (0/255), .clean (0/255), .orientation, .period, .minutiae, .params
    Impression.minutia_ids    int32: the master's number of each carried minutia, so equal ids in
                              two impressions are one minutia of the finger

Directions of minutiae: an ending's points along the ridge that leaves it, a
bifurcation's into the valley between its two branches (the .xyt files write the
opposite, theta + 180 degrees, as the NIST tools read it). Singular points (cores,
deltas) and minutiae are in the image's pixels, as the manifest gives them; the
meta file (Meta Info/*.txt) gives the master's singular points in the fingerprint
area's coordinates, 15 pixels less in x and y (the master's margin): add (15, 15)
to them for these.

Defaults are the command line's, in Python and C++ alike (one table of settings):
no impressions and no labels unless asked for, seed 0 instead of the clock's.

`velkor.torch` (imported only when asked for) holds a PyTorch dataset.
"""

import numbers as _numbers
import re as _re

from . import _velkor
from ._velkor import Error, settings_problem, version

__all__ = ["Generator", "Fingerprint", "Impression", "Error", "settings_problem", "version"]
__version__ = version()

# The words -cdist takes, each for its class number (letter case ignored).
CLASS_WORDS = {
    "natural": 0, "n": 0, "arch": 1, "a": 1, "tarch": 2, "tented": 2, "t": 2, "right": 3, "r": 3,
    "left": 4, "l": 4, "dloop": 5, "double": 5, "d": 5, "whirl": 6, "whorl": 6, "w": 6,
}

_INT_MIN, _INT_MAX, _UINT_MAX = -(2**31), 2**31 - 1, 2**32 - 1


def _whole(value, low=_INT_MIN, high=_INT_MAX):
    """A whole number for a C++ field holding low .. high. Whatever is not a whole
    number, or does not fit, becomes a value the settings check rejects (every
    range lies strictly inside its field's type), so the problem is named in the
    command line's words."""
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):
        return high
    value = int(value)
    return value if low <= value <= high else high


def _interval(value):
    """(low, high), or one number for both; the smaller bound goes first, as the
    command line puts it."""
    if isinstance(value, _numbers.Integral) and not isinstance(value, bool):
        return (_whole(value), _whole(value))
    try:
        low, high = value
    except (TypeError, ValueError):
        return (_INT_MAX, _INT_MAX)
    low, high = _whole(low), _whole(high)
    return (min(low, high), max(low, high))


def _class_number(value):
    if isinstance(value, str):
        number = CLASS_WORDS.get(value.lower())
        if number is None:
            raise ValueError("-cdist takes a whole number from 0 to 6 or a class word: "
                             "natural, arch, tarch, right, left, dloop, whorl")
        return number
    return _whole(value)


def _flag(value):
    return bool(value)


def _sensor(value):
    """The sensor's name as -sensor takes it (letter case ignored); anything else
    is passed on for the settings check to name."""
    return value.lower() if isinstance(value, str) else str(value)


# A whole number as the command line reads one: ASCII digits with an optional sign,
# white space around it allowed.
_WHOLE_TEXT = _re.compile(r"\s*[+-]?[0-9]+\s*", _re.ASCII)


def _frame(value):
    """(width, height), or "WxH" as -frame takes it (each side as the command line
    reads a number); (0, 0) is the sensor's own."""
    if isinstance(value, str):
        width, x, height = value.lower().partition("x")
        if x and _WHOLE_TEXT.fullmatch(width) and _WHOLE_TEXT.fullmatch(height):
            return (_whole(int(width)), _whole(int(height)))
        return (_INT_MAX, _INT_MAX)
    try:
        width, height = value
    except (TypeError, ValueError):
        return (_INT_MAX, _INT_MAX)
    return (_whole(width), _whole(height))


# The keywords of Generator are the settings table's (setting_list(): each
# setting's keyword, option, kind, range and default); the defaults are the
# command line's, taken from the table by the C++ Settings, with the seed 0 rather
# than the clock's. The settings below have a field of their own in the C++
# Settings, with the reader that turns a Python value into it; every other keyword
# is passed on as the text its option takes (see _option_text).
SETTINGS_TABLE = {info.keyword: info for info in _velkor.setting_list()}
SETTINGS = {
    # keyword: (field, reader)
    "seed": ("seed", lambda v: _whole(v, 0, _UINT_MAX)),
    "impressions": ("impressions", _whole),
    "noise": ("noise", _interval),
    "scratches": ("scratches", _interval),
    "rotation": ("rotation", _whole),
    "translation": ("translation", _whole),
    "classes": ("classes", _class_number),
    "minutiae": ("minutiae", _flag),
    "masks": ("masks", _flag),
    "fields": ("fields", _flag),
    "clean": ("clean", _flag),
    "sensor": ("sensor", _sensor),
    "pressure": ("pressure", _interval),
    "moisture": ("moisture", _interval),
    "frame": ("frame", _frame),
}


def _option_text(info, value):
    """A Python value as the text the setting's option takes: (low, high) as
    "low high", (width, height) as "WxH", a switch from its truth, anything else
    as str()."""
    if info.kind == "switch":
        return "1" if value else "0"
    if info.kind in ("pair", "size") and isinstance(value, (tuple, list)) and len(value) == 2:
        joiner = " " if info.kind == "pair" else "x"
        return joiner.join(str(v) for v in value)
    return str(value)


# The further label kinds (the program's label table, e.g. "skeleton"): each is a
# keyword of Generator (True asks for it) and an attribute of the fingerprints and
# impressions it labels (None where it was not asked for).
LABEL_KINDS = tuple(_velkor.label_kinds())


def _label(item, name):
    """A further label kind of an image, as an attribute."""
    if name in LABEL_KINDS:
        return object.__getattribute__(item, "labels").get(name)
    raise AttributeError(f"{type(item).__name__!r} object has no attribute {name!r}")


class Impression:
    """One impression of a fingerprint: image (uint8), mask (0/255), clean (0/255,
    the master carried through this impression's geometry without its damage),
    orientation and period (float32, NaN outside the fingertip region), minutiae
    (float32 N x 4, as Fingerprint.minutiae), minutiae_visible (uint8 N: 1 where the
    impression shows the minutia, 0 under a crease or scar or outside the contact
    region; all 1 without a sensor), cores and deltas (lists of (x, y)), params
    (the drawn parameters under the manifest's keys). Fields not asked for
    (fields=False, clean=False, masks=False) are None."""

    __slots__ = ("image", "mask", "minutiae", "minutia_ids", "minutiae_visible", "orientation", "period", "clean",
                 "params", "cores", "deltas", "labels", "geometry")

    def __init__(self, d):
        for name in self.__slots__:
            setattr(self, name, d[name])

    def __getattr__(self, name):
        return _label(self, name)

    def carry(self, x, y=None, direction=0.0):
        """Where the master's point (x, y) lands in this impression, and a direction
        there (radians, counter-clockwise from +x as seen on screen) turned with it:
        (x, y, direction), or None when the impression does not hold the point (the
        mapping drops it, or the sensor's frame leaves it out). Given an N x 2 array
        (or N x 3 with directions) as x alone, the same for every row: N x 3, NaN
        rows for the points left out. The minutiae, cores and deltas of an
        impression are the master's carried this way (minutiae then kept inside the
        fingertip region)."""
        if y is None:
            import numpy as _np
            return self.geometry.carry_points(_np.asarray(x, dtype=float))
        return self.geometry.carry(float(x), float(y), float(direction))

    def __repr__(self):
        return f"<velkor.Impression {self.image.shape[1]}x{self.image.shape[0]}, {len(self.minutiae)} minutiae>"


class Fingerprint:
    """A master fingerprint and its impressions (see the module's conventions)."""

    __slots__ = ("number", "pattern", "cores", "deltas", "master", "minutiae", "minutia_ids", "orientation", "period",
                 "impressions", "labels")

    def __init__(self, d):
        for name in self.__slots__:
            setattr(self, name, d[name])
        self.impressions = [Impression(i) for i in d["impressions"]]

    def __getattr__(self, name):
        return _label(self, name)

    def __repr__(self):
        return (f"<velkor.Fingerprint {self.number}: {self.pattern}, {len(self.minutiae)} minutiae, "
                f"{len(self.impressions)} impressions>")


class Generator:
    """Fingerprints of one seed and settings, made in memory.

    Keywords (the command-line option in brackets): seed (-seed, 0 .. 2147483647),
    impressions (-ni), noise (-noise, (low, high) from 0 to 20), scratches
    (-scratch, (low, high) from 0 to 100), rotation (-rot, degrees 0 .. 180),
    translation (-trans, pixels 0 .. 400), classes (-cdist: a word such as
    "natural", "arch", "whorl" or 0 .. 6), preset ("easy", "typical" or "hard":
    the sensor, pressure, moisture, distortion, rotation, translation and placement
    of a real database's difficulty, which the other keywords override), and the
    labels: minutiae, masks, fields (orientation and period), clean (clean
    targets), all False by default.
    Defaults are the command line's (no impressions, noise, scratches, rotation or
    translation, no labels), with seed 0: ask for impressions=1 or more, else a
    fingerprint has its master alone (impressions == []).
    data: the data directory; None finds it as the program does (VELKOR_DATA, the
    working directory, the installed data).

    Bad values raise ValueError with the command line's message. A Generator
    pickles as its settings: a copy (a DataLoader worker, say) loads the data again.
    """

    def __init__(self, data=None, **keywords):
        unknown = sorted(set(keywords) - set(SETTINGS_TABLE) - set(LABEL_KINDS) - {"preset"})
        if unknown:
            raise TypeError(f"Generator() got unexpected keyword(s): {', '.join(unknown)}")
        self._keywords = dict(keywords)
        self._data = data
        settings = _velkor.Settings()
        # A preset first (-preset), so that every keyword given beside it overrides it.
        if "preset" in keywords:
            try:
                settings = _velkor.with_preset(settings, str(keywords["preset"]))
            except _velkor.Error as error:
                raise ValueError(str(error)) from None
        options = dict(settings.options)
        for keyword, value in keywords.items():
            if keyword in SETTINGS:
                field, reader = SETTINGS[keyword]
                setattr(settings, field, reader(value))
            elif keyword in SETTINGS_TABLE:
                options[keyword] = _option_text(SETTINGS_TABLE[keyword], value)
        settings.options = options
        settings.labels = [name for name in LABEL_KINDS if keywords.get(name)]
        problem = settings_problem(settings)
        if problem:
            raise ValueError(problem)
        self._synthesis = _velkor.Synthesis(settings, "" if data is None else str(data))
        self.settings = settings
        shaping = sorted(set(keywords) & _IMPRESSION_KEYWORDS)
        if shaping and not keywords.get("impressions"):
            import warnings

            warnings.warn(f"{', '.join(shaping)} shape impressions, and impressions is 0 (the command line's "
                          "default): ask for impressions=1 or more", stacklevel=2)

    @property
    def data(self):
        """The directory the data was read from."""
        return self._synthesis.directory

    def fingerprint(self, number):
        """Fingerprint `number` (1 .. 2147483647) of this seed."""
        return Fingerprint(self._synthesis.make([number], 1)[0])

    def fingerprints(self, numbers, threads=2):
        """The fingerprints of the numbers, in their order, made by `threads` C++
        threads with the interpreter free meanwhile."""
        return [Fingerprint(d) for d in self._synthesis.make(list(numbers), threads)]

    def write(self, number, directory):
        """Writes fingerprint `number` into the tree at `directory` (str or path) as
        the program writes it with these settings: the same files, names and
        bytes (image_type=, per_directory=, names=, meta= and manifest= shape the
        tree as -itype, -npd, -names, -meta and -manifest do). Raises velkor.Error
        naming the files that could not be written."""
        self._synthesis.write(number, str(directory))

    def __getstate__(self):
        return {"keywords": self._keywords, "data": self._data}

    def __setstate__(self, state):
        self.__init__(state["data"], **state["keywords"])

    def __repr__(self):
        shown = ", ".join(f"{k}={v!r}" for k, v in self._keywords.items())
        return f"velkor.Generator({shown})"


# Keywords that only change impressions: given with no impressions, they say so.
_IMPRESSION_KEYWORDS = {"noise", "scratches", "rotation", "translation", "sensor", "pressure", "moisture", "frame",
                        "masks", "clean"}


def _default_value(info):
    """A setting's default (the table's text) as the Python value its keyword takes."""
    text = info.default
    if info.kind == "pair":
        low, high = text.split()
        return (int(low), int(high))
    if info.kind == "size":
        width, height = text.lower().split("x")
        return (int(width), int(height))
    if info.kind == "switch":
        return text not in ("0", "")
    if info.kind == "number":
        return int(text)
    return text


def _describe_keywords():
    """One line a keyword: its option, range or words, default and help."""
    lines = ["", "Keywords (generated from the settings table; the command-line option in brackets):"]
    for keyword, info in SETTINGS_TABLE.items():
        if info.kind in ("number", "pair") and info.minimum > _INT_MIN:
            limits = f", {info.minimum} .. {info.maximum}"
        elif info.words:
            limits = ", " + " | ".join(dict.fromkeys(info.words))
        else:
            limits = ""
        lines.append(f"    {keyword} ({info.option}{limits}; default {_default_value(info)!r}): {info.help.strip()}")
    for name in LABEL_KINDS:
        lines.append(f"    {name} (default False): the {name} label of every master and impression")
    return "\n".join(lines)


def _generator_signature():
    import inspect

    parameters = [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD),
                  inspect.Parameter("data", inspect.Parameter.POSITIONAL_OR_KEYWORD, default=None)]
    for keyword, info in SETTINGS_TABLE.items():
        parameters.append(inspect.Parameter(keyword, inspect.Parameter.KEYWORD_ONLY, default=_default_value(info)))
    for name in LABEL_KINDS:
        parameters.append(inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=False))
    return inspect.Signature(parameters)


# help(velkor.Generator) and inspect.signature show every keyword with its default.
Generator.__init__.__signature__ = _generator_signature()
Generator.__doc__ += _describe_keywords()
