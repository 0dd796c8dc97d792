#pragma once
// One impression captured from the skin: the stages of a sensor impression after
// the impression's own geometry (distort(): rotation, translation, the fixed
// elastic band), each drawing from a stream of its own, in this order:
//   1. contact (contact_region.h): pressure, tilt, the fingertip's shape on the
//      plate, placed on the finger's tip and axis as the geometry carried them;
//   2. placement (contact_region.h): where the sensor's frame lies on the print;
//   3. skin distortion (elastic_distortion.h): the drag and twist around the
//      contact centre;
//   4. moisture (sensor_model.h, moisture_field): the mean moisture within the
//      setting and its patches;
//   5. rendering (skin_render.h): the ridge profile, pores, creases, contact and
//      the sensor's response.
// The master's skin (skin_features.h) goes through the impression's distortion and
// the skin distortion into the frame at once, by backward maps that reach from the
// frame to the master, and everything the sensor shows is made from it; the labels
// follow the same maps (fields, clean target, contact region) or the forward maps
// (points: carry_point, then carry()).

#include <cstdint>
#include <opencv2/core.hpp>

#include "contact_region.h"
#include "noise.h"
#include "elastic_distortion.h"
#include "sensor_model.h"
#include "skin_features.h"
#include "skin_render.h"

namespace noise {

struct SkinCaptureSettings {
    SensorSettings sensor;   // kind (not None), pressure and moisture ranges
    int distortionLow = 20;  // the skin distortion's strength range, percent
    int distortionHigh = 60;
    int placement = 50;      // how far off-centre the frame may lie, percent
    cv::Size frame;          // the frame (not empty)
};

// The stream states of the stages, seeded by the owner per impression.
struct SkinStreams {
    uint32_t contact = 0, placement = 0, elastic = 0, moisture = 0, render = 0;
};
constexpr int skinStageCount = 5;

struct SkinCapture {
    cv::Mat image;         // 8-bit grey, the frame's size
    cv::Mat contactRegion; // 8-bit, 1 where the skin touches the plate
    cv::Mat creases;       // 8-bit, the creases' and scars' whiteness 0..255
    cv::Mat clean;         // 8-bit, 0 ridge, 255 elsewhere: the ridges the sensor shows, with the creases
                           // and scars white, white outside the contact region
    ContactParameters contact;
    ElasticParameters elastic;
    SkinRenderParameters render;
    float moisture = 0, moistureSpread = 0;
    uint32_t moistureSeed = 0;
    FramePlacement frame;  // origin: the impression position of the frame's pixel (0, 0)
    cv::Mat mapX, mapY;    // the backward maps of the frame into the master (elastic_distortion.h)
    cv::Mat skin;          // the skin in the frame (CV_8UC4, skin_features.h)
    // The stages' fields on the frame (CV_32F): the contact strength, the local
    // pressure and the distance outside the outline (contact_fields), the moisture.
    cv::Mat strength, pressure, outside, moistureField;

    // A point of the distorted impression (after distort()) in the frame.
    ElasticPoint carry(cv::Point2d q, double direction = 0) const { return carry_elastic(elastic, frame.origin, q, direction); }
    // Whether a point of the frame shows: inside the frame by margin, inside the
    // contact region where the contact is at least fullContact (the fading rim and
    // the fading lower end, where the ridges break up, do not show a minutia), and
    // off every crease or scar (whiteness below 128 within one pixel).
    static constexpr float fullContact = 0.6f;
    bool shows(cv::Point pixel, int margin = 0) const;
};

// The stages one by one, in their order, each drawing from its own stream state
// (the impression's distortion carries the finger's tip into the impression; the
// contact, then the placement, the skin distortion with the maps and the skin in
// the frame and the contact's fields, the moisture, the rendering and the frame's
// labels), and all five in turn.
void capture_contact(const SkinFeatures& skin, const DistortionParameters& distortion, const SensorSettings& sensor,
                     uint32_t& state, SkinCapture& out);
void capture_placement(const SkinCaptureSettings& settings, uint32_t& state, SkinCapture& out);
void capture_distortion(const SkinFeatures& skin, const DistortionParameters& distortion,
                        const SkinCaptureSettings& settings, uint32_t& state, SkinCapture& out);
void capture_moisture(const SkinCaptureSettings& settings, uint32_t& state, SkinCapture& out);
void capture_render(const SkinCaptureSettings& settings, uint32_t& state, SkinCapture& out);
void capture_skin(const SkinFeatures& skin, const DistortionParameters& distortion, const SkinCaptureSettings& settings,
                  SkinStreams streams, SkinCapture& out);

// The capture settings of an impression model's settings on the frame given.
SkinCaptureSettings skin_capture_settings(const ImpressionSettings& settings, cv::Size frame);

} // namespace noise
