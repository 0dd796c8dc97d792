// The impression steps in the order they run, and the loop that runs them.
#include "impression_pipeline.h"

namespace noise {

// Each step is defined in its own file.
extern const ImpressionStep specifiedImpressionStep; // step_impression.cpp
extern const ImpressionStep carriedLabelsStep;       // step_carried_labels.cpp
extern const ImpressionStep sensorCaptureStep;       // step_sensor_capture.cpp
extern const ImpressionStep testMarkStep;            // step_test_mark.cpp
extern const ImpressionStep skinContactStep;         // step_skin_capture.cpp, as the four below
extern const ImpressionStep skinPlacementStep;
extern const ImpressionStep skinDistortionStep;
extern const ImpressionStep moistureStep;
extern const ImpressionStep skinRenderStep;

const std::vector<const ImpressionStep*>& impression_steps()
{
    static const std::vector<const ImpressionStep*> steps = {
        &specifiedImpressionStep,
        &carriedLabelsStep,
        &testMarkStep,
        &sensorCaptureStep,
        &skinContactStep,
        &skinPlacementStep,
        &skinDistortionStep,
        &moistureStep,
        &skinRenderStep,
    };
    return steps;
}

std::vector<velkor::ImpressionResult> make_impressions(Noise& model, const ImpressionSource& source, int count)
{
    std::vector<velkor::ImpressionResult> made(size_t(std::max(0, count)));
    for (size_t i = 0; i < made.size(); ++i) {
        ImpressionWork work{model, source, int(i) + 1, 0, made[i]};
        for (const ImpressionStep* step : impression_steps()) {
            if (!step->active(model.settings))
                continue;
            if (step->stream != Stream::None && step->stream != Stream::Impressions)
                work.stream = stream_seed(source.jobSeed, source.item, step->stream, work.impression);
            step->apply(work);
            if (step->record)
                step->record(work.result, work.result.drawn);
        }
        // The next impression renders into a buffer of its own.
        model.impression = cv::Mat();
    }
    return made;
}

DrawnValues impression_record_keys(const ImpressionSettings& settings)
{
    DrawnValues keys(true);
    const velkor::ImpressionResult none;
    for (const ImpressionStep* step : impression_steps())
        if (step->record && step->active(settings))
            step->record(none, keys);
    return keys;
}

} // namespace noise
