"""Velkor fingerprints as a PyTorch dataset, made on the fly.

    import velkor, velkor.torch
    g = velkor.Generator(seed=7, impressions=4, noise=(0, 4), rotation=15, translation=10,
                         minutiae=True, masks=True, fields=True, clean=True)
    data = velkor.torch.FingerprintDataset(g, count=10000)
    loader = torch.utils.data.DataLoader(data, batch_size=16, num_workers=2, collate_fn=velkor.torch.collate)

Item i is a function of the generator's settings and i alone, whatever the worker
that makes it, so any num_workers gives the same samples and no two workers make
the same one. With n0 = start and k = the generator's impressions:

    kind="impressions"  item i: fingerprint n0 + i // k, its impression i % k
    kind="pairs"        item i: fingerprint n0 + i // (k // 2), its impressions 2j and 2j + 1,
                        j = i % (k // 2)   (two impressions of one identity)
    kind="masters"      item i: fingerprint n0 + i, its master

so the items of one fingerprint are neighbours: a dataset read in order (no
shuffling) makes each fingerprint once, as the dataset keeps the last one it made.

A sample is a dict of tensors, maps as C x H x W (C = 1):
    image        float32 in [0, 1], black ridges (0) on white (1)
    mask         float32 1 inside the fingertip region, 0 outside (a master's: where the
                 orientation field is known, all ones without fields)
    orientation  float32 ridge direction, radians in [0, pi) counter-clockwise from the +x
                 axis as seen on screen, NaN outside the print
    period       float32 ridge period in pixels, NaN outside the print
    clean        float32 in [0, 1], the clean target (a master is its own)
    minutiae     float32 N x 4: x (column), y (row), direction (radians, as orientation),
                 kind (1 ending, 2 bifurcation)
    identity     int64, the fingerprint number
A pair is {"identity": ..., "first": sample, "second": sample}. Labels the generator
does not make (fields=False, clean=False) are left out. `transform`, when given, is
called with the sample dict and returns the one to use.

collate stacks the samples of a batch and pads the minutiae to the batch's largest
count: minutiae B x M x 4 with kind 0 in the padding rows, and minutiae_count (B).
"""

import numpy as np
import torch

__all__ = ["FingerprintDataset", "collate"]

KINDS = ("impressions", "pairs", "masters")


def _map(array, scale=None):
    """A numpy map as a 1 x H x W float32 tensor (scaled to [0, 1] for images)."""
    values = torch.from_numpy(np.ascontiguousarray(array))
    values = values.to(torch.float32)
    if scale is not None:
        values = values / scale
    return values.unsqueeze(0)


def _sample(picture, mask, orientation, period, clean, minutiae, identity):
    sample = {"image": _map(picture, 255.0)}
    sample["mask"] = _map(mask, 255.0)
    if orientation is not None:
        sample["orientation"] = _map(orientation)
        sample["period"] = _map(period)
    if clean is not None:
        sample["clean"] = _map(clean, 255.0)
    sample["minutiae"] = torch.from_numpy(np.array(minutiae, dtype=np.float32).reshape(-1, 4))
    sample["identity"] = torch.tensor(identity, dtype=torch.int64)
    return sample


def _impression_sample(fingerprint, k):
    i = fingerprint.impressions[k]
    mask = i.mask if i.mask is not None else np.full(i.image.shape, 255, np.uint8)
    return _sample(i.image, mask, i.orientation, i.period, i.clean, i.minutiae, fingerprint.number)


def _master_sample(f):
    if f.orientation is not None:
        mask = np.where(np.isnan(f.orientation), 0, 255).astype(np.uint8)
    else:
        mask = np.full(f.master.shape, 255, np.uint8)
    return _sample(f.master, mask, f.orientation, f.period, f.master, f.minutiae, f.number)


class FingerprintDataset(torch.utils.data.Dataset):
    """`count` samples of the generator's fingerprints from number `start` on (see
    the module's text for the mapping from item to fingerprint and impression)."""

    def __init__(self, generator, count, start=1, kind="impressions", transform=None):
        if kind not in KINDS:
            raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {kind!r}")
        impressions = generator.settings.impressions
        self.per_fingerprint = {"impressions": impressions, "pairs": impressions // 2, "masters": 1}[kind]
        if self.per_fingerprint < 1:
            needed = "at least 2 impressions" if kind == "pairs" else "at least 1 impression"
            raise ValueError(f"kind={kind!r} needs a generator with {needed}, not {impressions}")
        if count < 0 or start < 1 or start - 1 + (count + self.per_fingerprint - 1) // self.per_fingerprint > 2**31 - 1:
            raise ValueError(f"count {count} from start {start} leaves the fingerprint numbers 1 .. 2147483647")
        self.generator = generator
        self.count = int(count)
        self.start = int(start)
        self.kind = kind
        self.transform = transform
        self._last = None  # the fingerprint made last, for its neighbours

    def __len__(self):
        return self.count

    def locate(self, index):
        """(fingerprint number, index within it) of item `index`."""
        if index < 0:
            index += self.count
        if not 0 <= index < self.count:
            raise IndexError(f"item {index} of a dataset of {self.count}")
        return self.start + index // self.per_fingerprint, index % self.per_fingerprint

    def _fingerprint(self, number):
        if self._last is None or self._last.number != number:
            self._last = self.generator.fingerprint(number)
        return self._last

    def __getitem__(self, index):
        number, within = self.locate(index)
        f = self._fingerprint(number)
        if self.kind == "masters":
            sample = _master_sample(f)
        elif self.kind == "impressions":
            sample = _impression_sample(f, within)
        else:
            sample = {"identity": torch.tensor(number, dtype=torch.int64),
                      "first": _impression_sample(f, 2 * within),
                      "second": _impression_sample(f, 2 * within + 1)}
        return self.transform(sample) if self.transform is not None else sample

    def __getstate__(self):
        state = dict(self.__dict__)
        state["_last"] = None
        return state


def collate(batch):
    """Stacks a list of samples into a batch; minutiae are padded (see the module)."""
    first = batch[0]
    out = {}
    for key, value in first.items():
        values = [sample[key] for sample in batch]
        if isinstance(value, dict):
            out[key] = collate(values)
        elif key == "minutiae":
            counts = torch.tensor([len(v) for v in values], dtype=torch.int64)
            padded = torch.zeros((len(values), int(counts.max()) if len(values) else 0, 4), dtype=torch.float32)
            for b, v in enumerate(values):
                padded[b, : len(v)] = v
            out[key] = padded
            out["minutiae_count"] = counts
        else:
            out[key] = torch.stack(values)
    return out
