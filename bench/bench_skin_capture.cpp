// Cost of capturing an impression from the skin, single thread (OpenCV too, as in
// the program's workers): one impression made without a sensor (restart from the
// degraded master, fingertip, distortion, the 8-bit image) and the same impression
// then captured from the finger's skin by each sensor (contact, placement, skin
// distortion and the maps from the frame to the master, the skin into the frame,
// moisture, rendering and the frame's labels), in the same run, so the difference
// is the capture's cost; the finger's skin features, drawn once per master; and
// the capture's parts.
//
// Run from the build directory (it reads Filterbank/, Densitymaps/, noise_blob/).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include <opencv2/imgproc.hpp>
#include "generator.h"
#include "noise.h"
#include "random_source.h"
#include "random_source.h"
#include "skin_capture.h"
#include "tool_data.h"

namespace {

const std::shared_ptr<const velkor::SynthesisResources>& resources()
{
    static const std::shared_ptr<const velkor::SynthesisResources> loaded = [] {
        cv::setNumThreads(1); // as the program's workers run
        return load_build_directory_data();
    }();
    return loaded;
}

// A model holding a degraded master, as the master pipeline prepares it, with
// the typical preset's rotation 15 and translation 10; the master in `master`.
void prepare(noise::Noise& n, cv::Mat& master)
{
    velkor::Generator g(velkor::GeneratorSettings{}, resources());
    g.randomState = 11;
    g.classRandomState = 12;
    g.make_master();
    g.masterImage.convertTo(master, CV_8U);
    n.rotationMax = noise::Noise::rotation_limit(15);
    n.rotationMin = -n.rotationMax;
    n.translationMax = 10;
    n.translationMin = -10;
    n.noiseLevelLow = n.noiseLevelHigh = 0;
    n.impressionState = 5;
    g.masterImage.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);
    n.make_degraded_master();
}

noise::ImpressionSettings settings_of(int kind)
{
    noise::ImpressionSettings s;
    s.sensor.kind = noise::SensorKind(kind);
    return s;
}

// Argument: 0 no sensor, 1 optical, 2 capacitive (its default frame).
void BM_Impression(benchmark::State& state)
{
    if (!resources())
        return state.SkipWithError("resources");
    noise::Noise n(settings_of(int(state.range(0))), resources()->noiseBlobs);
    cv::Mat master;
    prepare(n, master);
    const noise::SkinFeatures skin = noise::draw_skin_features(master, stream_seed(3, 1, Stream::SkinFeatures));
    const noise::SkinCaptureSettings settings = noise::skin_capture_settings(n.settings, n.capture_frame());
    noise::SkinCapture capture; // kept, as a worker keeps it
    int k = 0;
    for (auto _ : state) {
        n.make_impression();
        if (state.range(0) != 0) {
            ++k;
            const noise::SkinStreams streams{stream_seed(3, 1, Stream::Contact, k), stream_seed(3, 1, Stream::Placement, k),
                                             stream_seed(3, 1, Stream::SkinDistortion, k),
                                             stream_seed(3, 1, Stream::Moisture, k), stream_seed(3, 1, Stream::SkinRender, k)};
            noise::capture_skin(skin, n.distortion, settings, streams, capture);
            benchmark::DoNotOptimize(capture.image.data);
        }
        benchmark::DoNotOptimize(n.impression.data);
    }
    state.SetLabel(noise::sensor_name(noise::SensorKind(state.range(0))));
}
BENCHMARK(BM_Impression)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The finger's skin features (once per master).
void BM_FingerSkin(benchmark::State& state)
{
    if (!resources())
        return state.SkipWithError("resources");
    noise::Noise n({}, resources()->noiseBlobs);
    cv::Mat master;
    prepare(n, master);
    int64_t finger = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(noise::draw_skin_features(master, stream_seed(3, ++finger, Stream::SkinFeatures)).pores.size());
}
BENCHMARK(BM_FingerSkin)->Unit(benchmark::kMillisecond);

// The capture's parts on one impression (optical): 0 the backward maps, 1 the skin
// into the frame through them, 2 the contact fields, 3 the rendering.
void BM_Part(benchmark::State& state)
{
    if (!resources())
        return state.SkipWithError("resources");
    static const char* const names[] = {"backward maps", "remap skin", "contact fields", "render"};
    noise::Noise n(settings_of(1), resources()->noiseBlobs);
    cv::Mat master;
    prepare(n, master);
    const noise::SkinFeatures skin = noise::draw_skin_features(master, stream_seed(3, 1, Stream::SkinFeatures));
    n.make_impression();
    noise::SkinCapture capture;
    noise::capture_skin(skin, n.distortion, noise::skin_capture_settings(n.settings, n.capture_frame()),
                        {1, 2, 3, 4, 5}, capture);
    cv::Mat mapX, mapY, strength, pressure, outside, moisture(capture.skin.size(), CV_32F, cv::Scalar(0.5)), image;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            noise::backward_maps(capture.elastic, capture.skin.size(), capture.frame.origin, mapX, mapY, &n.distortion,
                                 skin.skin.size());
            break;
        case 1:
            cv::remap(skin.skin, image, capture.mapX, capture.mapY, cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                      cv::Scalar(255, 0, 0, 0));
            break;
        case 2:
            noise::contact_fields(capture.contact, capture.skin.size(), capture.frame.origin, strength, pressure, outside);
            break;
        default:
            if (strength.empty())
                noise::contact_fields(capture.contact, capture.skin.size(), capture.frame.origin, strength, pressure, outside);
            noise::render_skin(capture.skin, strength, pressure, outside, moisture, capture.render, 7, image);
        }
    }
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_Part)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
