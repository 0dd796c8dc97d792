// Writers of the .xyt text and the ISO/IEC 19794-2:2005 record (formats in the
// header).
#include "minutiae_files.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "file_output.h"

namespace minutiae {

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

int whole_degrees(double radians)
{
    const int d = int(std::lround(radians * degreesPerRadian));
    return ((d % 360) + 360) % 360;
}

void put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

} // namespace

std::string xyt_text(const std::vector<Minutia>& found, int imageHeight)
{
    std::string text;
    for (const Minutia& m : found) {
        const int theta = (whole_degrees(m.direction) + 180) % 360;
        text += std::to_string(m.x) + " " + std::to_string(imageHeight - m.y) + " " + std::to_string(theta) + " " +
                std::to_string(m.quality) + "\n";
    }
    return text;
}

namespace {

void put32(std::vector<uint8_t>& out, size_t v)
{
    put16(out, unsigned(v >> 16));
    put16(out, unsigned(v & 0xFFFF));
}

// The minutiae a record holds: at most isoMaximumMinutiae, the best by quality when
// there are more, in their own order.
std::vector<size_t> recorded(const std::vector<Minutia>& found)
{
    std::vector<size_t> order(found.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    if (order.size() > size_t(isoMaximumMinutiae)) {
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return found[a].quality > found[b].quality; });
        order.resize(isoMaximumMinutiae);
        std::sort(order.begin(), order.end());
    }
    return order;
}

// The six bytes of a minutia: type in the top two bits over a 14-bit x (01 ending,
// 10 bifurcation, 00 other), two reserved bits over a 14-bit y, the angle in
// `angleUnits` units of a full turn, the quality.
void put_minutia(std::vector<uint8_t>& out, const Minutia& m, int angleUnits)
{
    const unsigned type = m.type == MinutiaType::RidgeEnding ? 1u : m.type == MinutiaType::Bifurcation ? 2u : 0u;
    put16(out, type << 14 | (unsigned(m.x) & 0x3FFFu));
    put16(out, unsigned(m.y) & 0x3FFFu);
    out.push_back(uint8_t(std::lround(m.direction * degreesPerRadian / (360.0 / angleUnits)) % angleUnits));
    out.push_back(uint8_t(std::clamp(m.quality, 0, 100)));
}

uint8_t view_byte(const RecordView& view, int impressionType)
{
    return uint8_t((std::clamp(view.viewNumber, 0, 15) << 4) | (impressionType & 0x0F));
}

} // namespace

std::vector<uint8_t> iso_record(const std::vector<Minutia>& found, int imageWidth, int imageHeight,
                                const RecordView& view)
{
    const std::vector<size_t> order = recorded(found);
    const size_t length = 24 + 4 + 6 * order.size() + 2;
    std::vector<uint8_t> out;
    out.reserve(length);
    for (char c : {'F', 'M', 'R', '\0', ' ', '2', '0', '\0'})
        out.push_back(uint8_t(c));
    put32(out, length);
    put16(out, 0); // capture equipment: no certification, device type unknown
    put16(out, unsigned(imageWidth));
    put16(out, unsigned(imageHeight));
    put16(out, isoPixelsPerCentimetre);
    put16(out, isoPixelsPerCentimetre);
    out.push_back(1); // finger views
    out.push_back(0); // reserved

    out.push_back(uint8_t(view.fingerPosition));
    out.push_back(view_byte(view, 0)); // impression type 0: live-scan plain
    out.push_back(uint8_t(std::clamp(view.fingerQuality, 0, 100)));
    out.push_back(uint8_t(order.size()));
    for (size_t k : order)
        put_minutia(out, found[k], 256);
    put16(out, 0); // no extended data
    return out;
}

std::vector<uint8_t> iso2011_record(const std::vector<Minutia>& found, int imageWidth, int imageHeight,
                                    const RecordView& view)
{
    const std::vector<size_t> order = recorded(found);
    const size_t representation = 4 + 9 + 1 + 2 + 2 + 1 + 1 + 1 + 2 + 2 + 1 + 2 + 2 + 1 + 1 + 6 * order.size() + 2;
    const size_t length = 15 + representation;
    std::vector<uint8_t> out;
    out.reserve(length);
    // The general header.
    for (char c : {'F', 'M', 'R', '\0', '0', '3', '0', '\0'})
        out.push_back(uint8_t(c));
    put32(out, length);
    put16(out, 1);    // finger representations
    out.push_back(0); // no device certification blocks
    // The representation header.
    put32(out, representation);
    for (int i = 0; i < 9; ++i)
        out.push_back(0xFF); // capture date and time not given
    out.push_back(0);        // capture device technology unknown
    put16(out, 0);           // capture device vendor unknown
    put16(out, 0);           // capture device type unknown
    out.push_back(0);        // no quality blocks
    out.push_back(uint8_t(view.fingerPosition));
    out.push_back(uint8_t(std::clamp(view.viewNumber, 0, 15))); // representation number
    put16(out, isoPixelsPerCentimetre);
    put16(out, isoPixelsPerCentimetre);
    out.push_back(0); // impression type: live-scan plain
    put16(out, unsigned(imageWidth));
    put16(out, unsigned(imageHeight));
    out.push_back(uint8_t(6 << 4 | 0)); // 6-byte minutiae (with quality); ridge ending at the skeleton's end
    out.push_back(uint8_t(order.size()));
    for (size_t k : order)
        put_minutia(out, found[k], 256);
    put16(out, 0); // no extended data
    return out;
}

std::vector<uint8_t> ansi378_record(const std::vector<Minutia>& found, int imageWidth, int imageHeight,
                                    const RecordView& view)
{
    const std::vector<size_t> order = recorded(found);
    const size_t body = 4 + 4 + 4 + 2 + 2 + 2 + 2 + 2 + 1 + 1 + 4 + 6 * order.size() + 2;
    // The record length in 2 bytes, or 0 and then 4 bytes when it does not fit.
    const bool shortLength = body + 2 <= 0xFFFF;
    const size_t length = body + (shortLength ? 2 : 6);
    std::vector<uint8_t> out;
    out.reserve(length);
    for (char c : {'F', 'M', 'R', '\0', ' ', '2', '0', '\0'})
        out.push_back(uint8_t(c));
    if (shortLength) {
        put16(out, unsigned(length));
    } else {
        put16(out, 0);
        put32(out, length);
    }
    put32(out, 0); // CBEFF product identifier: owner and type not registered
    put16(out, 0); // capture equipment: no compliance claimed, equipment unknown
    put16(out, unsigned(imageWidth));
    put16(out, unsigned(imageHeight));
    put16(out, isoPixelsPerCentimetre);
    put16(out, isoPixelsPerCentimetre);
    out.push_back(1); // finger views
    out.push_back(0); // reserved

    out.push_back(uint8_t(view.fingerPosition));
    out.push_back(view_byte(view, 0)); // impression type 0: live-scan plain
    out.push_back(uint8_t(std::clamp(view.fingerQuality, 0, 100)));
    out.push_back(uint8_t(order.size()));
    for (size_t k : order)
        put_minutia(out, found[k], 180); // units of 2 degrees
    put16(out, 0); // no extended data
    return out;
}

std::string ids_text(const std::vector<Minutia>& found)
{
    std::string text;
    for (const Minutia& m : found)
        text += std::to_string(m.id) + "\n";
    return text;
}

bool read_xyt(const std::string& text, int imageHeight, std::vector<Minutia>& found)
{
    found.clear();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream fields(line);
        long x, y, theta, quality;
        std::string rest;
        if (!(fields >> x >> y >> theta >> quality) || (fields >> rest) || x < 0 || y < 0 || y > imageHeight) {
            found.clear();
            return false;
        }
        const long degrees = (((theta + 180) % 360) + 360) % 360;
        found.push_back({int(x), imageHeight - int(y), double(degrees) / degreesPerRadian, MinutiaType::Other,
                         int(std::clamp(quality, 0L, 100L)), int(found.size())});
    }
    return true;
}

} // namespace minutiae

void write_minutiae_files(const std::vector<minutiae::Minutia>& found, const std::string& xytPath,
                          const std::string& recordPath, int width, int height, std::vector<std::string>& failed)
{
    if (!write_text_file(xytPath, minutiae::xyt_text(found, height), nullptr))
        failed.push_back(xytPath);
    if (recordPath.empty())
        return;
    const std::vector<uint8_t> record = minutiae::iso_record(found, width, height, {});
    if (!write_file_atomically(recordPath, reinterpret_cast<const char*>(record.data()), record.size(), nullptr))
        failed.push_back(recordPath);
}
