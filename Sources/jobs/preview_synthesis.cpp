/*
 * Rebuilds a job's first item for display. Both functions load the shared resources, trim the
 * settings to the shown impressions with labels turned off, and seed a generator or a noise model
 * as the job's worker would. They return the pictures, or only a problem text when something is
 * missing.
 */
#include "preview_synthesis.h"

#include <algorithm>

#include "generator.h"
#include "impression_pipeline.h"
#include "input_image.h"
#include "input_listing.h"
#include "program_resources.h"
#include "random_source.h"

namespace {

// The settings of the preview: the job's, with only the shown impressions and no
// labels (they change no pixel of the pictures).
RunSettingsBlock preview_settings(const RunSettingsBlock& s, int shown)
{
    RunSettingsBlock preview = s;
    // For example, ImprPerFinger 5 with shown 2 gives 2, and a negative shown gives 0.
    preview.ImprPerFinger = std::clamp(s.ImprPerFinger, 0, std::max(0, shown));
    preview.SaveMinutiae = preview.SaveFields = preview.SaveClean = false;
    return preview;
}

} // namespace

PreviewPictures preview_fingerprint(const RunSettingsBlock& s, uint32_t seed, int shown)
{
    PreviewPictures pictures;
    const std::shared_ptr<const velkor::SynthesisResources> resources = program_resources();
    if (!resources || !resources->filterBank) {
        pictures.problem = "The data is not loaded";
        return pictures;
    }
    velkor::Generator generator(generator_settings(preview_settings(s, shown), seed), resources);
    // As the job seeds the worker that makes its first number (threaded_app.cpp,
    // thread_work.cpp).
    const int64_t n = s.StartFinger;
    // In Index mode both states come from per-number streams. Otherwise they are two draws from
    // one sequence started at the seed: the class state first, then the master state. Swapping the
    // draws would change every picture.
    if (s.SeedMode == SeedStreams::Index) {
        generator.classRandomState = stream_seed(seed, n, Stream::Class);
        generator.randomState = stream_seed(seed, n, Stream::Master);
    } else {
        uint32_t sequence = seed;
        generator.classRandomState = next_random(sequence);
        generator.randomState = next_random(sequence);
    }
    // Only the number StartFinger is made, which is the job's first.
    velkor::FingerprintResult made = generator.make_fingerprint(n);
    if (!made.made) {
        pictures.problem = "A density map could not be read";
        return pictures;
    }
    pictures.master = made.master;
    for (velkor::ImpressionResult& impression : made.impressions)
        pictures.impressions.push_back(impression.image);
    pictures.source = "fingerprint " + std::to_string(n);
    return pictures;
}

PreviewPictures preview_input_impressions(const RunSettingsBlock& s, uint32_t seed, int shown)
{
    PreviewPictures pictures;
    const std::shared_ptr<const velkor::SynthesisResources> resources = program_resources();
    if (!resources || !resources->noiseBlobs) {
        pictures.problem = "The data is not loaded";
        return pictures;
    }
    // The job's first input file (noise_work.cpp: input 1 of the job's order).
    const InputListing inputs = list_inputs(s.InputDir, s.OutDir);
    std::string path;
    // The first directory in listing order that has any files is used; empty directories are
    // skipped.
    for (const InputDirectory& directory : inputs.directories)
        if (!directory.files.empty()) {
            path = s.InputDir + "/" + directory.entry + "/" + directory.files.front();
            break;
        }
    if (path.empty()) {
        pictures.problem = "No image files in " + s.InputDir;
        return pictures;
    }
    InputImage input = read_input_image(path);
    if (input.image.empty()) {
        pictures.problem = path + ": " + input.problem;
        return pictures;
    }
    const RunSettingsBlock settings = preview_settings(s, shown);
    noise::Noise model(impression_settings(settings), resources->noiseBlobs);
    model.set_ranges_from_settings();
    // The steps of noise_work::make_impressions_of for input 1.
    model.impressionState = stream_seed(seed, 1, Stream::Impressions);
    // The input is cloned, so the scratches and degradation below change only workImage.
    // input.image stays untouched to be shown as the master at the end.
    model.workImage = input.image.clone();
    noise::Noise::image_to_grid(model.workImage, model.imageGrid);
    noise::Noise::binarize_grid(model.imageGrid);
    model.add_scratches(model.workImage, model.draw_unit());
    model.make_degraded_master();
    noise::ImpressionSource source;
    source.jobSeed = seed;
    source.item = 1;
    // With a sensor, the impressions are captured from the input's own skin.
    if (model.settings.sensor.kind != noise::SensorKind::None)
        source.master = &input.image;
    for (velkor::ImpressionResult& impression : noise::make_impressions(model, source, settings.ImprPerFinger))
        pictures.impressions.push_back(impression.image);
    pictures.master = input.image;
    pictures.source = path;
    return pictures;
}
