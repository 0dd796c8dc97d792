// The library's face (include/velkor/velkor.h): settings checked against the
// program's own table, the data found as the program finds it, and index-seeded
// generators whose results are handed over as plain values.
#include "velkor/velkor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

#include "data_location.h"
#include "file_output.h"
#include "fingerprint_writer.h"
#include "generator.h"
#include "manifest_line.h"
#include "minutiae_files.h"
#include "point_mapping.h"
#include "random_source.h"
#include "label_kinds.h"
#include "capture_presets.h"
#include "elastic_distortion.h"
#include "option_values.h"
#include "settings_validation.h"
#include "synthesis_resources.h"
#include "synthesis_settings.h"
#include "velkor_version.h"

// Where the installed data lies relative to the installed library's directory
// (share/velkor beside lib/, or beside lib/<multiarch>/).
#ifndef VELKOR_DATA_FROM_LIBRARY
#define VELKOR_DATA_FROM_LIBRARY "../share/velkor"
#endif

namespace velkor {

// Shared by every copy of a Resources, since the copy members are defaulted, so copies point at
// the same loaded data.
struct Resources::Data {
    std::string directory;
    std::shared_ptr<const SynthesisResources> synthesis;
};

Resources::Resources() = default;
Resources::~Resources() = default;
Resources::Resources(const Resources&) = default;
Resources& Resources::operator=(const Resources&) = default;

const std::string& Resources::directory() const
{
    // A Resources that was never loaded has no data; the static empty string gives it a reference
    // that stays valid.
    static const std::string none;
    return data ? data->directory : none;
}

namespace {

// The row of the settings table (the program's one table of settings and ranges)
// that holds a setting.
const SettingAttribute& option_row(const char* element, const char* attribute = "value")
{
    // Throws rather than returning null, so callers may use the row directly.
    const SettingAttribute* row = setting_row(element, attribute);
    if (!row)
        throw Error(std::string("the settings table has no row ") + element + " " + attribute);
    return *row;
}

// The directory of the running program ("" when it cannot be told).
std::string program_directory()
{
    char path[4096];
    // readlink does not end its text with a null, so the length n builds the string, and one byte
    // of the buffer is kept spare. An executable at /usr/bin/velkor gives /usr/bin, and one at
    // /velkor gives an empty string, since the slash is at 0.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string executable(path, size_t(n));
    const size_t slash = executable.find_last_of('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

// The data installed with this library: its directory, as the system loaded it
// from, then the way to share/velkor.
std::string library_data_directory()
{
    Dl_info info{};
    // dladdr on this function's own address names the shared object that holds it. A library at
    // /usr/lib/libvelkor.so gives /usr/lib/../share/velkor with the default relative path.
    if (::dladdr(reinterpret_cast<const void*>(&library_data_directory), &info) == 0 || !info.dli_fname)
        return {};
    const std::string library = info.dli_fname;
    const size_t slash = library.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return library.substr(0, slash) + "/" + VELKOR_DATA_FROM_LIBRARY;
}

ResourceLocation location_in(const std::string& directory)
{
    ResourceLocation location;
    // The current directory keeps its relative form: ./Filterbank and ./Densitymaps, but
    // noise_blob without the ./ prefix.
    if (directory == ".") {
        location.filterBankDir = "./Filterbank";
        location.densityMapDir = "./Densitymaps";
        location.noiseBlobDir = "noise_blob";
        return location;
    }
    // Any other directory gets exactly one slash before the names: /data and /data/ both give
    // /data/Filterbank.
    const std::string root = directory.back() == '/' ? directory : directory + "/";
    location.filterBankDir = root + "Filterbank";
    location.densityMapDir = root + "Densitymaps";
    location.noiseBlobDir = root + "noise_blob";
    return location;
}

// Reads 8-bit, one-channel pixels row by row, since a Mat's rows need not lie back to back. Scale
// multiplies each value, so a value of 1 with scale 255 becomes 255.
Image image_of(const cv::Mat& gray, int scale = 1)
{
    Image image;
    image.rows = gray.rows;
    image.cols = gray.cols;
    image.pixels.resize(size_t(gray.rows) * size_t(gray.cols));
    for (int r = 0; r < gray.rows; ++r) {
        const uint8_t* row = gray.ptr<uint8_t>(r);
        uint8_t* out = image.pixels.data() + size_t(r) * size_t(gray.cols);
        for (int c = 0; c < gray.cols; ++c)
            out[c] = uint8_t(row[c] * scale);
    }
    return image;
}

FloatImage field_of(const cv::Mat& values)
{
    FloatImage field;
    // An empty Mat gives a field left at its defaults with no values. Otherwise the float rows are
    // copied one at a time, for the same reason as in image_of.
    if (values.empty())
        return field;
    field.rows = values.rows;
    field.cols = values.cols;
    field.values.resize(size_t(values.rows) * size_t(values.cols));
    for (int r = 0; r < values.rows; ++r)
        std::memcpy(field.values.data() + size_t(r) * size_t(values.cols), values.ptr<float>(r),
                    sizeof(float) * size_t(values.cols));
    return field;
}

std::vector<Minutia> minutiae_of(const std::vector<minutiae::Minutia>& found)
{
    std::vector<Minutia> list;
    list.reserve(found.size());
    for (const minutiae::Minutia& m : found)
        list.push_back({double(m.x), double(m.y), m.direction,
                        m.type == minutiae::MinutiaType::Bifurcation ? 2 : 1, m.quality, m.id, m.visible});
    return list;
}

std::vector<Point> points_of(const std::vector<cv::Point2d>& points)
{
    std::vector<Point> list;
    for (const cv::Point2d& p : points)
        list.push_back({p.x, p.y});
    return list;
}

std::vector<DrawnParameter> drawn_of(const DrawnValues& record)
{
    std::vector<DrawnParameter> drawn;
    // Null values are dropped. Whole marks integer values: Whole, Pair and List set it, while
    // Number and Text do not. A Pair gives two values.
    for (const DrawnValue& v : record.values()) {
        DrawnParameter p;
        p.key = v.key;
        switch (v.kind) {
        case DrawnValue::Kind::Null:
            continue;
        case DrawnValue::Kind::Number:
            p.values = {v.first};
            break;
        case DrawnValue::Kind::Whole:
            p.values = {v.first};
            p.whole = true;
            break;
        case DrawnValue::Kind::Pair:
            p.values = {v.first, v.second};
            p.whole = true;
            break;
        case DrawnValue::Kind::Text:
            p.text = v.text;
            break;
        case DrawnValue::Kind::List:
            p.values = v.list;
            p.whole = true;
            break;
        }
        drawn.push_back(std::move(p));
    }
    return drawn;
}

ImpressionParameters parameters_of(const noise::ImpressionDraws& d)
{
    // The rotation is kept in radians and repeated in degrees, so theta 0.5 gives about 28.65
    // degrees. The outline's a, L, b1 and b2 become left, right, top and bottom; cy2 is the upper
    // centre and cy1 the lower one.
    constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;
    ImpressionParameters p;
    p.rotation = d.distortion.theta;
    p.rotationDegrees = d.distortion.theta * degreesPerRadian;
    p.translationX = d.distortion.columnShift;
    p.translationY = d.distortion.rowShift;
    p.rotationFraction = d.distortion.rotationFraction;
    p.noiseLevel = {d.noiseLevelLow, d.noiseLevelHigh};
    p.noiseBlobs = d.noiseBlobs;
    p.scratches = d.scratches;
    p.outlineLeft = d.outline.a;
    p.outlineRight = d.outline.L;
    p.outlineTop = d.outline.b1;
    p.outlineBottom = d.outline.b2;
    p.outlineCentreX = d.outline.cxf;
    p.outlineUpperCentreY = d.outline.cy2;
    p.outlineLowerCentreY = d.outline.cy1;
    return p;
}

Capture capture_of(const ImpressionResult& r)
{
    const noise::SensorParameters& p = r.sensor;
    Capture c;
    c.captured = true;
    // The sensor's name and the frame are filled in for every capture; with no sensor the capture
    // stops there.
    c.sensor = noise::sensor_name(p.kind);
    c.frameX = r.frame.origin.x;
    c.frameY = r.frame.origin.y;
    c.frame = {r.frame.frame.width, r.frame.frame.height};
    if (p.kind == noise::SensorKind::None)
        return c;
    c.pressure = p.pressure;
    c.pressureTilt = p.tilt;
    c.tiltAngle = p.tiltAngle;
    c.moisture = p.moisture;
    c.moistureSpread = p.moistureSpread;
    c.background = p.background;
    c.ridge = p.ridge;
    c.shading = p.shading;
    c.shadingAngle = p.shadingAngle;
    c.blur = p.blur;
    c.noise = p.noise;
    c.lineNoise = p.lineNoise;
    c.patternSeed = p.patternSeed;
    c.noiseSeed = p.noiseSeed;
    // The skin distortion's contact point, drag, twist and three waves are recorded only when the
    // impression had skin.
    if (!r.skin)
        return c;
    c.contactX = r.elastic.centre.x;
    c.contactY = r.elastic.centre.y;
    c.distortionStrength = r.elastic.strength;
    c.dragX = r.elastic.drag.x;
    c.dragY = r.elastic.drag.y;
    c.twist = r.elastic.twist;
    for (int k = 0; k < 3; ++k) {
        const noise::ElasticParameters::Wave& w = r.elastic.waves[k];
        c.waves[k] = {w.k.x, w.k.y, w.phase, w.amplitude.x, w.amplitude.y};
    }
    return c;
}

// The skin distortion a capture recorded (its values are the floats drawn).
noise::ElasticParameters elastic_of(const Capture& c)
{
    // Reverses the skin part of capture_of, so Impression::carry can apply the same elastic
    // distortion the impression was made with.
    noise::ElasticParameters e;
    e.strength = float(c.distortionStrength);
    e.centre = {float(c.contactX), float(c.contactY)};
    e.drag = {float(c.dragX), float(c.dragY)};
    e.twist = float(c.twist);
    for (int k = 0; k < 3; ++k) {
        const Capture::Wave& w = c.waves[k];
        e.waves[k].k = {float(w.kx), float(w.ky)};
        e.waves[k].phase = float(w.phase);
        e.waves[k].amplitude = {float(w.amplitudeX), float(w.amplitudeY)};
    }
    return e;
}

} // namespace

namespace {

// The job settings a library synthesis stands for: the program's defaults with
// the library's settings in their rows (the intervals low first, as the command
// line takes them), so that it is checked by the program's one check and made by
// the program's one mapping to the synthesis. Empty with the problem when a word
// is not one the table knows.
struct LibraryJob {
    // The program's settings block built from the library's settings; problem keeps only the first
    // word, label or option that failed.
    RunSettingsBlock settings;
    std::string problem;
};

// The text a row's value takes as its option would read it.
std::string option_text(RunSettingsBlock& b, const SettingAttribute& row)
{
    const std::vector<SettingAttribute>& rows = settings_schema();
    // A pair or size option takes two table rows: the low or width row, then the high or height
    // row. The second value is therefore read from the row after it, so low 2 and high 5 read "2
    // 5", and width 500 and height 600 read "500x600".
    const SettingAttribute* next = &row + 1 < rows.data() + rows.size() ? &row + 1 : nullptr;
    switch (row.optionValue) {
    case OptionValue::PairLow:
        return std::to_string(row.integer(b)) + " " + std::to_string(next->integer(b));
    case OptionValue::SizeWidth:
        return std::to_string(row.integer(b)) + "x" + std::to_string(next->integer(b));
    default:
        // An image type as its extension, not as the settings file's index.
        return row.kind == SettingKind::ImageTypeIndex ? row.text(b) : setting_text(b, row);
    }
}

LibraryJob job_of(const Settings& s)
{
    LibraryJob job;
    RunSettingsBlock& b = job.settings;
    set_defaults(b);
    // Ranges given high first are swapped, so {5, 2} becomes {2, 5}, since the command line takes
    // them low first.
    auto ordered = [](Range r) { return r.high < r.low ? IntPair{r.high, r.low} : IntPair{r.low, r.high}; };
    b.customSeed = true;
    // Larger seeds than the row takes stay larger, so the check names them.
    b.seedValue = s.seed;
    b.ClassDistr = s.classes;
    b.ImprPerFinger = s.impressions;
    b.NoiseLevel = ordered(s.noise);
    b.NumScratches = ordered(s.scratches);
    b.Rotation = s.rotation;
    b.Translation = s.translation;
    b.SaveMinutiae = s.minutiae;
    b.SaveMasks = s.masks;
    b.SaveFields = s.fields;
    b.SaveClean = s.clean;
    const SettingAttribute& sensor = option_row("Sensor");
    const std::optional<int> kind = word_value(sensor, s.sensor);
    // An unknown sensor word is reported, but sensor 0 is still set so the rest of the block gets
    // filled.
    if (!kind)
        job.problem = word_problem(sensor, SettingNames::Options);
    b.Sensor = kind.value_or(0);
    const IntPair pressure = ordered(s.pressure), moisture = ordered(s.moisture);
    b.Pressure = pressure;
    b.Moisture = moisture;
    b.FrameWidth = s.frame.width;
    b.FrameHeight = s.frame.height;
    // Each label name must name a label kind whose setting row has a flag. The first unknown name
    // is reported, and a kind that needs another setting turns that one on too.
    for (const std::string& name : s.labels) {
        const labels::LabelKind* label = labels::label_kind(name);
        const SettingAttribute* row = label ? setting_row(label->setting, label->settingAttribute) : nullptr;
        if (!row || !row->flag) {
            if (job.problem.empty())
                job.problem = "there is no label kind " + name;
            continue;
        }
        row->flag(b) = true;
        if (label->alsoNeeds)
            option_row(label->alsoNeeds).flag(b) = true;
    }
    // Each option is parsed by the command line's own keyword parser, and only the first problem
    // is kept.
    for (const auto& [keyword, text] : s.options) {
        if (const std::optional<std::string> problem = apply_keyword_value(b, keyword, text); problem && job.problem.empty()) {
            // The command line's line without its "Error: " and its line end.
            std::string line = *problem;
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            // For example, "Error: bad value\n" loses both ends to become "bad value"; a problem
            // without the prefix stays as it is.
            job.problem = line.rfind("Error: ", 0) == 0 ? line.substr(7) : line;
        }
    }
    return job;
}

} // namespace

Settings::Settings()
{
    // Defaults come from the same set_defaults and apply_defaults steps as setting_list, so a
    // default Settings matches the program's default job.
    RunSettingsBlock b;
    set_defaults(b);
    apply_defaults(b, true);
    seed = b.seedValue;
    classes = b.ClassDistr;
    impressions = b.ImprPerFinger;
    noise = {b.NoiseLevel.low, b.NoiseLevel.high};
    scratches = {b.NumScratches.low, b.NumScratches.high};
    rotation = b.Rotation;
    translation = b.Translation;
    minutiae = b.SaveMinutiae;
    masks = b.SaveMasks;
    fields = b.SaveFields;
    clean = b.SaveClean;
    // The sensor is stored as its word from the table, which job_of maps back to a number with
    // word_value.
    sensor = setting_text(b, option_row("Sensor"));
    pressure = {b.Pressure.low, b.Pressure.high};
    moisture = {b.Moisture.low, b.Moisture.high};
    frame = {b.FrameWidth, b.FrameHeight};
}

std::vector<SettingInfo> setting_list()
{
    RunSettingsBlock defaults;
    set_defaults(defaults);
    apply_defaults(defaults, true);
    std::vector<SettingInfo> list;
    // Only rows with a keyword are listed. A pair or size row is listed as one setting whose
    // default names both values, read from the row after it.
    for (const SettingAttribute& row : settings_schema()) {
        if (!row.keyword)
            continue;
        SettingInfo info;
        info.keyword = row.keyword;
        info.option = row.option ? row.option : "";
        switch (row.optionValue) {
        case OptionValue::PairLow:
            info.kind = "pair";
            break;
        case OptionValue::SizeWidth:
            info.kind = "size";
            break;
        case OptionValue::Switch:
        case OptionValue::OptionalWord:
            info.kind = "switch";
            break;
        default:
            // Other rows take their kind from the setting: Text gives text, Integer and Seed give
            // a number, anything else gives a word.
            info.kind = row.kind == SettingKind::Text ? "text"
                        : row.kind == SettingKind::Integer || row.kind == SettingKind::Seed ? "number"
                                                                                             : "word";
        }
        info.minimum = row.minimum;
        info.maximum = row.maximum;
        for (const SettingWord& word : row.words)
            info.words.push_back(word.word);
        info.defaultValue = option_text(defaults, row);
        info.help = row.help ? row.help : "";
        list.push_back(std::move(info));
    }
    return list;
}

std::vector<std::string> label_kinds()
{
    std::vector<std::string> names;
    // Kinds with their own library field are left out, as further_labels skips them too, so these
    // names are exactly the keys a labels map can hold.
    for (const labels::LabelKind& kind : labels::label_kinds())
        if (!kind.ownLibraryField)
            names.push_back(kind.name);
    return names;
}

std::string settings_problem(const Settings& s)
{
    // Words the table does not know are reported by job_of before the program's own settings check
    // runs on the block.
    LibraryJob job = job_of(s);
    if (!job.problem.empty())
        return job.problem;
    return settings_problem(job.settings, SettingNames::Options).value_or("");
}

Resources load_resources(const std::string& directory)
{
    // A named directory (or VELKOR_DATA) must hold the data; otherwise the
    // program's places, then the data this library was installed with.
    const char* environment = std::getenv("VELKOR_DATA");
    // A directory argument wins over VELKOR_DATA; whichever one is given is the only place
    // searched, with no fallback to the program's places.
    const std::string named = !directory.empty() ? directory : (environment ? environment : "");
    std::vector<DataPlace> places;
    if (!named.empty()) {
        places.push_back({directory.empty() ? "VELKOR_DATA" : "directory given", named});
    } else {
        // With neither given, the program's own places near its executable are searched first, and
        // the data installed beside this library last.
        places = data_places("", "", program_directory());
        const std::string installed = library_data_directory();
        if (!installed.empty())
            places.push_back({"installed with the library", installed});
    }
    const DataSearch search = search_data(places);
    if (!search.found)
        throw Error(data_not_found_text(search));

    // Loads the data for fingerprints only. A filter bank failure and any other failure give
    // different messages, each followed by its detail.
    const LoadedResources loaded =
        load_synthesis_resources(location_in(search.place.directory), ResourceUse::Fingerprints);
    if (!loaded.resources)
        throw Error((loaded.status.failure == ResourceFailure::FilterBank ? "Error: Not able to load Filter Bank.\n"
                                                                          : "Error: Not able to load Noise Blobs.\n") +
                    loaded.status.detail);
    std::string badMap;
    // The density maps are checked after loading, and the map that check_density_map_set reports
    // goes into the message.
    if (!check_density_map_set(loaded.resources->densityMaps, &badMap))
        throw Error("Not able to load Density Maps.\n" + badMap);

    Resources resources;
    // The data is filled in before it is handed to the Resources, so a failed load never leaves a
    // half-made one.
    auto data = std::make_shared<Resources::Data>();
    data->directory = search.place.directory;
    data->synthesis = loaded.resources;
    resources.data = std::move(data);
    return resources;
}

std::string Fingerprint::pattern_name() const { return labels::class_name(pattern); }

Settings with_preset(Settings settings, const std::string& preset)
{
    const SettingAttribute& row = option_row("Preset");
    // An unknown preset word throws. A known word whose index lies outside 1..count (presets are
    // numbered from 1) returns the settings unchanged.
    const std::optional<int> index = word_value(row, preset);
    if (!index)
        throw Error(word_problem(row, SettingNames::Options));
    int count = 0;
    const CapturePreset* presets = capture_presets(count);
    if (*index < 1 || *index > count)
        return settings;
    const CapturePreset& p = presets[*index - 1];
    settings.sensor = noise::sensor_name(noise::SensorKind(p.sensor));
    settings.pressure = {p.pressure.low, p.pressure.high};
    settings.moisture = {p.moisture.low, p.moisture.high};
    settings.rotation = p.rotation;
    settings.translation = p.translation;
    // Distortion and placement have no Settings field, so they are stored as option texts the
    // command line would take; low 1 and high 3 give "1 3".
    settings.options["distortion"] = std::to_string(p.distortion.low) + " " + std::to_string(p.distortion.high);
    settings.options["placement"] = std::to_string(p.placement);
    return settings;
}

std::optional<Impression::Carried> Impression::carry(Point master, double direction) const
{
    // translationY goes in the row shift's place and translationX in the column shift's, undoing
    // parameters_of.
    const noise::DistortionParameters p{float(parameters.rotationFraction), float(parameters.rotation),
                                        float(parameters.translationY), float(parameters.translationX)};
    const noise::CarriedPoint carried = noise::carry_point(p, master.x, master.y, direction);
    if (!carried.inImage)
        return std::nullopt;
    Point position{carried.position.x, carried.position.y};
    // With a sensor, the elastic skin distortion and the frame's origin move the point, and any
    // point landing outside the frame is dropped.
    if (capture.captured && capture.sensor != "none") {
        const noise::ElasticPoint framed = noise::carry_elastic(elastic_of(capture), cv::Point(capture.frameX, capture.frameY),
                                                                carried.position, carried.direction);
        if (framed.position.x < 0 || framed.position.y < 0 || framed.position.x >= capture.frame.width ||
            framed.position.y >= capture.frame.height)
            return std::nullopt;
        return Carried{{framed.position.x, framed.position.y}, framed.direction};
    }
    // Captured with no sensor: only the frame's origin is subtracted. With frameX 10, a point at x
    // 5 lands at -5 and is dropped.
    if (capture.captured) {
        position.x -= capture.frameX;
        position.y -= capture.frameY;
        if (position.x < 0 || position.y < 0 || position.x >= capture.frame.width || position.y >= capture.frame.height)
            return std::nullopt;
    }
    return Carried{position, carried.direction};
}

// Held behind a unique_ptr so moves are cheap; a moved-from Synthesizer has no work, which each
// method checks.
struct Synthesizer::Work {
    Settings settings;
    RunSettingsBlock job;
    Resources resources;
    std::unique_ptr<Generator> generator;
};

namespace {

// The further label kinds the settings ask for that label this image (the master:
// impression null), as pictures.
std::map<std::string, Image> further_labels(const RunSettingsBlock& job, const FingerprintResult& f,
                                            const ImpressionResult* impression)
{
    std::map<std::string, Image> pictures;
    for (const labels::LabelKind& kind : labels::label_kinds()) {
        // Only kinds that the job wants, that have no library field of their own, and that have a
        // directory for this kind of image (master or impression) are made.
        if (kind.ownLibraryField || !labels::wanted(kind, job))
            continue;
        if (!(impression ? kind.impressionDirectory : kind.masterDirectory))
            continue;
        const cv::Mat& image = impression ? impression->image : f.master;
        const std::optional<labels::LabelFile> file = kind.make({&f, impression, image.cols, image.rows});
        // A kind that makes no file, or an empty picture, adds nothing, so the map holds only real
        // pictures.
        if (file && !file->picture.empty())
            pictures[kind.name] = image_of(file->picture);
    }
    return pictures;
}

} // namespace

namespace {

// What the image library or the allocator throws, as the library's Error: memory
// that ran out, or the image library's own words.
[[noreturn]] void rethrow_as_error(const std::string& what)
{
    try {
        // Must only be called from inside a catch handler, since the bare throw rethrows the
        // exception being handled. An Error passes through unchanged and the others are wrapped
        // with what; an exception not derived from std::exception leaves as it is.
        throw;
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Error(what + ": out of memory");
    } catch (const cv::Exception& e) {
        throw Error(what + ": " + (e.code == cv::Error::StsNoMem ? std::string("out of memory") : e.err));
    } catch (const std::exception& e) {
        throw Error(what + ": " + e.what());
    }
}

} // namespace

Synthesizer::Synthesizer(const Settings& settings, const Resources& resources)
{
    // The settings are checked first, with the same check as settings_problem, then the data; the
    // generator is built only after both pass.
    const std::string problem = settings_problem(settings);
    if (!problem.empty())
        throw Error(problem);
    if (!resources.data)
        throw Error("no data: load it with velkor::load_resources");
    try {
        work = std::make_unique<Work>();
        work->settings = settings;
        work->resources = resources;
        // The block is rebuilt by job_of, whose problem is already known to be empty here.
        work->job = job_of(settings).settings;
        const GeneratorSettings g = generator_settings(work->job, settings.seed);
        work->generator = std::make_unique<Generator>(g, resources.data->synthesis);
    } catch (...) {
        rethrow_as_error("the synthesis cannot be set up");
    }
}

Synthesizer::~Synthesizer() = default;
Synthesizer::Synthesizer(Synthesizer&&) noexcept = default;
Synthesizer& Synthesizer::operator=(Synthesizer&&) noexcept = default;

namespace {
const char* const movedFrom = "this Synthesizer was moved from; use the one it was moved to";
}

const Settings& Synthesizer::settings() const
{
    if (!work)
        throw Error(movedFrom);
    return work->settings;
}

namespace {

// Fingerprint `number` made by the work's generator from its index-seeded streams.
const FingerprintResult& make_result(Generator& g, uint32_t seed, int64_t number, const std::string& data)
{
    // Index seeds: the class and master streams of fingerprint n.
    g.classRandomState = stream_seed(seed, number, 0);
    // Both streams are set from the seed and the number alone, so fingerprint 7 is seeded the same
    // whether it is made first or after others.
    g.randomState = stream_seed(seed, number, 1);
    g.fpNumber = int(number);
    g.generate_fingerprint();
    // A fingerprint that was not made is reported as a density map that changed since loading,
    // naming the data directory.
    if (!g.fingerprint.made)
        throw Error("Not able to load Density Maps: a map of " + data + "/Densitymaps vanished or changed since it was loaded");
    return g.fingerprint;
}

void check_number(int64_t number)
{
    // Numbers are limited to 1..2147483647 because the generator and the job block hold them as
    // int.
    if (number < 1 || number > 2147483647)
        throw Error("the fingerprint number must lie in 1 .. 2147483647, not " + std::to_string(number));
}

} // namespace

Fingerprint Synthesizer::make(int64_t number)
{
    if (!work)
        throw Error(movedFrom);
    check_number(number);
    try {
        return make_one(number);
    } catch (...) {
        rethrow_as_error("fingerprint " + std::to_string(number) + " cannot be made");
    }
}

void Synthesizer::write(int64_t number, const std::string& directory)
{
    if (!work)
        throw Error(movedFrom);
    check_number(number);
    std::vector<std::string> failed;
    try {
        const FingerprintResult& made =
            make_result(*work->generator, work->settings.seed, number, work->resources.directory());
        // A copy of the job block is narrowed to this one number in the given directory with
        // slicing off, so the layout names exactly this fingerprint's files.
        RunSettingsBlock job = work->job;
        job.OutDir = directory;
        job.StartFinger = int(number);
        job.NumFingerprints = 1;
        job.sliceJob = false;
        const JobLayout layout = job_layout(job);
        for (const std::string& dir :
             fingerprint_directories(layout, directory_number(int(number), layout.fingerPerDir))) {
            std::error_code error;
            std::filesystem::create_directories(dir, error);
            if (error)
                failed.push_back(dir + ": " + error.message());
        }
        if (failed.empty())
            failed = fingerprint_writer(layout, "index").write(made);
    } catch (...) {
        rethrow_as_error("fingerprint " + std::to_string(number) + " cannot be written");
    }
    if (failed.empty())
        return;
    // All failed paths are joined into one Error, for example "Cannot write a.png b.png".
    std::string text = "Cannot write";
    for (const std::string& path : failed)
        text += " " + path;
    throw Error(text);
}

Fingerprint Synthesizer::make_one(int64_t number)
{
    // Turns the generator's result into plain values; make calls it after the number check and
    // wraps anything it throws.
    const FingerprintResult& made =
        make_result(*work->generator, work->settings.seed, number, work->resources.directory());

    Fingerprint f;
    f.number = number;
    f.pattern = made.fpClass;
    f.loops = points_of(made.loopPoints);
    f.deltas = points_of(made.deltaPoints);
    f.master = image_of(made.master);
    f.minutiae = minutiae_of(made.minutiae);
    f.orientation = field_of(made.orientation);
    f.period = field_of(made.period);
    f.labels = further_labels(work->job, made, nullptr);
    for (const ImpressionResult& r : made.impressions) {
        Impression impression;
        impression.image = image_of(r.image);
        if (!r.fingertipRegion.empty())
            impression.mask = image_of(r.fingertipRegion, 255);
        impression.minutiae = minutiae_of(r.minutiae);
        impression.loops = points_of(r.loops);
        impression.deltas = points_of(r.deltas);
        impression.parameters = parameters_of(r.draws);
        impression.parameters.drawn = drawn_of(r.drawn);
        impression.orientation = field_of(r.orientation);
        impression.period = field_of(r.period);
        // A clean target made for another label (the skeleton) only when asked for.
        if (!r.clean.empty() && work->settings.clean)
            impression.clean = image_of(r.clean);
        // A capture is filled in only for an impression that was captured; otherwise the default
        // Capture is left.
        if (r.captured)
            impression.capture = capture_of(r);
        impression.labels = further_labels(work->job, made, &r);
        f.impressions.push_back(std::move(impression));
    }
    return f;
}

void save_image(const Image& image, const std::string& path)
{
    // The picture's size is checked before the image library sees it (which
    // throws its own exception for a negative one).
    if (image.rows <= 0 || image.cols <= 0 || image.pixels.size() != size_t(image.rows) * size_t(image.cols))
        throw Error("Cannot write " + path + ": the image is " + std::to_string(image.cols) + " x " +
                    std::to_string(image.rows) + " pixels with " + std::to_string(image.pixels.size()) + " values");
    std::string reason;
    bool written = false;
    try {
        // The Mat wraps the image's own pixel buffer without copying it.
        const cv::Mat gray(image.rows, image.cols, CV_8UC1, const_cast<uint8_t*>(image.pixels.data()));
        written = write_image_file(path, gray, &reason);
    } catch (...) {
        rethrow_as_error("Cannot write " + path);
    }
    // A false return from the writer throws, with its reason when it gave one.
    if (!written)
        throw Error("Cannot write " + path + (reason.empty() ? std::string() : ": " + reason));
}

std::string minutiae_file(const std::vector<Minutia>& minutiae, int width, int height, const std::string& format,
                          int view)
{
    std::vector<minutiae::Minutia> found;
    found.reserve(minutiae.size());
    for (const Minutia& m : minutiae)
        found.push_back({int(std::lround(m.x)), int(std::lround(m.y)), m.direction,
                         m.kind == 2 ? minutiae::MinutiaType::Bifurcation : minutiae::MinutiaType::RidgeEnding,
                         m.quality, m.id});
    // xyt text uses only the height; the record formats use the width, the height and the view
    // number.
    if (format == "xyt")
        return minutiae::xyt_text(found, height);
    minutiae::RecordView record;
    record.viewNumber = view;
    std::vector<uint8_t> bytes;
    if (format == "iso")
        bytes = minutiae::iso_record(found, width, height, record);
    else if (format == "iso2011")
        bytes = minutiae::iso2011_record(found, width, height, record);
    else if (format == "ansi")
        bytes = minutiae::ansi378_record(found, width, height, record);
    else
        throw Error("minutiae files are xyt, iso, iso2011 or ansi, not " + format);
    return std::string(bytes.begin(), bytes.end());
}

void save_minutiae(const std::vector<Minutia>& minutiae, int width, int height, const std::string& path,
                   const std::string& format, int view)
{
    const std::string bytes = minutiae_file(minutiae, width, height, format, view);
    std::string reason;
    // The whole file is written in one call; a failure throws, with the writer's reason when it
    // has one.
    if (!write_file_atomically(path, bytes.data(), bytes.size(), &reason))
        throw Error("Cannot write " + path + (reason.empty() ? std::string() : ": " + reason));
}

const char* version() { return VELKOR_VERSION; }

} // namespace velkor
