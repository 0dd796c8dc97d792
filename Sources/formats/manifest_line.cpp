// Manifest lines (keys and number format in the header).
#include "manifest_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace labels {

namespace {

// Builds one JSON object as text: the first key opens the brace and each later key is preceded by
// ", ", so keys appear in call order. raw inserts its value unchanged, so callers must pass
// finished JSON text.
class JsonObject {
public:
    void raw(const char* key, const std::string& value)
    {
        text += text.empty() ? "{" : ", ";
        text += json_string(key);
        text += ": ";
        text += value;
    }
    // An empty string stands for "does not apply" and becomes null, so a missing class or source
    // is null rather than "".
    void text_or_null(const char* key, const std::string& value)
    {
        raw(key, value.empty() ? "null" : json_string(value));
    }
    void integer(const char* key, int64_t value) { raw(key, std::to_string(value)); }
    std::string line() const { return text + "}\n"; }

private:
    std::string text;
};

// Each point becomes [x, y] with at most two decimals, e.g. (12.5, 30.0) gives [[12.5, 30]]; an
// empty list gives [].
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

// A drawn value as JSON.
std::string drawn_value(const DrawnValue& v)
{
    // Only Number keeps its own decimals; Whole, Pair and List values are rounded to whole
    // numbers.
    switch (v.kind) {
    case DrawnValue::Kind::Null:
        return "null";
    case DrawnValue::Kind::Number:
        return json_number(v.first, v.decimals);
    case DrawnValue::Kind::Whole:
        return json_number(v.first, 0);
    case DrawnValue::Kind::Pair: {
        std::string text = "[";
        text += json_number(v.first, 0);
        text += ", ";
        text += json_number(v.second, 0);
        return text + "]";
    }
    case DrawnValue::Kind::Text:
        return json_string(v.text);
    case DrawnValue::Kind::List: {
        std::string text = "[";
        for (size_t k = 0; k < v.list.size(); ++k) {
            if (k)
                text += ", ";
            text += json_number(v.list[k], 0);
        }
        return text + "]";
    }
    }
    // Reached only for a kind value outside the enumerators, which is then written as null.
    return "null";
}

} // namespace

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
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
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // Zeros are trimmed only when a point is present, so "120" from zero decimals stays whole.
    // Traces: 2.50 with 2 decimals gives "2.50", then "2.5"; 3.0 gives "3.00", "3.", then "3";
    // -0.001 gives "-0.00", then "-0", then "0" below.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

std::string class_name(int fpClass)
{
    static const char* const names[7] = {"", "Arch", "Tented Arch", "Right Loop", "Left Loop", "Double Loop", "Whorl"};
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
    o.raw("loops", e.singularPointsKnown ? points(e.loops) : "null");
    o.raw("deltas", e.singularPointsKnown ? points(e.deltas) : "null");
    // The labels are sorted on a copy; the stable sort keeps kinds of equal order, such as the
    // minutiae records sharing order 2, in insertion order.
    std::vector<ManifestEntry::Label> labels = e.labels;
    std::stable_sort(labels.begin(), labels.end(),
                     [](const ManifestEntry::Label& a, const ManifestEntry::Label& b) { return a.order < b.order; });
    for (const ManifestEntry::Label& label : labels)
        o.raw(label.key.c_str(), label.value);
    for (const DrawnValue& value : e.parameters.values())
        o.raw(value.key.c_str(), drawn_value(value));
    o.raw("seed", std::to_string(e.seed));
    o.text_or_null("seed_mode", e.seedMode);
    return o.line();
}

} // namespace labels
