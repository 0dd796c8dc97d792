#pragma once
// The one process-wide settings block: job parameters (named after the elements of
// the configuration file), paths, mode flags, the fixed geometry, the loaded
// resources and the little run state the progress receivers share.
//
// Written only by the interface thread while no worker exists; workers read it
// without locks.

#include <chrono>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <string>

#include "grid.h"
#include "image_format.h"
#include "int_pair.h"

// How a fingerprint job seeds its random streams: from one sequence dealt to the
// workers (so the masters depend on the number of workers), or per fingerprint
// number (so fingerprint n is the same however the job is split).
enum class SeedStreams { Worker, Index };

// How a fingerprint job stores its files: loose in the numbered tree, or packed,
// one tar file per numbered directory (see the jobs' output_layout.h).
enum class PackFormat { None, Tar };

struct RunSettingsBlock {
    // Job parameters.
    int NumFingerprints = 0;
    int StartFinger = 0;
    int FingerPerDir = 0;
    int ClassDistr = 0;
    // How masters' ridges are made: 0 the classic growth, 1 the natural synthesis
    // (both ridge endings and bifurcations at real density, flow of each finger's
    // own; velkor::RidgeSynthesis).
    int Ridges = 0;
    std::string ImageType;
    bool SaveMetaInfo = false;
    bool customSeed = false;
    uint32_t seedValue = 0;
    int ImprPerFinger = 0;
    std::string OutDir;
    std::string InputDir;
    int NumThreads = 0;
    IntPair NoiseLevel;
    IntPair NumScratches;
    int Rotation = 0;
    int Translation = 0;
    SeedStreams SeedMode = SeedStreams::Worker;
    // Labels: ground-truth minutiae as .xyt files (and, with SaveMinutiaeIso, as
    // ISO 19794-2 records too), the fingertip region of every impression, and the
    // manifest with one line per image.
    bool SaveMinutiae = false;
    bool SaveMinutiaeIso = false;
    bool SaveMasks = false;
    bool SaveManifest = false;
    // Dense labels: the orientation field and ridge-period map of every master and
    // impression (SaveFields), and each impression's clean target (SaveClean).
    bool SaveFields = false;
    bool SaveClean = false;
    PackFormat Pack = PackFormat::None;
    // The sensor that captures the impressions (0 none: the impressions as they are,
    // 1 optical, 2 capacitive; the Noise stage's SensorKind), the ranges the
    // pressure and the moisture of each impression are drawn from (percent, see
    // the sensor model), and the sensor's frame in pixels (0 x 0: the sensor's own).
    int Sensor = 0;
    IntPair Pressure;
    IntPair Moisture;
    int FrameWidth = 0;
    int FrameHeight = 0;
    // The settings of later rows of the settings table that need no field of their
    // own, by element: switches (flags) and whole numbers (numbers and words).
    std::map<std::string, bool> switches;
    std::map<std::string, int> numbers;

    // Paths and derived paths.
    std::string densityMapDir;
    std::string filterBankDir;
    std::string noiseBlobDir;
    // The data directory given with -data ("" when none was given).
    std::string dataDirectory;
    std::string configFilePath;
    // The paths below OutDir are the job's own values (see the jobs' output layout).

    // Mode flags.
    bool guiMode = false;
    bool impressionsOnly = false;
    bool inputDirGiven = false;
    bool configFileGiven = false;
    // The job continues an interrupted one in its own tree: finished fingerprints
    // are kept, the configuration file is not rewritten.
    bool resumeJob = false;
    // Fingerprints whose files are all there already are passed over (-resume,
    // -keep); needs index seeds, so the others come out as in an uninterrupted run.
    bool keepFinished = false;
    // The job makes one slice of a larger one (-start on the command line): its
    // settings go to Velkor-<first>-<last>.conf, so slices never rewrite the
    // job's Velkor.conf.
    bool sliceJob = false;
    // A tree that holds another job's files is cleared of them first (-replace);
    // otherwise such a job does not start.
    bool replaceJob = false;

    // Fixed geometry.
    int fpWidth = 0;
    int fpHeight = 0;
    int fpMargin = 0;
    int fpOffset = 0;
    int bankFrequencyCount = 0;
    int bankOrientationCount = 0;

    // The loaded resources (filter bank, noise blobs, density map set) are one
    // shared object of the jobs (program_resources.h), given to every generator.

    // Start of the current job (the date and time it started), for the
    // remaining-time estimate.
    std::chrono::system_clock::time_point runStartTime;

    // Working grid size of the master synthesis.
    int gridRows() const { return fpHeight + fpMargin; }
    int gridCols() const { return fpWidth + fpMargin; }
};

extern RunSettingsBlock RunSettings;

// The largest seed. The workers' master streams keep 31 bits of the seed (the
// rand_r recurrence never lets bit 31 of its state reach a draw), so seeds s and
// s + 2^31 would make the same masters: seeds are 0 .. 2^31 - 1.
constexpr uint32_t maxSeed = 2147483647u;

// The seed of a job without a chosen seed: the calendar time in whole seconds,
// kept to the seed's 31 bits (it fits them until 2038, and wraps after).
uint32_t clock_seed();

// Puts every field that has a default to it (mode flags, SaveMetaInfo, the seed,
// InputDir, configFilePath and dataDirectory are left alone), in RunSettings or in
// the block given.
void set_defaults();
void set_defaults(RunSettingsBlock& s);

// The image type list of the configuration file: index 0 jpg .. 5 tiff.
inline constexpr const auto& imageTypeList = image_format::listedTypes;
// Index of an extension in the image type list, or -1 when it is not in it.
int image_type_index(const std::string& extension);
