#pragma once
// The ten blob shapes the impression model stamps: 1.png to 10.png in
// RunSettings.noiseBlobDir ("noise_blob" below the working directory unless the
// data lives elsewhere), read as 8-bit gray into RunSettings.noiseBlobs[1..10]
// once per process.

#include <string>

namespace noise {

// Loads the blobs unless they are loaded already. False when the first blob (1.png) is
// missing or a blob cannot be read; `failure` then names the file and why.
bool load_noise_blobs(std::string* failure);

} // namespace noise
