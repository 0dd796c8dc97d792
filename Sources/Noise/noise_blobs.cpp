#include "noise_blobs.h"

#include <QFileInfo>
#include <opencv2/imgcodecs.hpp>

#include "run_settings.h"

namespace noise {

bool load_noise_blobs(std::string* failure)
{
    RunSettingsBlock& s = RunSettings;
    if (!QFileInfo::exists("noise_blob/1.png")) {
        *failure = "noise_blob/1.png: file is missing";
        return false;
    }
    if (s.noiseBlobsLoaded)
        return true;
    for (int k = 1; k <= 10; ++k) {
        const std::string path = "noise_blob/" + std::to_string(k) + ".png";
        s.noiseBlobs[k] = cv::imread(path, cv::IMREAD_GRAYSCALE);
        if (s.noiseBlobs[k].empty()) {
            *failure = path + ": missing or not a readable image";
            return false;
        }
    }
    s.noiseBlobsLoaded = true;
    return true;
}

} // namespace noise
