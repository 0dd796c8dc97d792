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
    Impression.image, .mask (0/255), .clean (0/255), .orientation, .period, .minutiae, .params

`velkor.torch` (imported only when asked for) holds a PyTorch dataset.
"""

import numbers as _numbers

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
    """(low, high), or one number for both, as -noise and -scratch take them."""
    if isinstance(value, _numbers.Integral) and not isinstance(value, bool):
        return (_whole(value), _whole(value))
    try:
        low, high = value
    except (TypeError, ValueError):
        return (_INT_MAX, _INT_MAX)
    return (_whole(low), _whole(high))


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


def _frame(value):
    """(width, height), or "WxH" as -frame takes it; (0, 0) is the sensor's own."""
    if isinstance(value, str):
        width, x, height = value.lower().partition("x")
        if x and width.isdigit() and height.isdigit():
            return (_whole(int(width)), _whole(int(height)))
        return (_INT_MAX, _INT_MAX)
    return _interval(value)


# The keywords of Generator: each names the settings field it fills, how the value
# is read, and its default. Keywords and defaults follow the command-line options
# (-seed, -ni, -cdist, -noise, -scratch, -rot, -trans), except the seed, which is
# 0 rather than the clock's, and the labels, all on (the dense labels are what a
# network learns from). A new setting is a new row here and its field in
# velkor_module.cpp.
SETTINGS = {
    # keyword: (field, reader, default)
    "seed": ("seed", lambda v: _whole(v, 0, _UINT_MAX), 0),
    "impressions": ("impressions", _whole, 0),
    "noise": ("noise", _interval, (0, 0)),
    "scratches": ("scratches", _interval, (0, 0)),
    "rotation": ("rotation", _whole, 0),
    "translation": ("translation", _whole, 0),
    "classes": ("classes", _class_number, "natural"),
    "minutiae": ("minutiae", _flag, True),
    "masks": ("masks", _flag, True),
    "fields": ("fields", _flag, True),
    "clean": ("clean", _flag, True),
    "sensor": ("sensor", _sensor, "none"),
    "pressure": ("pressure", _interval, (5, 95)),
    "moisture": ("moisture", _interval, (15, 85)),
    "frame": ("frame", _frame, (0, 0)),
    "distortion": ("distortion", _interval, (20, 60)),
    "placement": ("placement", _whole, 50),
}

# The fields a preset sets (see Generator); a keyword given beside it overrides it.
PRESET_FIELDS = ("sensor", "pressure", "moisture", "distortion", "rotation", "translation", "placement")


class Impression:
    """One impression of a fingerprint: image (uint8), mask (0/255), clean (0/255,
    the master carried through this impression's geometry without its damage),
    orientation and period (float32, NaN outside the fingertip region), minutiae
    (float32 N x 4, as Fingerprint.minutiae), minutiae_visible (uint8 N: 1 where the
    impression shows the minutia, 0 under a crease or scar or outside the contact
    region; all 1 without a sensor), cores and deltas (lists of (x, y)), params
    (the drawn parameters under the manifest's keys). Fields not asked for
    (fields=False, clean=False, masks=False) are None."""

    __slots__ = ("image", "mask", "minutiae", "minutiae_visible", "orientation", "period", "clean", "params", "cores",
                 "deltas")

    def __init__(self, d):
        for name in self.__slots__:
            setattr(self, name, d[name])

    def __repr__(self):
        return f"<velkor.Impression {self.image.shape[1]}x{self.image.shape[0]}, {len(self.minutiae)} minutiae>"


class Fingerprint:
    """A master fingerprint and its impressions (see the module's conventions)."""

    __slots__ = ("number", "pattern", "cores", "deltas", "master", "minutiae", "orientation", "period",
                 "impressions")

    def __init__(self, d):
        for name in self.__slots__:
            setattr(self, name, d[name])
        self.impressions = [Impression(i) for i in d["impressions"]]

    def __repr__(self):
        return (f"<velkor.Fingerprint {self.number}: {self.pattern}, {len(self.minutiae)} minutiae, "
                f"{len(self.impressions)} impressions>")


class Generator:
    """Fingerprints of one seed and settings, made in memory.

    Keywords (the command-line option in brackets): seed (-seed, 0 .. 2147483647),
    impressions (-ni), noise (-noise, (low, high) from 0 to 20), scratches
    (-scratch, (low, high) from 0 to 100), rotation (-rot, degrees 0 .. 180),
    translation (-trans, pixels 0 .. 400), classes (-cdist: a word such as
    "natural", "arch", "whorl" or 0 .. 6), sensor, pressure, moisture, frame,
    distortion (-distortion, (low, high) 0 .. 100), placement (-placement, 0 .. 100),
    preset (-preset: "easy", "typical" or "hard" sets the sensor, pressure, moisture,
    distortion, rotation, translation and placement; a keyword given beside it
    overrides it), and the labels: minutiae, masks,
    fields (orientation and period), clean (clean targets), all True by default.
    Defaults are the command line's (no impressions, noise, scratches, rotation or
    translation), with seed 0.
    data: the data directory; None finds it as the program does (VELKOR_DATA, the
    working directory, the installed data).

    Bad values raise ValueError with the command line's message. A Generator
    pickles as its settings: a copy (a DataLoader worker, say) loads the data again.
    """

    def __init__(self, data=None, **keywords):
        unknown = sorted(set(keywords) - set(SETTINGS) - {"preset"})
        if unknown:
            raise TypeError(f"Generator() got unexpected keyword(s): {', '.join(unknown)}")
        self._keywords = dict(keywords)
        self._data = data
        settings = _velkor.Settings()
        for keyword, (field, reader, default) in SETTINGS.items():
            setattr(settings, field, reader(keywords.get(keyword, default)))
        preset = keywords.get("preset")
        if preset is not None:
            try:
                chosen = _velkor.with_preset(settings, str(preset))
            except _velkor.Error as error:
                raise ValueError(str(error)) from None
            for field in PRESET_FIELDS:
                if field not in keywords:
                    setattr(settings, field, getattr(chosen, field))
        problem = settings_problem(settings)
        if problem:
            raise ValueError(problem)
        self._synthesis = _velkor.Synthesis(settings, "" if data is None else str(data))
        self.settings = settings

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

    def __getstate__(self):
        return {"keywords": self._keywords, "data": self._data}

    def __setstate__(self, state):
        self.__init__(state["data"], **state["keywords"])

    def __repr__(self):
        shown = ", ".join(f"{k}={v!r}" for k, v in self._keywords.items())
        return f"velkor.Generator({shown})"
