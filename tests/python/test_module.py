# The module against the program's files, the conventions of its arrays, its
# settings check and its threads.
import math
import pickle
import json
import subprocess

import numpy as np
import pytest
from PIL import Image

import velkor
from conftest import LABELLED


def read_png(path):
    return np.asarray(Image.open(path))


def xyt_lines(minutiae, rows):
    """The .xyt lines (without quality) of an N x 4 minutiae array."""
    lines = []
    for x, y, direction, _ in minutiae.tolist():
        theta = (round(math.degrees(direction)) % 360 + 180) % 360
        lines.append(f"{int(x)} {rows - int(y)} {theta}")
    return lines


def file_xyt_lines(path):
    with open(path) as f:
        return [" ".join(line.split()[:3]) for line in f if line.strip()]


# Fingerprints 4 and 5 of seed 7 with two impressions, as the module makes them
# (orientation, period and clean targets on) and as the program writes them:
# masters, impressions and masks pixel for pixel, minutiae line for line, the
# class word of the meta file.
def test_fingerprints_equal_the_programs_files(tmp_path, program, generator):
    out = tmp_path / "job"
    run = subprocess.run([program, "-seedmode", "index", "-seed", "7", "-start", "4", "-num", "2", "-ni", "2",
                          "-noise", "1 1", "-scratch", "1 3", "-rot", "10", "-trans", "5", "-itype", "png",
                          "-minutiae", "-masks", "-meta", "-outdir", str(out)],
                         capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stdout
    for n, f in zip((4, 5), generator.fingerprints([4, 5], threads=2)):
        at = f"fp_1/{n}"
        assert f.number == n
        assert f.master.dtype == np.uint8 and f.master.shape == (400, 275)
        assert np.array_equal(f.master, read_png(out / "Fingerprints" / f"{at}.png"))
        assert xyt_lines(f.minutiae, 400) == file_xyt_lines(out / "Minutiae" / f"{at}.xyt")
        assert f.minutiae.dtype == np.float32 and set(np.unique(f.minutiae[:, 3])) <= {1.0, 2.0}
        meta = (out / "Meta Info" / f"{at}.txt").read_text()
        assert meta.splitlines()[0] == f"Type : {f.pattern}"
        assert len(f.impressions) == 2
        for k, i in enumerate(f.impressions, start=1):
            assert np.array_equal(i.image, read_png(out / f"Impression_{k}" / f"{at}.png"))
            assert np.array_equal(i.mask, read_png(out / f"Masks_{k}" / f"{at}.png"))
            assert xyt_lines(i.minutiae, 400) == file_xyt_lines(out / f"Impression_{k}" / f"{at}.xyt")
            assert i.params["noise_level"] == (1, 1) and 1 <= i.params["scratches"] <= 3
            assert abs(i.params["rotation_deg"]) <= 10 and abs(i.params["translation_x"]) <= 5
            assert i.clean.dtype == np.uint8 and set(np.unique(i.clean)) <= {0, 255}
            assert i.orientation.dtype == np.float32 and i.orientation.shape == i.image.shape


# A sensor's impressions equal the program's: grey levels on the sensor's frame,
# the contact region as the mask, the minutiae the frame keeps, and the capture
# in the parameters.
def test_sensor_impressions_equal_the_programs_files(tmp_path, program):
    out = tmp_path / "job"
    run = subprocess.run([program, "-seedmode", "index", "-seed", "9", "-start", "2", "-num", "1", "-ni", "2",
                          "-rot", "15", "-trans", "20", "-sensor", "capacitive", "-frame", "192x192",
                          "-pressure", "20 80", "-itype", "png", "-minutiae", "-masks", "-outdir", str(out)],
                         capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stdout
    g = velkor.Generator(seed=9, impressions=2, rotation=15, translation=20, sensor="Capacitive", frame="192x192",
                         pressure=(20, 80), minutiae=True, masks=True)
    f = g.fingerprint(2)
    for k, i in enumerate(f.impressions, start=1):
        assert i.image.shape == (192, 192) and len(np.unique(i.image)) > 20
        assert np.array_equal(i.image, read_png(out / f"Impression_{k}" / "fp_1/2.png"))
        assert np.array_equal(i.mask, read_png(out / f"Masks_{k}" / "fp_1/2.png"))
        assert xyt_lines(i.minutiae, 192) == file_xyt_lines(out / f"Impression_{k}" / "fp_1/2.xyt")
        assert i.params["sensor"] == "capacitive" and i.params["frame"] == (192, 192)
        assert 0.2 <= i.params["pressure"] <= 0.8


# A preset with a keyword beside it equals the program's -preset with the option
# after it, and each minutia's visibility is the manifest's.
def test_preset_and_visible_minutiae_equal_the_programs(tmp_path, program):
    out = tmp_path / "job"
    run = subprocess.run([program, "-seedmode", "index", "-seed", "4", "-start", "3", "-num", "1", "-ni", "2",
                          "-preset", "typical", "-moisture", "40 60", "-itype", "png", "-minutiae", "-masks",
                          "-manifest", "-outdir", str(out)], capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stdout
    g = velkor.Generator(seed=4, impressions=2, preset="typical", moisture=(40, 60), minutiae=True, masks=True)
    f = g.fingerprint(3)
    lines = [json.loads(line) for line in (out / "manifest-3-3.jsonl").read_text().splitlines()]  # a slice's
    for k, i in enumerate(f.impressions, start=1):
        assert np.array_equal(i.image, read_png(out / f"Impression_{k}" / "fp_1/3.png"))
        line = next(l for l in lines if l["path"] == f"Impression_{k}/fp_1/3.png")
        assert list(i.minutiae_visible) == line["minutiae_visible"]
        assert 0 < i.minutiae_visible.sum() < len(i.minutiae_visible) + 1
        assert 0.4 <= i.params["moisture"] <= 0.6 and i.params["sensor"] == "optical"
    with pytest.raises(ValueError) as error:
        velkor.Generator(preset="medium")
    assert str(error.value) == "-preset takes none, easy, typical or hard"


# Natural ridges: the master and its minutiae equal the program's files.
def test_natural_masters_equal_the_programs_files(tmp_path, program):
    out = tmp_path / "job"
    run = subprocess.run([program, "-seedmode", "index", "-seed", "9", "-start", "2", "-num", "1", "-ni", "0",
                          "-ridges", "natural", "-itype", "png", "-minutiae", "-outdir", str(out)],
                         capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stdout
    f = velkor.Generator(seed=9, ridges="natural", minutiae=True).fingerprint(2)
    assert np.array_equal(f.master, read_png(out / "Fingerprints" / "fp_1/2.png"))
    assert xyt_lines(f.minutiae, 400) == file_xyt_lines(out / "Minutiae" / "fp_1/2.xyt")
    assert not np.array_equal(f.master, velkor.Generator(seed=9).fingerprint(2).master)


# A ridge ending's direction points along its ridge, counter-clockwise from +x as
# seen on screen: a few pixels that way (a step of (cos d, -sin d) in column and
# row) lies on the ridge, the other way in the valley beyond its tip.
def test_minutiae_directions_point_along_the_ridge_as_seen_on_screen(generator):
    f = generator.fingerprint(3)
    ahead = behind = 0
    for x, y, d, kind in f.minutiae.tolist():
        if kind != 1:
            continue
        for sign in (1, -1):
            c = int(round(x + sign * 5 * math.cos(d)))
            r = int(round(y - sign * 5 * math.sin(d)))
            dark = f.master[r, c] < 128
            if sign == 1:
                ahead += dark
            else:
                behind += dark
    endings = int((f.minutiae[:, 3] == 1).sum())
    assert endings >= 10
    assert ahead >= 0.8 * endings and behind <= 0.4 * endings, (ahead, behind, endings)


def smooth(values, sigma):
    radius = int(3 * sigma)
    kernel = np.exp(-0.5 * (np.arange(-radius, radius + 1) / sigma) ** 2)
    kernel /= kernel.sum()
    rows = np.apply_along_axis(np.convolve, 0, values, kernel, mode="same")
    return np.apply_along_axis(np.convolve, 1, rows, kernel, mode="same")


def ridge_direction(picture, sigma=6.0):
    """Structure-tensor ridge direction, radians in [0, pi), counter-clockwise as
    seen on screen (the y axis pointing up)."""
    gy, gx = np.gradient(picture.astype(np.float64))
    gy = -gy  # rows grow downward; "up" is +y
    xx, yy, xy = smooth(gx * gx, sigma), smooth(gy * gy, sigma), smooth(gx * gy, sigma)
    gradient = 0.5 * np.arctan2(2 * xy, xx - yy)
    return np.mod(gradient + np.pi / 2, np.pi)


def angle_difference(a, b):
    d = np.abs(a - b) % np.pi
    return np.minimum(d, np.pi - d)


def test_orientation_fields_follow_the_ridges_as_seen_on_screen(generator):
    # The estimator reads stripes of a known direction (30 degrees: rising to the right).
    rows, cols = np.mgrid[0:120, 0:120]
    theta = math.radians(30)
    stripes = 127 + 127 * np.cos(2 * np.pi / 9 * (-cols * math.sin(theta) - rows * math.cos(theta)))
    assert np.median(angle_difference(ridge_direction(stripes)[30:90, 30:90], theta)) < math.radians(3)

    # The master's field against its picture, 40 px inside the frame.
    f = generator.fingerprint(2)
    inside = (slice(40, -40), slice(40, -40))
    field, estimate = f.orientation[inside], ridge_direction(f.master)[inside]
    known = ~np.isnan(field)
    assert known.mean() > 0.5
    assert np.all((field[known] >= 0) & (field[known] < np.pi))
    assert math.degrees(np.median(angle_difference(field[known], estimate[known]))) <= 12
    period = f.period[~np.isnan(f.period)]
    assert np.array_equal(np.isnan(f.period), np.isnan(f.orientation))
    assert 5 < np.median(period) < 15
    # An impression's fields are NaN outside its fingertip region.
    i = f.impressions[0]
    assert np.isnan(i.orientation[i.mask == 0]).all()


@pytest.mark.parametrize("keywords, message", [
    (dict(noise=(0, 21)), "-noise takes a whole number from 0 to 20"),
    (dict(noise="a"), "-noise takes a whole number from 0 to 20"),
    (dict(scratches=(-1, 2)), "-scratch takes a whole number from 0 to 100"),
    (dict(seed=2**31), "-seed takes a whole number from 0 to 2147483647"),
    (dict(seed=-1), "-seed takes a whole number from 0 to 2147483647"),
    (dict(seed=2**70), "-seed takes a whole number from 0 to 2147483647"),
    (dict(classes=7), "-cdist takes a whole number from 0 to 6"),
    (dict(classes="spiral"), "-cdist takes a whole number from 0 to 6 or a class word: "
                             "natural, arch, tarch, right, left, dloop, whorl"),
    (dict(rotation=181), "-rot takes a whole number from 0 to 180"),
    (dict(rotation=1.5), "-rot takes a whole number from 0 to 180"),
    (dict(translation=-1), "-trans takes a whole number from 0 to 400"),
    (dict(impressions=101), "-ni takes a whole number from 0 to 100"),
    (dict(sensor="thermal"), "-sensor takes none, optical or capacitive"),
    (dict(ridges="smooth"), "-ridges takes classic or natural"),
    (dict(pressure=(0, 101)), "-pressure takes a whole number from 0 to 100"),
    (dict(moisture=(-1, 5)), "-moisture takes a whole number from 0 to 100"),
    (dict(frame=(10, 10)), "-frame takes WxH: 0x0 (the sensor's own frame) or a width and a height from 32 to 1000"),
    (dict(frame="192x"), "-frame takes WxH: 0x0 (the sensor's own frame) or a width and a height from 32 to 1000"),
    # Digits as the command line reads them: ASCII ones only.
    (dict(frame="\u0661\u0660\u0660x\u0661\u0660\u0660"),
     "-frame takes WxH: 0x0 (the sensor's own frame) or a width and a height from 32 to 1000"),
    (dict(distortion=(0, 101)), "-distortion takes one or two whole numbers from 0 to 100"),
    (dict(placement=-1), "-placement takes a whole number from 0 to 100"),
])
def test_bad_settings_raise_the_command_lines_messages(keywords, message):
    with pytest.raises(ValueError) as error:
        velkor.Generator(**keywords)
    assert str(error.value) == message


# Keywords take their values as the options do: the bounds of an interval in
# either order, a frame with white space around its numbers.
@pytest.mark.parametrize("keywords, field, value", [
    (dict(pressure=(90, 10)), "pressure", (10, 90)),
    (dict(moisture=(60, 40)), "moisture", (40, 60)),
    (dict(noise=(3, 1)), "noise", (1, 3)),
    (dict(frame=" 100x100"), "frame", (100, 100)),
    (dict(frame="200 x 120 "), "frame", (200, 120)),
])
def test_keywords_read_as_the_options_read(keywords, field, value):
    assert getattr(velkor.Generator(impressions=1, **keywords).settings, field) == value


def test_bad_numbers_data_and_keywords(generator, tmp_path):
    for n in (0, 2**31):
        with pytest.raises(ValueError, match=f"the fingerprint number must lie in 1 .. 2147483647, not {n}"):
            generator.fingerprint(n)
    with pytest.raises(ValueError, match="threads must be at least 1"):
        generator.fingerprints([1], threads=0)
    with pytest.raises(velkor.Error, match=str(tmp_path)):
        velkor.Generator(data=tmp_path)
    with pytest.raises(TypeError, match="noize"):
        velkor.Generator(noize=1)


# Class words pick the class; labels can be left out.
def test_classes_words_and_labels_left_out():
    g = velkor.Generator(seed=9, classes="WHORL", impressions=1, fields=False, clean=False, minutiae=False,
                         masks=False)
    f = g.fingerprint(1)
    assert f.pattern == "Whorl"
    assert f.orientation is None and f.period is None and len(f.minutiae) == 0
    assert f.impressions[0].clean is None and f.impressions[0].mask is None
    assert velkor.Generator(seed=9, classes=6, impressions=1).fingerprint(1).pattern == "Whorl"


# Threads and copies: the same fingerprints in the numbers' order, whoever makes
# them; a pickled generator, and one given its data directory, make them again.
def test_threads_and_pickled_copies_make_the_same_fingerprints(generator):
    numbers = [6, 1, 3, 2]
    together = generator.fingerprints(numbers, threads=2)
    copy = pickle.loads(pickle.dumps(generator))
    assert copy.settings.noise == (1, 1) and copy.data == generator.data
    for n, f in zip(numbers, together):
        alone = copy.fingerprint(n)
        assert f.number == n
        assert np.array_equal(f.master, alone.master)
        assert np.array_equal(f.impressions[1].image, alone.impressions[1].image)
        assert np.array_equal(f.orientation, alone.orientation, equal_nan=True)
    assert not np.array_equal(together[0].master, together[1].master)
    named = velkor.Generator(data=generator.data, **LABELLED)
    assert np.array_equal(named.fingerprint(6).impressions[0].image, together[0].impressions[0].image)


# A further label kind of the program's table is a keyword and an attribute, pixel
# for pixel the job's file; not asked for, it is None.
def test_further_label_kinds_are_keywords_and_attributes(tmp_path, program):
    assert "skeleton" in velkor.LABEL_KINDS
    out = tmp_path / "job"
    run = subprocess.run([program, "-seedmode", "index", "-seed", "7", "-start", "2", "-num", "1", "-ni", "1",
                          "-skeleton", "-itype", "png", "-outdir", str(out)], capture_output=True, text=True,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stdout
    f = velkor.Generator(seed=7, impressions=1, skeleton=True).fingerprint(2)
    assert np.array_equal(f.skeleton, read_png(out / "Skeleton" / "fp_1/2.png"))
    assert np.array_equal(f.impressions[0].skeleton, read_png(out / "Skeleton_1" / "fp_1/2.png"))
    assert velkor.Generator(seed=7, impressions=1).fingerprint(2).skeleton is None
    with pytest.raises(AttributeError):
        f.ridges_map


# An impression step's draws reach the params without a change to the module: the
# test-only step (VELKOR_TEST_STEP) records "test_mark".
def test_an_added_steps_draws_are_in_the_params():
    import os
    import sys
    code = ("import velkor; f = velkor.Generator(seed=3, impressions=2).fingerprint(1); "
            "print([round(i.params['test_mark'], 3) for i in f.impressions])")
    env = dict(os.environ, VELKOR_TEST_STEP="1")
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    marks = eval(run.stdout)
    assert len(marks) == 2 and all(0 <= m <= 1 for m in marks) and marks[0] != marks[1]
    assert "test_mark" not in velkor.Generator(seed=3, impressions=1).fingerprint(1).impressions[0].params


# The keywords are in the signature and help(), with the command line's defaults.
def test_keywords_are_in_the_signature_and_help():
    import inspect
    import pydoc

    signature = inspect.signature(velkor.Generator)
    assert list(signature.parameters)[0] == "data"
    for keyword in ("seed", "impressions", "sensor", "pressure", "moisture", "frame", "minutiae", "masks"):
        assert keyword in signature.parameters, keyword
    assert signature.parameters["impressions"].default == 0
    assert signature.parameters["pressure"].default == (5, 95)
    assert signature.parameters["sensor"].default == "none"
    assert signature.parameters["minutiae"].default is False
    text = pydoc.render_doc(velkor.Generator)
    assert "moisture (-moisture, 0 .. 100; default (15, 85))" in text
    assert "sensor (-sensor, none | optical | capacitive; default 'none')" in text


# carry() is the geometry the impression's minutiae were carried with: each
# master minutia of the impression lands on its pixel; points it drops are None
# (NaN rows for arrays).
def test_carry_moves_master_points_into_the_impression():
    g = velkor.Generator(seed=4, impressions=2, rotation=20, translation=15, minutiae=True, sensor="capacitive",
                         frame=(200, 240))
    f = g.fingerprint(3)
    for impression in f.impressions:
        assert len(impression.minutiae) > 5
        for (x, y, direction, _), id_ in zip(impression.minutiae, impression.minutia_ids):
            mx, my, md = f.minutiae[id_][:3]
            cx, cy, cd = impression.carry(mx, my, md)
            assert (int(np.floor(cx)), int(np.floor(cy))) == (int(x), int(y))
            assert cd == pytest.approx(direction, abs=1e-5)
        rows = impression.carry(f.minutiae[:, :2])
        assert rows.shape == (len(f.minutiae), 3)
        kept = ~np.isnan(rows[:, 0])
        assert set(impression.minutia_ids) <= set(np.flatnonzero(kept))
    # A point far outside every frame is dropped.
    assert f.impressions[0].carry(-500, -500) is None


# Settings that shape impressions, given without impressions, say so.
def test_impression_settings_without_impressions_warn():
    with pytest.warns(UserWarning, match="sensor shape impressions, and impressions is 0"):
        velkor.Generator(sensor="optical")
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        velkor.Generator(sensor="optical", impressions=1)
        velkor.Generator(seed=3)


# write() puts a fingerprint's files into a tree as the program writes them.
def test_write_makes_the_programs_files(tmp_path, program):
    out = tmp_path / "program"
    run = subprocess.run([program, "-seedmode", "index", "-seed", "7", "-start", "3", "-num", "1", "-ni", "1",
                          "-minutiae", "-masks", "-itype", "png", "-outdir", str(out)], capture_output=True,
                         text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stdout
    g = velkor.Generator(seed=7, impressions=1, minutiae=True, masks=True, image_type="png")
    g.write(3, tmp_path / "library")
    files = sorted(p.relative_to(out) for p in out.rglob("*")
                   if p.is_file() and p.suffix != ".conf" and not p.name.startswith("."))
    # the master and its minutiae, the impression, its minutiae and its mask
    assert len(files) == 5 and (tmp_path / "library" / "Masks_1/fp_1/3.png").exists()
    for f in files:
        assert (tmp_path / "library" / f).read_bytes() == (out / f).read_bytes(), f
    with pytest.raises(velkor.Error):
        g.write(3, "/proc/no such tree")
