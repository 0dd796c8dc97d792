// Contact sheet of impressions: one master, its degraded copy (scratches and noise
// blobs) and three impressions of it at noise levels 0, 2 and 4, made the way a
// fingerprint job makes them (scratches 2..4, rotation 10, translation 5 unless
// given otherwise).
//
//   impression_sheet [-out sheet.png] [-seed n] [-class c] [-rot deg] [-trans px]
//                    [-panels dir]
//
// -panels also writes each panel, twice enlarged, into an existing directory.
// Run it in a directory holding Filterbank/, Densitymaps/ and noise_blob/ (the
// build directory).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "generator.h"
#include "noise.h"
#include "random_source.h"
#include "tool_data.h"

int main(int argc, char** argv)
{
    std::string out = "impression_sheet.png";
    uint32_t seed = 1;
    int fpClass = 0;
    int rotation = 10;
    int translation = 5;
    std::string panelDir;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (!std::strcmp(argv[a], "-out"))
            out = argv[a + 1];
        else if (!std::strcmp(argv[a], "-seed"))
            seed = uint32_t(std::strtoul(argv[a + 1], nullptr, 10));
        else if (!std::strcmp(argv[a], "-class"))
            fpClass = std::atoi(argv[a + 1]);
        else if (!std::strcmp(argv[a], "-rot"))
            rotation = std::atoi(argv[a + 1]);
        else if (!std::strcmp(argv[a], "-trans"))
            translation = std::atoi(argv[a + 1]);
        else if (!std::strcmp(argv[a], "-panels"))
            panelDir = argv[a + 1];
    }
    velkor::GeneratorSettings settings;
    settings.classDistribution = fpClass;
    settings.impressions.scratches = {2, 4};
    settings.impressions.rotation = rotation;
    settings.impressions.translation = translation;
    const std::shared_ptr<const velkor::SynthesisResources> resources = load_build_directory_data();
    if (!resources)
        return 1;

    velkor::Generator g(settings, resources);
    g.randomState = seed;
    g.classRandomState = seed * 7u + 3u;
    if (!g.make_master()) {
        std::printf("a density map could not be read\n");
        return 1;
    }
    cv::Mat master;
    g.masterImage.convertTo(master, CV_8U);

    // The preparation of the master pipeline: scratches (count from the master
    // stream), binarised copy, noise blobs, degraded master and its whites.
    noise::Noise& n = *g.impressionNoise;
    n.rotationMax = noise::Noise::rotation_limit(rotation);
    n.rotationMin = -n.rotationMax;
    n.translationMax = float(translation);
    n.translationMin = -n.translationMax;
    const double scratchDraw = random_unit(g.randomState);
    const cv::Mat unscratched = g.masterImage.clone();
    n.add_scratches(g.masterImage, scratchDraw);
    std::printf("%d scratches whiten %d ridge pixels\n",
                noise::Noise::scratch_count(scratchDraw, settings.impressions.scratches.low, settings.impressions.scratches.high),
                cv::countNonZero(g.masterImage != unscratched));
    g.masterImage.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);
    n.add_noise_blobs(n.workImage);
    n.workImage.copyTo(n.degradedMaster);
    noise::copy_grid(n.imageGrid, n.whiteGrid);
    cv::Mat degraded;
    n.degradedMaster.convertTo(degraded, CV_8U);

    const int levels[3] = {0, 2, 4};
    cv::Mat impressions[3];
    cv::Mat outlined; // the noise-0 impression before the distortion, outline in red
    for (int i = 0; i < 3; ++i) {
        n.noiseLevelLow = n.noiseLevelHigh = levels[i];
        n.degradedMaster.copyTo(n.workImage);
        noise::Noise::image_to_grid(n.workImage, n.imageGrid);
        noise::Noise::binarize_grid(n.imageGrid);
        n.shape_fingertip(n.workImage);
        if (i == 0) {
            cv::Mat gray;
            n.workImage.convertTo(gray, CV_8U);
            cv::cvtColor(gray, outlined, cv::COLOR_GRAY2BGR);
            for (const cv::Point& p : n.outlinePoints)
                outlined.at<cv::Vec3b>(p) = cv::Vec3b(0, 0, 255);
        }
        n.distort();
        n.render_impression();
        impressions[i] = n.impression.clone();
    }

    const int W = noise::impressionCols, H = noise::impressionRows;
    const int pad = 6, label = 18;
    cv::Mat sheet(H + label + 2 * pad, 6 * (W + pad) + pad, CV_8UC3, cv::Scalar(90, 90, 90));
    const cv::Mat panels[6] = {master, degraded, outlined, impressions[0], impressions[1], impressions[2]};
    const std::string names[6] = {"master", "scratches + blobs", "outline, undistorted", "noise 0", "noise 2",
                                  "noise 4"};
    for (int p = 0; p < 6; ++p) {
        cv::Mat colour = panels[p];
        if (colour.channels() == 1)
            cv::cvtColor(panels[p], colour, cv::COLOR_GRAY2BGR);
        const int x = pad + p * (W + pad);
        colour.copyTo(sheet(cv::Rect(x, pad + label, W, H)));
        if (!panelDir.empty()) {
            cv::Mat large;
            cv::resize(colour, large, cv::Size(), 2, 2, cv::INTER_NEAREST);
            cv::imwrite(panelDir + "/panel_" + std::to_string(p + 1) + ".png", large);
        }
        cv::putText(sheet, names[p], cv::Point(x + 2, pad + 13), cv::FONT_HERSHEY_SIMPLEX, 0.45,
                    cv::Scalar(255, 255, 255), 1);
    }
    if (!cv::imwrite(out, sheet)) {
        std::printf("cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
