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
