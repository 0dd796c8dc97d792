#!/usr/bin/python3
"""Trains a small CNN to estimate the orientation field of fingerprint impressions.

Impressions are made on the fly by a DataLoader with two workers
(velkor.torch.FingerprintDataset); the network sees the impression and predicts,
at a quarter of its resolution, the ridge direction as (cos 2θ, sin 2θ), the
doubled angle that makes θ and θ + π the same. The loss is the mean squared error
over the pixels inside the fingertip region where the field is known (it is NaN
elsewhere); predicting nothing (0, 0) scores 0.5. It also prints the median angle
error in degrees. CPU only.

    PYTHONPATH=build/python VELKOR_DATA=build /usr/bin/python3 examples/train_orientation.py --steps 300
"""

import argparse
import math
import time

import torch
import torch.nn.functional as F

import velkor
import velkor.torch


def targets(batch, scale):
    """(cos 2θ, sin 2θ) and the weight of each cell, pooled over scale x scale cells."""
    theta = batch["orientation"]
    known = (~torch.isnan(theta)) & (batch["mask"] > 0.5)
    theta = torch.nan_to_num(theta, nan=0.0)
    doubled = torch.cat([torch.cos(2 * theta), torch.sin(2 * theta)], dim=1) * known
    weight = F.avg_pool2d(known.float(), scale)
    target = F.avg_pool2d(doubled, scale) / weight.clamp(min=1e-6)
    # A cell counts when most of it lies inside the print.
    return target, (weight > 0.5).float()


class OrientationNet(torch.nn.Module):
    def __init__(self, width=24):
        super().__init__()
        self.layers = torch.nn.Sequential(
            torch.nn.Conv2d(1, width, 5, stride=2, padding=2), torch.nn.ReLU(),
            torch.nn.Conv2d(width, width, 5, stride=2, padding=2), torch.nn.ReLU(),
            torch.nn.Conv2d(width, width, 5, padding=4, dilation=2), torch.nn.ReLU(),
            torch.nn.Conv2d(width, width, 5, padding=4, dilation=2), torch.nn.ReLU(),
            torch.nn.Conv2d(width, 2, 1))

    def forward(self, image):
        return self.layers(1.0 - image)  # ridges as ink: 1 on ridges, 0 on the background


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--steps", type=int, default=200, help="training steps (batches)")
    parser.add_argument("--batch", type=int, default=8, help="impressions per batch")
    parser.add_argument("--seed", type=int, default=1, help="seed of the fingerprints and of the network")
    parser.add_argument("--workers", type=int, default=2, help="DataLoader workers")
    parser.add_argument("--lr", type=float, default=2e-3, help="Adam's learning rate")
    parser.add_argument("--every", type=int, default=10, help="print the loss every this many steps")
    args = parser.parse_args()

    torch.manual_seed(args.seed)
    torch.set_num_threads(1)  # the loader's workers have the other cores
    generator = velkor.Generator(seed=args.seed, impressions=2, noise=(0, 4), scratches=(0, 3), rotation=20,
                                 translation=10, fields=True, masks=True)
    data = velkor.torch.FingerprintDataset(generator, count=args.steps * args.batch)
    loader = torch.utils.data.DataLoader(data, batch_size=args.batch, num_workers=args.workers,
                                         collate_fn=velkor.torch.collate, persistent_workers=False)
    net = OrientationNet()
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    scale = 4
    first = last = None
    started = time.monotonic()
    for step, batch in enumerate(loader, start=1):
        target, weight = targets(batch, scale)
        predicted = net(batch["image"])[..., : target.shape[2], : target.shape[3]]
        squared = ((predicted - target) ** 2).mean(dim=1, keepdim=True)
        loss = (squared * weight).sum() / weight.sum().clamp(min=1)
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        last = loss.item()
        if not math.isfinite(last):
            print(f"step {step}: the loss is {last}")
            return 1
        if first is None:
            first = last
        if step % args.every == 0 or step == 1 or step == args.steps:
            with torch.no_grad():
                error = torch.atan2(predicted[:, 1], predicted[:, 0]) / 2 - torch.atan2(target[:, 1], target[:, 0]) / 2
                error = torch.remainder(error + math.pi / 2, math.pi) - math.pi / 2
                degrees = torch.rad2deg(error.abs())[weight[:, 0] > 0]
            print(f"step {step:5d}  loss {last:.4f}  median error {degrees.median().item():5.1f} deg  "
                  f"{time.monotonic() - started:6.1f} s", flush=True)
    print(f"loss {first:.4f} -> {last:.4f} in {args.steps} steps of {args.batch} impressions")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
