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
    minutia_ids  int64 N: the master's number of each minutia (equal ids in two impressions
                 of one fingerprint are one minutia)
    cores, deltas  float32 K x 2: the singular points (x, y), in the image's pixels
    pattern      int64, the class: 1 arch, 2 tented arch, 3 right loop, 4 left loop,
                 5 double loop, 6 whorl
    impression   int64, the impression's number k (1, 2, ...; 0 for a master)
    params       dict of float32 tensors: the impression's drawn parameters under the
                 manifest's keys (one number, or two for a pair; words left out);
                 not in masters
    identity     int64, the fingerprint number
A pair is {"identity": ..., "first": sample, "second": sample}. Labels the generator
does not make (fields=False, clean=False) are left out. `transform`, when given, is
called with the sample dict and returns the one to use.

collate stacks the samples of a batch and pads the entries of varying length to the
batch's largest: minutiae B x M x 4 with kind 0 in the padding rows, minutia_ids B x M
with -1, cores and deltas B x K x 2 with NaN, and their counts minutiae_count,
cores_count, deltas_count (B). A DataLoader needs it (collate_fn=velkor.torch.collate):
without it, these entries say so.

Shuffled reading: a plain shuffling sampler makes a whole fingerprint for every item
it asks for. FingerprintBatchSampler shuffles fingerprints instead and puts all the
items of a fingerprint into one batch, so each fingerprint is made once:

    sampler = velkor.torch.FingerprintBatchSampler(data, fingerprints=4, seed=1)
    loader = torch.utils.data.DataLoader(data, batch_sampler=sampler, num_workers=2,
                                         collate_fn=velkor.torch.collate)

Its batches are a function of the seed and the epoch (set_epoch) alone, whatever
num_workers.
"""

import numpy as np
import torch

__all__ = ["FingerprintDataset", "FingerprintBatchSampler", "collate"]

KINDS = ("impressions", "pairs", "masters")

# The class numbers of the meta file's class words.
PATTERNS = {"Arch": 1, "Tented Arch": 2, "Right Loop": 3, "Left Loop": 4, "Double Loop": 5, "Whorl": 6}


class RaggedTensor(torch.Tensor):
    """An entry whose length differs from sample to sample (minutiae, singular
    points): a tensor as any other, which only velkor.torch.collate puts into a
    batch."""


def _refuse_default_collate(batch, *, collate_fn_map=None):
    raise TypeError("velkor samples hold minutiae and singular points of varying counts: give the DataLoader "
                    "collate_fn=velkor.torch.collate, which pads them")


try:  # the default collate's table of types (PyTorch 1.13 and later)
    from torch.utils.data._utils.collate import default_collate_fn_map as _default_map

    _default_map[RaggedTensor] = _refuse_default_collate
except ImportError:  # older PyTorch: it fails on the sizes instead
    pass

# The entries collate pads: their row width, the padding value, the type.
_PADDED = {"minutiae": (4, 0.0, torch.float32), "minutia_ids": (None, -1, torch.int64),
           "cores": (2, float("nan"), torch.float32), "deltas": (2, float("nan"), torch.float32)}


def _ragged(values, dtype, width):
    array = np.array(values, dtype=np.float64 if dtype == torch.float32 else np.int64)
    array = array.reshape(-1, width) if width else array.reshape(-1)
    return torch.from_numpy(array).to(dtype).as_subclass(RaggedTensor)


def _params(params):
    """The drawn parameters' numbers as float32 tensors (words left out)."""
    out = {}
    for key, value in params.items():
        if isinstance(value, bool) or value is None or isinstance(value, str):
            continue
        if isinstance(value, (list, tuple)):
            if not value or any(isinstance(v, str) or v is None for v in value):
                continue
        out[key] = torch.tensor(value, dtype=torch.float32)
    return out


def _map(array, scale=None):
    """A numpy map as a 1 x H x W float32 tensor (scaled to [0, 1] for images)."""
    values = torch.from_numpy(np.ascontiguousarray(array))
    values = values.to(torch.float32)
    if scale is not None:
        values = values / scale
    return values.unsqueeze(0)


def _sample(picture, mask, orientation, period, clean, minutiae, identity, ids=None, cores=(), deltas=(),
            pattern=0, impression=0, params=None):
    sample = {"image": _map(picture, 255.0)}
    sample["mask"] = _map(mask, 255.0)
    if orientation is not None:
        sample["orientation"] = _map(orientation)
        sample["period"] = _map(period)
    if clean is not None:
        sample["clean"] = _map(clean, 255.0)
    sample["minutiae"] = _ragged(minutiae, torch.float32, 4)
    sample["minutia_ids"] = _ragged(ids if ids is not None else [], torch.int64, None)
    sample["cores"] = _ragged(list(cores), torch.float32, 2)
    sample["deltas"] = _ragged(list(deltas), torch.float32, 2)
    sample["pattern"] = torch.tensor(pattern, dtype=torch.int64)
    sample["impression"] = torch.tensor(impression, dtype=torch.int64)
    if params is not None:
        sample["params"] = _params(params)
    sample["identity"] = torch.tensor(identity, dtype=torch.int64)
    return sample


def _impression_sample(fingerprint, k):
    i = fingerprint.impressions[k]
    mask = i.mask if i.mask is not None else np.full(i.image.shape, 255, np.uint8)
    return _sample(i.image, mask, i.orientation, i.period, i.clean, i.minutiae, fingerprint.number,
                   ids=i.minutia_ids, cores=i.cores, deltas=i.deltas, pattern=PATTERNS.get(fingerprint.pattern, 0),
                   impression=k + 1, params=i.params)


def _master_sample(f):
    if f.orientation is not None:
        mask = np.where(np.isnan(f.orientation), 0, 255).astype(np.uint8)
    else:
        mask = np.full(f.master.shape, 255, np.uint8)
    return _sample(f.master, mask, f.orientation, f.period, f.master, f.minutiae, f.number, ids=f.minutia_ids,
                   cores=f.cores, deltas=f.deltas, pattern=PATTERNS.get(f.pattern, 0))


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


class FingerprintBatchSampler(torch.utils.data.Sampler):
    """Batches of a FingerprintDataset's items, `fingerprints` fingerprints a batch
    with all their items (so the dataset makes each fingerprint once), the
    fingerprints in an order shuffled from `seed` and the epoch (set_epoch), or in
    their order with shuffle=False. A last batch of fewer fingerprints is kept
    unless drop_last."""

    def __init__(self, dataset, fingerprints=1, shuffle=True, seed=0, drop_last=False):
        if fingerprints < 1:
            raise ValueError(f"fingerprints must be at least 1, not {fingerprints}")
        self.dataset = dataset
        self.fingerprints = int(fingerprints)
        self.shuffle = shuffle
        self.seed = int(seed)
        self.drop_last = drop_last
        self.epoch = 0

    def set_epoch(self, epoch):
        """Another order for each epoch (as DistributedSampler.set_epoch)."""
        self.epoch = int(epoch)

    def _numbers(self):
        per = self.dataset.per_fingerprint
        return (len(self.dataset) + per - 1) // per

    def __iter__(self):
        per, count = self.dataset.per_fingerprint, len(self.dataset)
        order = torch.arange(self._numbers())
        if self.shuffle:
            g = torch.Generator()
            g.manual_seed(self.seed * 1000003 + self.epoch)
            order = order[torch.randperm(len(order), generator=g)]
        for first in range(0, len(order), self.fingerprints):
            chosen = order[first:first + self.fingerprints].tolist()
            if self.drop_last and len(chosen) < self.fingerprints:
                return
            yield [f * per + j for f in chosen for j in range(per) if f * per + j < count]

    def __len__(self):
        n = self._numbers()
        return n // self.fingerprints if self.drop_last else (n + self.fingerprints - 1) // self.fingerprints


def _pad(values, width, fill, dtype):
    counts = torch.tensor([len(v) for v in values], dtype=torch.int64)
    longest = int(counts.max()) if len(values) else 0
    shape = (len(values), longest, width) if width else (len(values), longest)
    padded = torch.full(shape, fill, dtype=dtype)
    for b, v in enumerate(values):
        padded[b, : len(v)] = v.as_subclass(torch.Tensor)
    return padded, counts


def collate(batch):
    """Stacks a list of samples into a batch; entries of varying length are padded
    (see the module)."""
    first = batch[0]
    out = {}
    for key, value in first.items():
        values = [sample[key] for sample in batch]
        if isinstance(value, dict):
            out[key] = collate(values)
        elif key in _PADDED:
            width, fill, dtype = _PADDED[key]
            out[key], counts = _pad(values, width, fill, dtype)
            if key != "minutia_ids":
                out[f"{key}_count"] = counts
        else:
            out[key] = torch.stack([v.as_subclass(torch.Tensor) if isinstance(v, torch.Tensor) else v
                                    for v in values])
    return out
