// Manifest lines (keys and number format in the header).
#include "manifest_line.h"

#include <cmath>
#include <cstdio>

namespace labels {

namespace {

// Equal to 180/π. Angles are held in radians and written in degrees.
constexpr double degreesPerRadian = 57.29577951308232;

// Builds one JSON object in call order. The first key opens the brace and each later key is
// preceded by ", ". Keys are escaped, but values go in raw, so callers must pass text that is
// already valid JSON.
class JsonObject {
public:
    void raw(const char* key, const std::string& value)
    {
        text += text.empty() ? "{" : ", ";
        text += json_string(key);
        text += ": ";
        text += value;
    }
    // An empty string is written as null, so a present but empty text value cannot appear in the
    // line.
    void text_or_null(const char* key, const std::string& value)
    {
        raw(key, value.empty() ? "null" : json_string(value));
    }
    void integer(const char* key, int64_t value) { raw(key, std::to_string(value)); }
    std::string line() const { return text + "}\n"; }

private:
    std::string text;
};

// Each point is written with at most two decimals, e.g. (12.5, 3.0) gives "[[12.5, 3]]". An empty
// list gives "[]".
std::string points(const std::vector<cv::Point2d>& list)
{
    std::string text = "[";
    for (size_t k = 0; k < list.size(); ++k) {
        if (k)
            text += ", ";
        text += '[';
        text += json_number(list[k].x, 2);
        text += ", ";
        text += json_number(list[k].y, 2);
        text += ']';
    }
    return text + "]";
}

// "[a, b]".
std::string pair_text(int a, int b)
{
    std::string text = "[";
    text += std::to_string(a);
    text += ", ";
    text += std::to_string(b);
    text += ']';
    return text;
}

// The sensor's keys (see the header).
void sensor_keys(JsonObject& o, const ManifestEntry& e)
{
    // sensor, frame and frame_origin are non-null only for an impression that was captured.
    // Masters and uncaptured impressions get null.
    const bool c = e.impression && e.captured;
    o.raw("sensor", c ? json_string(noise::sensor_name(e.sensor.kind)) : "null");
    o.raw("frame", c ? pair_text(e.frame.width, e.frame.height) : "null");
    o.raw("frame_origin", c ? pair_text(e.frameOrigin.x, e.frameOrigin.y) : "null");
    // A captured impression with SensorKind::None still writes its frame and origin, but every
    // drawn sensor value below is null.
    const bool drawn = c && e.sensor.kind != noise::SensorKind::None;
    const noise::SensorParameters& p = e.sensor;
    auto number = [&](const char* key, double value, int decimals) {
        o.raw(key, drawn ? json_number(value, decimals) : "null");
    };
    number("pressure", p.pressure, 4);
    number("pressure_tilt", p.tilt, 4);
    number("tilt_angle_deg", p.tiltAngle * degreesPerRadian, 2);
    number("moisture", p.moisture, 4);
    number("moisture_spread", p.moistureSpread, 4);
    number("sensor_background", p.background, 2);
    number("sensor_ridge", p.ridge, 2);
    number("sensor_shading", p.shading, 2);
    number("shading_angle_deg", p.shadingAngle * degreesPerRadian, 2);
    number("sensor_blur", p.blur, 3);
    number("sensor_noise", p.noise, 3);
    number("sensor_line_noise", p.lineNoise, 3);
    // Seeds use zero decimals, so they come out as whole numbers.
    number("pattern_seed", p.patternSeed, 0);
    number("noise_seed", p.noiseSeed, 0);
}

void skin_keys(JsonObject& o, const ManifestEntry& e)
{
    const bool drawn = e.impression && e.captured;
    std::string visible = "null";
    // The visibility list is written only when a minutiae file was written, one 1 or 0 per flag.
    // An empty vector gives "[]".
    if (drawn && !e.minutiaeFile.empty()) {
        visible = "[";
        for (size_t k = 0; k < e.minutiaeVisible.size(); ++k)
            visible += (k ? ", " : "") + std::string(e.minutiaeVisible[k] ? "1" : "0");
        visible += "]";
    }
    o.raw("minutiae_visible", visible);
    // Contact, elastic and render values are null for masters and for impressions that were not
    // captured.
    auto number = [&](const char* key, double value, int decimals) {
        o.raw(key, drawn ? json_number(value, decimals) : "null");
    };
    number("pitch", e.contact.pitch, 4);
    number("roll", e.contact.roll, 4);
    number("tip_depth", e.contact.apexDepth, 4);
    number("distortion", e.elastic.strength, 4);
    number("drag_x", e.elastic.drag.x, 3);
    number("drag_y", e.elastic.drag.y, 3);
    number("twist_deg", e.elastic.twist * degreesPerRadian, 3);
    number("pore_share", e.render.poreShare, 4);
}

} // namespace

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Only the quote and the backslash get a backslash escape. Bytes of 0x80 and above are
        // copied unchanged.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_number(double value, int decimals)
{
    char buffer[64];
    // The value is printed with exactly `decimals` decimals and then trimmed, e.g. 1.23 with 4
    // gives "1.2300" and then "1.23", and 2.0 with 2 gives "2".
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // Trimming happens only when there is a decimal point, so 10 with 0 decimals stays "10" and
    // does not lose its zero.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A small negative value such as -0.0001 with 2 decimals prints "-0.00" and trims to "-0". It
    // is then rewritten as "0" so equal labels give equal bytes.
    if (text == "-0")
        text = "0";
    return text;
}

std::string class_name(int fpClass)
{
    static const char* const names[7] = {"", "Arch", "Tented Arch", "Right Loop", "Left Loop", "Double Loop", "Whorl"};
    // Codes outside 1..6 give an empty name, which text_or_null writes as null.
    return fpClass >= 1 && fpClass <= 6 ? names[fpClass] : "";
}

std::string manifest_line(const ManifestEntry& e)
{
    JsonObject o;
    o.raw("path", json_string(e.path));
    o.raw("kind", json_string(e.impression ? "impression" : "master"));
    o.integer("fingerprint", e.fingerprint);
    o.integer("impression", e.impressionNumber);
    o.text_or_null("class", class_name(e.fpClass));
    o.text_or_null("source", e.source);
    // Loops and deltas are null when the singular points are not known.
    o.raw("loops", e.singularPointsKnown ? points(e.loops) : "null");
    o.raw("deltas", e.singularPointsKnown ? points(e.deltas) : "null");
    o.text_or_null("minutiae_file", e.minutiaeFile);
    o.text_or_null("minutiae_record", e.minutiaeRecord);
    // The value -1 means not counted and is written as null. A count of 0 is written as 0.
    o.raw("minutiae_count", e.minutiaeCount >= 0 ? std::to_string(e.minutiaeCount) : "null");
    o.text_or_null("mask_file", e.maskFile);
    // These flags decide whether the keys are present at all, not whether they are null. Lines
    // share one key set only when every entry of a job sets the flags alike.
    if (e.fieldKeys) {
        o.text_or_null("orientation_file", e.orientationFile);
        o.text_or_null("period_file", e.periodFile);
    }
    if (e.cleanKeys)
        o.text_or_null("clean_file", e.cleanFile);

    // Every impression parameter below is written as null when the parameters are not known, as
    // for masters.
    const bool p = e.impressionParametersKnown;
    auto number = [&](const char* key, double value, int decimals) {
        o.raw(key, p ? json_number(value, decimals) : "null");
    };
    number("rotation_deg", e.distortion.theta * degreesPerRadian, 4);
    // The row and column shifts are whole numbers of pixels.
    number("translation_x", e.distortion.columnShift, 0);
    number("translation_y", e.distortion.rowShift, 0);
    std::string level = "null";
    // noise_level is the interval [low, high], e.g. "[3, 7]", or null.
    if (p) {
        level = '[';
        level += std::to_string(e.noiseLevelLow);
        level += ", ";
        level += std::to_string(e.noiseLevelHigh);
        level += ']';
    }
    o.raw("noise_level", level);
    number("noise_blobs", e.noiseBlobs, 0);
    number("scratches", e.scratches, 0);
    number("outline_left", e.outline.a, 3);
    number("outline_right", e.outline.L, 3);
    number("outline_top", e.outline.b1, 3);
    number("outline_bottom", e.outline.b2, 3);
    number("outline_centre_x", e.outline.cxf, 3);
    number("outline_upper_centre_y", e.outline.cy2, 0);
    number("outline_lower_centre_y", e.outline.cy1, 0);
    // Six decimals keep the raw draw that gave the rotation finer than the rotation itself.
    number("rotation_fraction", e.distortion.rotationFraction, 6);
    if (e.sensorKeys)
        sensor_keys(o, e);
    if (e.skinKeys)
        skin_keys(o, e);
    // The seed is unsigned and always written as a number; it is never null.
    o.raw("seed", std::to_string(e.seed));
    o.text_or_null("seed_mode", e.seedMode);
    return o.line();
}

} // namespace labels
