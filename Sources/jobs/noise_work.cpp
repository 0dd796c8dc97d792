// The impressions-only worker. It walks the job's input listing (input_listing.h:
// "." and the sub-directories of the input directory, the image files of each)
// and takes the files at positions workerIndex, workerIndex + T, ... of every
// directory (T = NumThreads), so every file of the job is processed by exactly one
// worker.
//
// Per file: seed the impression stream from the job's seed and the file's place
// in the whole job; load it as 8-bit gray; binarise; scratches (count from one
// draw of that stream); noise blobs; keep the degraded copy; then each impression k
// is made and the job's writer writes it to Impression_k/<entry>/<file> below the
// job's tree (output_layout.h). The file is reported with update(total) after all
// its impressions, also when ImprPerFinger is 0.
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
#include <algorithm>
#include <QFile>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "file_output.h"
#include "impression_pipeline.h"
#include "input_image.h"
#include "minutiae_files.h"
#include "output_layout.h"
#include "pause_control.h"
#include "random_source.h"
#include "work_item_hook.h"
#include "worker_failures.h"

namespace {

QString shown(const std::string& path) { return QFile::decodeName(path.c_str()); }

// The path with "." levels and doubled slashes removed, for messages and the
// manifest (the bytes of every name are kept).
std::string clean_path(const std::string& path)
{
    return QFile::encodeName(QDir::cleanPath(QFile::decodeName(path.c_str()))).toStdString();
}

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

noise_work::noise_work(const noise::ImpressionSettings& settings, std::shared_ptr<const noise::NoiseBlobs> blobs,
                       const JobLayout& layout, int workerCount, QObject* parent)
    : QObject(parent), noise::Noise(settings, std::move(blobs)), writer(layout, "index"),
      step(workerCount > 0 ? workerCount : 1)
{
}

noise_work::~noise_work() = default;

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
    impressionState = stream_seed(jobSeed, index, Stream::Impressions);
    const std::string inputPath = inputDirectory + "/" + entry + "/" + file;
    InputImage input = read_input_image(inputPath);
    if (input.image.empty()) {
        emit input_skipped("Skipped " + shown(inputPath) + ": " + QString::fromStdString(input.problem));
        return;
    }
    // With a sensor the impressions are captured from the input's own skin, before
    // any scratch (step_skin_capture.cpp).
    const cv::Mat skinSource =
        settings.sensor.kind != noise::SensorKind::None ? input.image.clone() : cv::Mat();
    workImage = input.image;

    // Preparation, once per input image.
    noise::Noise::image_to_grid(workImage, imageGrid);
    binarize_grid(imageGrid);
    add_scratches(workImage, draw_unit());
    make_degraded_master();

    const JobLayout& layout = writer.layout();
    std::vector<minutiae::Minutia> sourceMinutiae;
    const bool haveMinutiae = layout.writes("minutiae") && read_input_minutiae(inputPath, entry, file, sourceMinutiae);

    // The impressions, with the input's minutiae carried into each when it has them.
    noise::ImpressionSource source;
    source.jobSeed = jobSeed;
    source.item = index;
    if (!skinSource.empty())
        source.master = &skinSource;
    if (haveMinutiae)
        source.minutiae = &sourceMinutiae;
    const std::vector<velkor::ImpressionResult> impressions =
        noise::make_impressions(*this, source, layout.impressions);
    take_write_failures();
    const std::vector<std::string> failed =
        writer.write_input_impressions(impressions, entry, file, clean_path(inputPath), index, jobSeed);
    const std::vector<WriteFailure> reasons = take_write_failures();
    for (const std::string& path : failed)
        emit write_failed(shown(failure_line(path, reasons)));
    int written = 0;
    for (int k = 1; k <= int(impressions.size()); ++k)
        written += std::find(failed.begin(), failed.end(), input_impression_path(layout, k, entry, file)) == failed.end();
    emit files_written(written > 0 ? 1 : 0, written, 0);
}

void noise_work::make_and_write(const std::string& entry, const std::string& file, int64_t index)
{
    // An input file whose impressions cannot be made (memory ran out, or any other
    // exception) is named and counted as a failure of the job; the worker goes on.
    auto failure = [&](const QString& what) {
        emit input_skipped("Impressions of " + shown(inputDirectory + "/" + entry + "/" + file) +
                           " not made: " + what);
    };
    try {
        run_work_item_hook(index);
        make_impressions_of(entry, file, index);
    } catch (...) {
        failure(QString::fromLocal8Bit(exception_reason(std::current_exception()).c_str()));
    }
}

void noise_work::generate_impressions()
{
    // As a fingerprint worker: memory that runs out outside one input stops this
    // worker with a line, not the process.
    try {
        if (!gate || gate->wait())
            generate_all();
    } catch (...) {
        reserve.release();
        const std::string reason = exception_reason(std::current_exception());
        try {
            emit input_skipped(QString("A worker stopped: %1").arg(QString::fromLocal8Bit(reason.c_str())));
        } catch (...) {
        }
    }
    // The reserve goes before the last report, so that the end of the worker
    // always reaches the coordinator.
    reserve.release();
    emit finish();
}

void noise_work::generate_all()
{
    workImage.release();
    degradedMaster.release();

    const std::shared_ptr<const InputListing> listing =
        inputs ? inputs : std::make_shared<const InputListing>(list_inputs(inputDirectory, outputDirectory));
    bool stopped = false;
    int64_t filesBefore = 0; // input files of the job in the entries before this one
    for (const InputDirectory& directory : listing->directories) {
        const std::vector<std::string>& files = directory.files;
        for (size_t i = size_t(workerIndex); i < files.size(); i += size_t(step)) {
            make_and_write(directory.entry, files[i], filesBefore + int64_t(i) + 1);
            // Like a fingerprint worker, the worker reports the file in hand (its
            // impressions are written) and then stops on a cancel.
            const bool goOn = control ? control->wait_while_paused() : true;
            workImage.release();
            degradedMaster.release();
            emit update(int(listing->total()));
            if (!goOn) {
                stopped = true;
                emit canceled();
                break;
            }
        }
        if (stopped)
            break;
        filesBefore += int64_t(files.size());
    }
}
