#pragma once
// Velkor as a library: synthetic fingerprints made in memory, with their labels.
//
//     velkor::Resources data = velkor::load_resources();   // the data, found as the program finds it
//     velkor::Settings settings;
//     settings.seed = 7;
//     settings.impressions = 2;
//     velkor::Synthesizer synthesis(settings, data);
//     velkor::Fingerprint f = synthesis.make(5);            // fingerprint 5 of seed 7
//     velkor::save_image(f.master, "5.png");
//
// A fingerprint is a function of the seed and its number alone: make(n) gives,
// pixel for pixel, the master and impressions that
//     velkor -seedmode index -seed S -start n -num 1 [-ni ... -noise ... -scratch ... -rot ... -trans ...]
// writes. Resources are read-only and may be shared by any number of synthesizers
// and threads; a Synthesizer holds working memory of its own and is used by one
// thread at a time (make one per thread).
//
// Conventions: images are 8-bit gray, row by row, 275 columns by 400 rows (an
// impression captured on a sensor frame: the frame's size), the
// origin at the top-left pixel; x is the column and y the row. Directions are in
// radians, counter-clockwise from the +x axis as seen on screen (rows grow
// downward, so "up" is pi / 2). Errors are thrown as velkor::Error, whose text is
// the message the program would print.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(VELKOR_BUILDING_LIBRARY)
#define VELKOR_API __attribute__((visibility("default")))
#else
#define VELKOR_API
#endif

namespace velkor {

class VELKOR_API Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A closed interval of whole numbers, low first.
struct Range {
    int low = 0;
    int high = 0;
};

// A width and a height in pixels.
struct Size {
    int width = 0;
    int height = 0;
};

// The settings of a synthesis; each is named after the program's option. A new
// Settings holds the program's defaults (its command line's: no impressions, no
// labels, no sensor), so a synthesis asked for nothing more makes what the program
// makes with the same options.
struct VELKOR_API Settings {
    Settings();

    uint32_t seed;            // -seed: 0 .. 2147483647
    int classes;              // -cdist: 0 natural distribution, 1 arch, 2 tented arch, 3 right loop,
                              //         4 left loop, 5 double loop, 6 whorl
    int impressions;          // -ni: impressions of every master
    Range noise;              // -noise: interval of the noise level, 0 .. 20
    Range scratches;          // -scratch: interval of the scratch count, 0 .. 100
    int rotation;             // -rot: largest rotation of an impression, degrees, 0 .. 180
    int translation;          // -trans: largest translation of an impression, pixels, 0 .. 400
    bool minutiae;            // -minutiae: find the master's ground-truth minutiae and carry them into impressions
    bool masks;               // -masks: keep each impression's fingertip region
    bool fields;              // -fields: the orientation field and ridge-period map of masters and impressions
    bool clean;               // -clean: each impression's clean target (see Impression::clean)
    // -sensor: the sensor that captures each impression (see Impression::capture):
    // "none" (the impressions as the steps above leave them, two-tone), "optical" or
    // "capacitive": each impression rendered from the finger's skin (pores, creases
    // and scars that repeat across a finger's impressions, ragged mottled ridges,
    // moisture along the ridges) pressed on the plate as a fingertip (a contact
    // region running off the frame's bottom, placed off-centre: options
    // "placement") with a skin distortion round the contact centre (options
    // "distortion"); optical: a bright background with residue, capacitive: a
    // mid-grey one with stripes and a dark halo. Its stages draw from streams of
    // each impression's own, so the other draws are those of "none".
    std::string sensor;
    // -pressure: the interval of each impression's mean pressure, percent 0 .. 100
    // (0 a finger that barely touches: thin ridges, a smaller contact area; 50 an
    // ordinary press; 100 a hard press: wide ridges).
    Range pressure;
    // -moisture: the interval of each impression's mean moisture, percent 0 .. 100
    // (0 very dry: thin, broken, light ridges; 50 normal; 100 very wet: valleys
    // filled, ridges merged).
    Range moisture;
    // -frame: the sensor's frame in pixels, each side 32 .. 1000, or 0 x 0 for the
    // sensor's own (optical 328 x 364; capacitive 256 x 364). With "none", a frame
    // other than 0 x 0 cuts the impression to it where the impression's translation
    // brings the finger; with a sensor it is placed on the print.
    Size frame;
    // Further label kinds by name (label_kinds(), e.g. "skeleton"): each is handed
    // over in the `labels` of the masters and impressions it labels.
    std::vector<std::string> labels;
    // Any other setting of the program by its keyword (setting_list()), as the text
    // its option takes on the command line; checked with the fields above.
    std::map<std::string, std::string> options;
};

// A setting of the program's settings table as the library and Python name it.
struct SettingInfo {
    std::string keyword;     // the library's name (Settings::options, Python's keyword)
    std::string option;      // the command line's option ("-noise")
    std::string kind;        // "number", "pair" (low high), "size" (WxH), "switch", "word", "text"
    long long minimum = 0, maximum = 0; // numbers
    std::vector<std::string> words;     // a word's (and a number's words, -cdist's)
    std::string defaultValue;           // as the option would take it
    std::string help;                   // the usage text's line
};

// Every setting that has a keyword, in the table's order.
VELKOR_API std::vector<SettingInfo> setting_list();

// The settings with a preset applied (-preset: "easy", "typical" or "hard"; "none"
// leaves them as they are): its sensor, pressure, moisture, rotation, translation
// and the "distortion" and "placement" options replace the given ones; change them
// afterwards to override it, as later options do on the command line. Throws
// Error for another name.
VELKOR_API Settings with_preset(Settings settings, const std::string& preset);

// What is wrong with the settings, in the words of the program's command line
// ("-noise takes a whole number from 0 to 20"); empty when they can be used.
VELKOR_API std::string settings_problem(const Settings& settings);

// The names of the further label kinds Settings::labels may ask for, in the
// program's order (its -options of the same names write them as files).
VELKOR_API std::vector<std::string> label_kinds();

// The data the synthesis reads (filter bank, noise blobs, density maps), loaded
// once. Cheap to copy: copies share one read-only set.
class VELKOR_API Resources {
public:
    Resources();
    ~Resources();
    Resources(const Resources&);
    Resources& operator=(const Resources&);

    // The directory the data was read from.
    const std::string& directory() const;

    struct Data;
    std::shared_ptr<const Data> data;
};

// Loads the data from `directory`, or, when it is empty, from the first of the
// places the program searches: the directory in VELKOR_DATA, the working
// directory, the directory of the running program, share/velkor beside its bin
// directory, and the data this library was installed with. A directory that is
// named (or VELKOR_DATA) must hold the data. Throws Error naming what failed.
VELKOR_API Resources load_resources(const std::string& directory = "");

struct Image {
    int rows = 0;
    int cols = 0;
    std::vector<uint8_t> pixels; // rows * cols, row by row

    uint8_t at(int row, int col) const { return pixels[size_t(row) * size_t(cols) + size_t(col)]; }
};

// A field of single-precision values, row by row, the size of its image.
struct FloatImage {
    int rows = 0;
    int cols = 0;
    std::vector<float> values; // rows * cols, row by row

    float at(int row, int col) const { return values[size_t(row) * size_t(cols) + size_t(col)]; }
};

struct Point {
    double x = 0;
    double y = 0;
};

struct Minutia {
    double x = 0;
    double y = 0;
    double direction = 0; // radians, along the ridge that leaves an ending, into the valley of a bifurcation
    int kind = 1;         // 1 ridge ending, 2 bifurcation
    int quality = 100;    // 1 .. 100
    // The minutia's number among the master's minutiae (its index in
    // Fingerprint::minutiae), the same in every impression it is carried into: the
    // minutiae of two impressions with one id are one minutia of the finger.
    int id = -1;
    // With a sensor: false where the impression does not show it (under a crease or
    // scar, or outside the contact region; the frame's edge is left out anyway).
    bool visible = true;
};

// One value an impression step drew, under the manifest's key.
struct DrawnParameter {
    std::string key;
    // One number, or two for a pair ([low, high], [width, height], [x, y]); none for
    // a word, which is in `text` (the sensor's name).
    std::vector<double> values;
    std::string text;
    bool whole = false; // the numbers are whole numbers
};

// What one impression drew, as the manifest records it.
struct ImpressionParameters {
    double rotation = 0;     // radians, as drawn
    double rotationDegrees = 0;
    double translationX = 0; // columns
    double translationY = 0; // rows
    double rotationFraction = 0;
    Range noiseLevel;        // the settings' interval
    int noiseBlobs = 0;      // blobs drawn from it
    int scratches = 0;       // scratches of its master
    // The fingertip outline: left and right half-widths, the upper and lower caps'
    // half-heights, the centre column and the caps' centre rows.
    double outlineLeft = 0, outlineRight = 0, outlineTop = 0, outlineBottom = 0;
    double outlineCentreX = 0, outlineUpperCentreY = 0, outlineLowerCentreY = 0;
    // Every step's draws in the order of the steps, under the manifest's keys (the
    // values above among them, and the sensor's; values not drawn are left out).
    std::vector<DrawnParameter> drawn;
};

// How the sensor captured an impression (Settings::sensor, Settings::frame).
struct Capture {
    bool captured = false;   // false without a sensor and a frame: nothing below applies
    std::string sensor;      // "none", "optical", "capacitive"
    // Where the frame's top-left pixel lies in the impression before the cut
    // (negative where the frame is larger), and the frame's size: the image, mask,
    // points and labels of the impression are in the frame's pixels.
    int frameX = 0, frameY = 0;
    Size frame;
    // What the sensor drew (0 for "none"): mean pressure and moisture (0 .. 1), how
    // far the pressure changes across the print and the direction the finger leans
    // to (radians), how far the moisture patches depart from the mean, the
    // background and ridge levels (capacitive: the ridge contrast), the shading and
    // its direction (radians), the blur (Gaussian sigma, pixels), the pixel noise
    // and the row/column noise (grey levels), and the seeds of the patterns.
    double pressure = 0, pressureTilt = 0, tiltAngle = 0, moisture = 0, moistureSpread = 0;
    double background = 0, ridge = 0, shading = 0, shadingAngle = 0, blur = 0, noise = 0, lineNoise = 0;
    uint32_t patternSeed = 0, noiseSeed = 0;
    // With a sensor, the contact centre in the impression's pixels before the frame
    // and the skin distortion round it (its strength 0 .. 1, the drag at 150 px in
    // pixels, the twist in radians, three waves: wave vector, phase, amplitudes in
    // pixels), as the sources' elastic_distortion.h defines them; carry() follows
    // them. The rest of the skin's draws are in ImpressionParameters::drawn.
    double contactX = 0, contactY = 0, distortionStrength = 0, dragX = 0, dragY = 0, twist = 0;
    struct Wave {
        double kx = 0, ky = 0, phase = 0, amplitudeX = 0, amplitudeY = 0;
    } waves[3];
};

struct VELKOR_API Impression {
    // With a sensor: grey levels, the frame's size; the mask is then the region in
    // contact with the sensor, and the minutiae those inside it, at least 8 pixels
    // from the frame's edge.
    Image image;
    // The fingertip region after the distortion: 255 inside, 0 outside (empty
    // unless Settings::masks or Settings::minutiae).
    Image mask;
    std::vector<Minutia> minutiae;  // the master's, carried into the impression
    std::vector<Point> loops;       // the master's loops and deltas, carried
    std::vector<Point> deltas;
    ImpressionParameters parameters;
    // With Settings::fields: the master's orientation field and ridge-period map
    // carried through the impression's geometry (see Fingerprint), NaN outside the
    // fingertip region.
    FloatImage orientation;
    FloatImage period;
    // With Settings::clean: the master carried through exactly this impression's
    // distortion, rotation, translation and fingertip region, without its
    // scratches, blobs, edge dirt and smoothing: black ridges (0) on white (255),
    // the target an enhancement network learns.
    Image clean;
    Capture capture;
    // The further label kinds of Settings::labels that label impressions, by name.
    std::map<std::string, Image> labels;

    // The impression's geometry: where the master's point (x, y) lands in it, and a
    // direction there turned with it; nullopt when the mapping drops the point (or
    // the frame leaves it out).
    struct Carried {
        Point position;
        double direction = 0; // the direction given, turned with the mapping (radians)
    };
    std::optional<Carried> carry(Point master, double direction = 0) const;
};

struct VELKOR_API Fingerprint {
    int64_t number = 0;
    int pattern = 0;              // 1 arch .. 6 whorl
    std::string pattern_name() const; // as the meta file writes it: "Arch" .. "Whorl"
    std::vector<Point> loops;     // in the master's pixels
    std::vector<Point> deltas;
    Image master;                 // black ridges (0) on white (255)
    std::vector<Minutia> minutiae; // empty unless Settings::minutiae
    // With Settings::fields, the fields the synthesis grew the ridges from, per
    // pixel: the ridge direction in radians in [0, pi), counter-clockwise from the
    // +x axis as seen on screen, and the ridge period in pixels; NaN outside the
    // print.
    FloatImage orientation;
    FloatImage period;
    std::vector<Impression> impressions;
    // The further label kinds of Settings::labels that label masters, by name.
    std::map<std::string, Image> labels;
};

class VELKOR_API Synthesizer {
public:
    // Throws Error when the settings are out of range (settings_problem) or the
    // memory runs out.
    Synthesizer(const Settings& settings, const Resources& resources);
    ~Synthesizer();
    Synthesizer(Synthesizer&&) noexcept;
    Synthesizer& operator=(Synthesizer&&) noexcept;

    // Fingerprint `number` (1 .. 2147483647) of the settings' seed. Throws Error
    // for a number out of range, data that vanished since it was loaded, memory
    // that ran out, or a Synthesizer that was moved from.
    Fingerprint make(int64_t number);

    // Writes fingerprint `number` into the tree at `directory` as the program's job
    // with these settings writes it: the master, its impressions and every label
    // file the settings ask for, under the program's names (the options
    // "image_type", "per_directory", "names", "meta" and "manifest" shape them as
    // -itype, -npd, -names, -meta and -manifest do), each file whole, with the same
    // encoders; with "manifest", the fingerprint's manifest lines in
    // Manifest/fp_d/<number>.jsonl (a job's manifest.jsonl is its parts in order).
    // Throws Error naming every file that could not be written, or for a
    // Synthesizer that was moved from.
    void write(int64_t number, const std::string& directory);

    // Throws Error for a Synthesizer that was moved from.
    const Settings& settings() const;

private:
    Fingerprint make_one(int64_t number);

    struct Work;
    std::unique_ptr<Work> work;
};

// Writes an image whole, in the format its extension names (png, jpg, jpeg, bmp,
// tif, tiff), with 500 pixels per inch, as the program writes its files. Throws
// Error naming the file when it cannot be written (or the image's size and its
// pixels disagree); only Error.
VELKOR_API void save_image(const Image& image, const std::string& path);

// The minutiae of an image of width x height pixels as the program's minutiae
// files hold them, made by the same encoders: format "xyt" (the NIST text: x, rows
// - y, the direction turned half a turn in degrees, quality), "iso" (an ISO/IEC
// 19794-2:2005 record, .fmr), "iso2011" (ISO/IEC 19794-2:2011, .fmr2011) or "ansi"
// (ANSI INCITS 378-2004, .ansi378); view: the record's view number (the program
// gives impression k view k - 1, the master 0). Throws Error for another format.
VELKOR_API std::string minutiae_file(const std::vector<Minutia>& minutiae, int width, int height,
                                     const std::string& format = "xyt", int view = 0);
// The same written whole to path; throws Error naming the file when it cannot be
// written. An impression's mask is written with save_image, as the program does.
VELKOR_API void save_minutiae(const std::vector<Minutia>& minutiae, int width, int height, const std::string& path,
                              const std::string& format = "xyt", int view = 0);

// The library's version ("1.0").
VELKOR_API const char* version();

} // namespace velkor
