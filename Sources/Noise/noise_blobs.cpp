#include "noise_blobs.h"

#include <QFileInfo>
#include <opencv2/imgcodecs.hpp>

#include "run_settings.h"

namespace noise {

bool load_noise_blobs(std::string* failure)
{
    RunSettingsBlock& s = RunSettings;
    const std::string first = s.noiseBlobDir + "/1.png";
    if (!QFileInfo::exists(QString::fromLocal8Bit(first.c_str()))) {
        *failure = first + ": file is missing";
        return false;
    }
    if (s.noiseBlobsLoaded)
        return true;
    for (int k = 1; k <= 10; ++k) {
        const std::string path = s.noiseBlobDir + "/" + std::to_string(k) + ".png";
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
