#pragma once
// The skin path of the impression steps: with a sensor, each impression is
// captured from the finger's skin (skin_capture.h) after the impression's geometry
// (make_impression: the fingertip outline, the distortion). Both owners (the master
// pipeline and the impressions-only worker) draw the finger's skin once per master
// or input image and capture each impression from it, with these streams:
//   the skin features:           stream_seed(seed, n, skinStreamBase)
//   stage s of impression k:     stream_seed(seed, n, skinStreamBase + 16 k + 1 + s)
//                                (s = 0 contact, 1 placement, 2 skin distortion,
//                                3 moisture, 4 rendering; k from 1)
// The streams lie far above the impression (2) and sensor (3 + k) streams, so no
// other draw changes with them.

#include <cstdint>

#include "noise.h"
#include "skin_capture.h"

namespace noise {

constexpr uint64_t skinStreamBase = uint64_t(1) << 32;

uint64_t skin_stream(int impression, int stage);

// The capture settings of a model's impression settings (the frame: capture_frame).
SkinCaptureSettings skin_capture_settings(const ImpressionSettings& settings, cv::Size frame);

// The skin of master n (8-bit, 0 ridge, 255 valley).
SkinFeatures draw_finger_skin(const cv::Mat& master, uint32_t seed, int64_t n);

// Impression k (from 1) of master n captured from its skin, after the model's
// make_impression drew the impression's geometry.
void capture_skin_impression(const Noise& model, const SkinFeatures& skin, uint32_t seed, int64_t n, int k,
                             SkinCapture& out);

} // namespace noise
