// The skin path of the impression steps (see skin_impression.h).
#include "skin_impression.h"

#include "random_source.h"

namespace noise {

// Each impression gets 16 stream slots past the base, and stage s takes slot 1 + s. For example,
// impression 2 at stage 3 gets skinStreamBase + 36. Up to 15 stages fit before the next
// impression's slots begin.
uint64_t skin_stream(int impression, int stage) { return skinStreamBase + 16u * uint64_t(impression) + 1u + uint64_t(stage); }

SkinCaptureSettings skin_capture_settings(const ImpressionSettings& settings, cv::Size frame)
{
    SkinCaptureSettings s;
    s.sensor = settings.sensor;
    s.distortionLow = settings.distortionLow;
    s.distortionHigh = settings.distortionHigh;
    s.placement = settings.placement;
    s.frame = frame;
    return s;
}

SkinFeatures draw_finger_skin(const cv::Mat& master, uint32_t seed, int64_t n)
{
    // The features stream is skinStreamBase itself. Stage streams for k from 1 start at base + 17,
    // so the features never share a stream with any stage.
    return draw_skin_features(master, stream_seed(seed, n, skinStreamBase));
}

void capture_skin_impression(const Noise& model, const SkinFeatures& skin, uint32_t seed, int64_t n, int k,
                             SkinCapture& out)
{
    // Each stage draws from its own stream, so a change in one stage's draw count leaves the other
    // stages' values unchanged.
    SkinStreams streams;
    streams.contact = stream_seed(seed, n, skin_stream(k, 0));
    streams.placement = stream_seed(seed, n, skin_stream(k, 1));
    streams.elastic = stream_seed(seed, n, skin_stream(k, 2));
    streams.moisture = stream_seed(seed, n, skin_stream(k, 3));
    streams.render = stream_seed(seed, n, skin_stream(k, 4));
    capture_skin(skin.skin, skin.printed, model.distortion, skin_capture_settings(model.settings, model.capture_frame()),
                 streams, out);
}

} // namespace noise
