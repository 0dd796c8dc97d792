# The PyTorch dataset: items as functions of the seed and their index whatever the
# loader's workers, pairs of one identity, and the batches collate makes.
import numpy as np
import pytest
import torch

import velkor
import velkor.torch as vt


@pytest.fixture(scope="module")
def small():
    return velkor.Generator(seed=11, impressions=2, noise=(0, 2), rotation=10, translation=5, minutiae=True, masks=True, fields=True, clean=True)


def batches(dataset, workers, context=None):
    loader = torch.utils.data.DataLoader(dataset, batch_size=2, num_workers=workers, collate_fn=vt.collate,
                                         multiprocessing_context=context if workers else None)
    return list(loader)


def assert_same_batches(a, b):
    assert len(a) == len(b)
    for x, y in zip(a, b):
        assert x.keys() == y.keys()
        for key in x:
            if isinstance(x[key], dict):
                assert_same_batches([x[key]], [y[key]])
                continue
            assert torch.equal(torch.nan_to_num(x[key], nan=-1), torch.nan_to_num(y[key], nan=-1)), key


# Item i is fingerprint start + i // 2, impression i % 2 (two impressions each),
# the same tensors with no workers, two forked workers and two spawned ones (the
# generator pickled into them).
def test_items_do_not_depend_on_the_loaders_workers(small):
    dataset = vt.FingerprintDataset(small, count=6, start=3)
    alone = batches(dataset, 0)
    assert [int(i) for b in alone for i in b["identity"]] == [3, 3, 4, 4, 5, 5]
    f = small.fingerprint(4)
    sample = dataset[3]
    assert torch.equal(sample["image"][0], torch.from_numpy(f.impressions[1].image).float() / 255)
    assert sample["image"].shape == (1, 400, 275) and sample["mask"].unique().tolist() == [0.0, 1.0]
    assert torch.equal(torch.isnan(sample["orientation"][0]), torch.from_numpy(np.isnan(f.impressions[1].orientation)))
    assert torch.equal(sample["minutiae"], torch.from_numpy(f.impressions[1].minutiae))
    assert_same_batches(alone, batches(dataset, 2))
    assert_same_batches(alone, batches(dataset, 2, "spawn"))


def test_pairs_are_two_impressions_of_one_identity(small):
    pairs = vt.FingerprintDataset(small, count=3, kind="pairs")
    f = small.fingerprint(2)
    pair = pairs[1]
    assert int(pair["identity"]) == int(pair["first"]["identity"]) == int(pair["second"]["identity"]) == 2
    assert torch.equal(pair["first"]["image"][0], torch.from_numpy(f.impressions[0].image).float() / 255)
    assert torch.equal(pair["second"]["clean"][0], torch.from_numpy(f.impressions[1].clean).float() / 255)
    batch = vt.collate([pairs[0], pairs[1]])
    assert batch["identity"].tolist() == [1, 2] and batch["second"]["image"].shape == (2, 1, 400, 275)

    masters = vt.FingerprintDataset(small, count=2, kind="masters", transform=lambda s: {"image": s["image"]})
    assert torch.equal(masters[1]["image"][0], torch.from_numpy(f.master).float() / 255)
    with pytest.raises(ValueError, match="needs a generator with at least 2 impressions"):
        vt.FingerprintDataset(velkor.Generator(impressions=1), count=1, kind="pairs")
    with pytest.raises(ValueError, match="kind must be one of"):
        vt.FingerprintDataset(small, count=1, kind="images")
    with pytest.raises(IndexError):
        pairs[3]


# Minutiae are padded to the batch's largest count with zero rows (kind 0).
def test_collate_pads_the_minutiae():
    a = {"image": torch.zeros(1, 2, 2), "minutiae": torch.ones(3, 4), "identity": torch.tensor(1)}
    b = {"image": torch.ones(1, 2, 2), "minutiae": torch.full((1, 4), 2.0), "identity": torch.tensor(2)}
    batch = vt.collate([a, b])
    assert batch["image"].shape == (2, 1, 2, 2)
    assert batch["minutiae_count"].tolist() == [3, 1]
    assert batch["minutiae"].shape == (2, 3, 4)
    assert torch.equal(batch["minutiae"][1], torch.tensor([[2.0] * 4, [0.0] * 4, [0.0] * 4]))
    assert torch.equal(batch["minutiae"][0], torch.ones(3, 4))


# Samples carry what classification and singular-point tasks train on: the class,
# the cores and deltas, the impression's number and its drawn parameters.
def test_samples_carry_class_points_impression_and_parameters():
    g = velkor.Generator(seed=5, impressions=2, rotation=10, translation=5, minutiae=True)
    f = g.fingerprint(2)
    sample = vt.FingerprintDataset(g, count=4)[3]
    assert int(sample["identity"]) == 2 and int(sample["impression"]) == 2
    assert int(sample["pattern"]) == vt.PATTERNS[f.pattern] and 1 <= int(sample["pattern"]) <= 6
    assert torch.equal(sample["cores"], torch.tensor(f.impressions[1].cores, dtype=torch.float32).reshape(-1, 2))
    assert torch.equal(sample["minutia_ids"], torch.from_numpy(f.impressions[1].minutia_ids).long())
    assert sample["params"]["rotation_deg"] == pytest.approx(f.impressions[1].params["rotation_deg"])
    master = vt.FingerprintDataset(g, count=1, start=2, kind="masters")[0]
    assert int(master["impression"]) == 0 and "params" not in master
    assert master["minutia_ids"].tolist() == list(range(len(f.minutiae)))
    # A DataLoader without velkor's collate says which collate it needs.
    with pytest.raises(TypeError, match="collate_fn=velkor.torch.collate"):
        next(iter(torch.utils.data.DataLoader(vt.FingerprintDataset(g, count=4), batch_size=2)))


# Singular points and minutia ids are padded like the minutiae (NaN and -1).
def test_collate_pads_points_and_ids():
    g = velkor.Generator(seed=5, impressions=1, minutiae=True, classes="arch")
    h = velkor.Generator(seed=5, impressions=1, minutiae=True, classes="whorl")
    batch = vt.collate([vt.FingerprintDataset(g, count=1)[0], vt.FingerprintDataset(h, count=1)[0]])
    assert batch["cores_count"].tolist() == [0, 2] and batch["cores"].shape == (2, 2, 2)
    assert torch.isnan(batch["cores"][0]).all() and not torch.isnan(batch["cores"][1]).any()
    n = batch["minutiae_count"].tolist()
    assert batch["minutia_ids"].shape == (2, max(n))
    assert (batch["minutia_ids"][n.index(min(n)), min(n):] == -1).all()


# The batch sampler: every item once an epoch, a fingerprint's items in one batch,
# the fingerprints shuffled by the seed and the epoch; the same batches with no,
# two forked and two spawned workers; one synthesis per fingerprint.
def test_the_batch_sampler_makes_each_fingerprint_once(small, monkeypatch):
    dataset = vt.FingerprintDataset(small, count=10, start=4)
    sampler = vt.FingerprintBatchSampler(dataset, fingerprints=2, seed=3)
    batches = list(sampler)
    assert len(batches) == len(sampler) == 3
    assert sorted(i for b in batches for i in b) == list(range(10))
    for b in batches:
        numbers = {dataset.locate(i)[0] for i in b}
        assert len(b) == 2 * len(numbers) and len(numbers) <= 2
    assert list(vt.FingerprintBatchSampler(dataset, fingerprints=2, seed=3)) == batches
    sampler.set_epoch(1)
    assert list(sampler) != batches
    assert list(vt.FingerprintBatchSampler(dataset, fingerprints=2, shuffle=False)) == [[0, 1, 2, 3], [4, 5, 6, 7],
                                                                                         [8, 9]]
    assert len(vt.FingerprintBatchSampler(dataset, fingerprints=2, drop_last=True)) == 2

    def load(workers, context=None):
        return list(torch.utils.data.DataLoader(dataset, batch_sampler=vt.FingerprintBatchSampler(dataset, 2, seed=3),
                                                num_workers=workers, collate_fn=vt.collate,
                                                multiprocessing_context=context if workers else None))

    alone = load(0)
    assert [b["identity"].tolist() for b in alone] == [[dataset.locate(i)[0] for i in b] for b in batches]
    assert_same_batches(alone, load(2))
    assert_same_batches(alone, load(2, "spawn"))

    made = []
    original = velkor.Generator.fingerprint
    monkeypatch.setattr(velkor.Generator, "fingerprint", lambda self, n: made.append(n) or original(self, n))
    load(0)
    assert sorted(made) == list(range(4, 9))
