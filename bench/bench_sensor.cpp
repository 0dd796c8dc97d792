// Cost of the sensor model, single thread (OpenCV too, as in the program's workers): one impression made without it (restart
// from the degraded master, fingertip, distortion with the fingertip region, the
// 8-bit image) and the same impression rendered by each sensor, in the same run, so
// the difference is the rendering's cost; and the rendering's stages one by one.
//
// Run from the build directory (it reads Filterbank/, Densitymaps/, noise_blob/).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <opencv2/core/utility.hpp>

#include "generator.h"
#include "noise.h"
#include "random_source.h"
#include "sensor_model.h"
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

bool load_resources() { return resources() != nullptr; }

// A Noise holding a degraded master, prepared as the master pipeline prepares it,
// with rotation 15 and translation 20.
void prepare(noise::Noise& n)
{
    velkor::Generator g(velkor::GeneratorSettings{}, resources());
    g.randomState = 11;
    g.classRandomState = 12;
    g.make_master();
    n.rotationMax = noise::Noise::rotation_limit(15);
    n.rotationMin = -n.rotationMax;
    n.translationMax = 20;
    n.translationMin = -20;
    n.noiseLevelLow = n.noiseLevelHigh = 0;
    n.impressionState = 5;
    n.carryFingertipRegion = true;
    g.masterImage.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);
    n.make_degraded_master();
}

// One impression without the sensor model, left in `image` (8-bit).
void make_impression(noise::Noise& n, cv::Mat& image)
{
    n.degradedMaster.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);
    n.shape_fingertip(n.workImage);
    n.distort();
    noise::Noise::grid_to_image(n.imageGrid, image);
}

// Argument: 0 no sensor, 1 optical, 2 capacitive (its default frame).
void BM_Impression(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n({}, resources()->noiseBlobs);
    prepare(n);
    noise::SensorSettings settings;
    settings.kind = noise::SensorKind(state.range(0));
    cv::Mat image(noise::impressionRows, noise::impressionCols, CV_8UC1);
    noise::SensorImpression rendered; // kept, as a worker keeps it
    for (auto _ : state) {
        make_impression(n, image);
        if (settings.kind != noise::SensorKind::None) {
            noise::render_sensor_impression(image, n.fingertipRegion, settings, n.impressionState, rendered,
                                            noise::default_sensor_frame(settings.kind), n.distortion.columnShift,
                                            n.distortion.rowShift);
            benchmark::DoNotOptimize(rendered.image.data);
        }
        benchmark::DoNotOptimize(image.data);
    }
    state.SetLabel(noise::sensor_name(settings.kind));
}
BENCHMARK(BM_Impression)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The stages on one finished impression. Argument: 0 the draws, 1 pressure and
// contact, 2 moisture, 3 ridge darkness, 4 optical response, 5 capacitive response
// (on a 192 x 192 frame).
void BM_Stage(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    static const char* const names[] = {"draws", "pressure and contact", "moisture", "ridge darkness",
                                        "optical response", "capacitive response 192 x 192"};
    noise::Noise n({}, resources()->noiseBlobs);
    prepare(n);
    cv::Mat image(noise::impressionRows, noise::impressionCols, CV_8UC1);
    make_impression(n, image);
    noise::SensorSettings settings;
    settings.kind = noise::SensorKind::Optical;
    uint32_t stream = 9;
    noise::SensorParameters p = noise::draw_sensor_parameters(settings, stream);
    cv::Mat pressure, contact, moisture, darkness, smallDarkness, smallPressure, out;
    noise::pressure_field(n.fingertipRegion, p, pressure);
    noise::contact_strength(n.fingertipRegion, pressure, contact);
    noise::moisture_field(image.size(), p, moisture);
    noise::ridge_darkness(image, pressure, moisture, contact, p.patternSeed, darkness);
    const noise::FramePlacement small = noise::place_frame(image.size(), {192, 192}, 3, -4);
    noise::cut_to_frame(darkness, small, 0, smallDarkness);
    noise::cut_to_frame(pressure, small, 0, smallPressure);
    noise::SensorParameters capacitive = p;
    capacitive.kind = noise::SensorKind::Capacitive;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(noise::draw_sensor_parameters(settings, stream));
            break;
        case 1:
            noise::pressure_field(n.fingertipRegion, p, pressure);
            noise::contact_strength(n.fingertipRegion, pressure, contact);
            break;
        case 2:
            noise::moisture_field(image.size(), p, moisture);
            break;
        case 3:
            noise::ridge_darkness(image, pressure, moisture, contact, p.patternSeed, darkness);
            break;
        case 4:
            noise::sensor_response(darkness, pressure, p, out);
            break;
        default:
            noise::sensor_response(smallDarkness, smallPressure, capacitive, out);
            break;
        }
        benchmark::DoNotOptimize(out.data);
        benchmark::DoNotOptimize(darkness.data);
    }
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_Stage)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
