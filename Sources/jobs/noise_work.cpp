// The impressions-only worker. It walks the job's input listing (input_listing.h:
// "." and the sub-directories of the input directory, the image files of each)
// and takes the files at positions workerIndex, workerIndex + T, ... of every
// directory (T = NumThreads), so every file of the job is processed by exactly one
// worker.
//
// Per file: seed the impression stream from the job's seed and the file's place
// in the whole job; load it as 8-bit gray; binarise; scratches (count from one
// draw of that stream); noise blobs; keep the degraded copy; then each impression k is written to
// OutDir + "_" + k + "/" + entry + "/" + file name (OutDir already ends in
// "/Impression"). The file is reported with update(NumFingerprints) after all its
// impressions, also when ImprPerFinger is 0.
//
// A file the reader cannot decode, or whose size is not 275 x 400 (the impression
// steps work on grids of exactly that size; input_image.h reads the size from the
// header before decoding), is skipped with one failure line and still reported
// for progress. An impression that cannot be written is reported
// with its path; the worker carries on with the next.
//
// Labels, as the job asks for them: each impression's mask (Masks_k/<entry>/<name>.png),
// its minutiae beside it (<name>.xyt, and <name>.fmr for ISO records) when the
// input has minutiae of its own (a .xyt file of the same name beside it, or in the
// Minutiae directory of the tree whose Fingerprints directory is the input), and
// the input file's manifest lines (Manifest/<entry>/<file>.jsonl), one per
// impression. The input's class and singular points are not known here; its
// impressions are seeded per input file, which the manifest calls "index".
// Inputs of the same name with different image types share label file names.
#include "noise_work.h"

#include <QDir>
#include <QFile>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "file_output.h"
#include "input_image.h"
#include "label_files.h"
#include "manifest_line.h"
#include "minutiae_files.h"
#include "output_paths.h"
#include "pause_control.h"
#include "random_source.h"
#include "run_settings.h"

namespace {

QString shown(const std::string& path) { return QFile::decodeName(path.c_str()); }

// The path with "." levels and doubled slashes removed, for messages and the
// manifest (the bytes of every name are kept).
std::string clean_path(const std::string& path)
{
    return QFile::encodeName(QDir::cleanPath(QFile::decodeName(path.c_str()))).toStdString();
}

// The entry's directory level below a directory: none for ".".
std::string entry_level(const std::string& entry) { return entry == "." ? std::string() : entry + "/"; }

// The file name without its last extension.
std::string base_name(const std::string& file)
{
    const size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string file_name_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool exists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

noise_work::noise_work(QObject* parent) : QObject(parent) {}

noise_work::~noise_work() = default;

std::string noise_work::manifest_part_path(const RunSettingsBlock& s, const std::string& entry, const std::string& file)
{
    return s.manifestPartsDir + "/" + entry_level(entry) + file + ".jsonl";
}

std::string noise_work::mask_path(const RunSettingsBlock& s, int k, const std::string& entry, const std::string& file)
{
    return s.maskDirBase + "_" + std::to_string(k) + "/" + entry_level(entry) + base_name(file) + ".png";
}

std::string noise_work::minutiae_path(const RunSettingsBlock& s, int k, const std::string& entry,
                                      const std::string& file, const char* extension)
{
    return s.OutDir + "_" + std::to_string(k) + "/" + entry_level(entry) + base_name(file) + "." + extension;
}

bool noise_work::read_input_minutiae(const std::string& inputPath, const std::string& entry, const std::string& file,
                                     std::vector<minutiae::Minutia>& found)
{
    const std::string name = base_name(file) + ".xyt";
    std::vector<std::string> candidates = {directory_of(inputPath) + "/" + name};
    if (file_name_of(clean_path(inputDirectory)) == "Fingerprints")
        candidates.push_back(inputDirectory + "/../Minutiae/" + entry + "/" + name);
    for (const std::string& candidate : candidates) {
        if (!exists(candidate))
            continue;
        std::ifstream in(candidate, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (in && minutiae::read_xyt(text.str(), noise::impressionRows, found))
            return true;
        emit input_skipped(QString("Minutiae of %1 left out: %2 is not a minutiae file that can be read")
                               .arg(shown(inputPath), shown(clean_path(candidate))));
        return false;
    }
    return false;
}

void noise_work::make_impressions_of(const std::string& entry, const std::string& file, int64_t index)
{
    // The impression stream of the index-th input file of the job.
    impressionState = stream_seed(jobSeed, index, 2);
    const std::string inputPath = inputDirectory + "/" + entry + "/" + file;
    InputImage input = read_input_image(inputPath);
    if (input.image.empty()) {
        emit input_skipped("Skipped " + shown(inputPath) + ": " + QString::fromStdString(input.problem));
        return;
    }
    workImage = input.image;

    // Preparation, once per input image.
    noise::Noise::image_to_grid(workImage, imageGrid);
    binarize_grid(imageGrid);
    add_scratches(workImage, draw_unit());
    make_degraded_master();

    const RunSettingsBlock& s = RunSettings;
    std::vector<minutiae::Minutia> sourceMinutiae;
    const bool haveMinutiae = s.SaveMinutiae && read_input_minutiae(inputPath, entry, file, sourceMinutiae);
    const bool labelsWanted = s.SaveMinutiae || s.SaveMasks || s.SaveManifest;
    std::string manifestLines;
    std::vector<std::string> failed;

    for (int k = 1; k <= RunSettings.ImprPerFinger; ++k) {
        const std::string path = RunSettings.OutDir + "_" + std::to_string(k) + "/" + entry + "/" + file;
        if (!make_impression(path))
            emit write_failed(shown(path));
        if (!labelsWanted)
            continue;

        labels::ManifestEntry line;
        line.path = relative_to_root(s, s.OutDir + "_" + std::to_string(k) + "/" + entry_level(entry) + file);
        line.impression = true;
        line.fingerprint = index;
        line.impressionNumber = k;
        line.source = clean_path(inputPath);
        line.seed = jobSeed;
        line.seedMode = "index";
        labels::ImpressionLabelPaths paths;
        if (haveMinutiae) {
            paths.minutiae = minutiae_path(s, k, entry, file, "xyt");
            if (s.SaveMinutiaeIso)
                paths.record = minutiae_path(s, k, entry, file, "fmr");
        }
        if (s.SaveMasks)
            paths.mask = mask_path(s, k, entry, file);
        labels::write_impression_labels(*this, haveMinutiae ? &sourceMinutiae : nullptr, paths, s, line, failed);
        manifestLines += labels::manifest_line(line);
    }

    if (s.SaveManifest) {
        const std::string part = manifest_part_path(s, entry, file);
        if (!write_text_file(part, manifestLines, nullptr))
            failed.push_back(part);
    }
    for (const std::string& path : failed)
        emit write_failed(shown(path));
}

void noise_work::generate_impressions()
{
    workImage.release();
    degradedMaster.release();
    carryFingertipRegion = RunSettings.SaveMinutiae || RunSettings.SaveMasks;

    const int step = RunSettings.NumThreads > 0 ? RunSettings.NumThreads : 1;
    const std::shared_ptr<const InputListing> listing =
        inputs ? inputs : std::make_shared<const InputListing>(list_inputs(inputDirectory, outputDirectory));
    bool stopped = false;
    int64_t filesBefore = 0; // input files of the job in the entries before this one
    for (const InputDirectory& directory : listing->directories) {
        const std::vector<std::string>& files = directory.files;
        for (size_t i = size_t(workerIndex); i < files.size(); i += size_t(step)) {
            make_impressions_of(directory.entry, files[i], filesBefore + int64_t(i) + 1);
            // A cancel stops the worker before it reports the file in hand.
            const bool goOn = control ? control->wait_while_paused() : true;
            workImage.release();
            degradedMaster.release();
            if (!goOn) {
                stopped = true;
                emit canceled();
                break;
            }
            emit update(RunSettings.NumFingerprints);
        }
        if (stopped)
            break;
        filesBefore += int64_t(files.size());
    }
    emit finish();
}
