#!/usr/bin/python3
# Run from build/: PYTHONPATH=python VELKOR_DATA=. /usr/bin/python3 ../bench/bench_shuffle.py
# Samples per second of a DataLoader (no workers) over 240 impressions of 60
# fingerprints (4 impressions each): in order, shuffled item by item, and through
# FingerprintBatchSampler; the best of three runs of each, interleaved.
import time, torch, velkor, velkor.torch as vt
g = velkor.Generator(seed=1, impressions=4, noise=(0, 2), rotation=15, translation=10)
data = vt.FingerprintDataset(g, count=240)
ways = {"in order": lambda: dict(batch_size=8), "shuffle=True": lambda: dict(batch_size=8, shuffle=True),
        "FingerprintBatchSampler": lambda: dict(batch_sampler=vt.FingerprintBatchSampler(data, fingerprints=2, seed=1))}
best = {name: 0 for name in ways}
list(torch.utils.data.DataLoader(data, batch_size=8, collate_fn=vt.collate))  # warm
for _ in range(3):
    for name, kw in ways.items():
        t = time.perf_counter()
        n = sum(len(b["identity"]) for b in torch.utils.data.DataLoader(data, collate_fn=vt.collate, **kw()))
        best[name] = max(best[name], n / (time.perf_counter() - t))
for name, r in best.items():
    print(f"{name:26s} {r:6.1f} samples/s")
