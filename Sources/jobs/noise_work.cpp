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
#include <QFile>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "impression_capture.h"
#include "impression_minutiae.h"
#include "input_image.h"
#include "minutiae_files.h"
#include "output_layout.h"
#include "pause_control.h"
#include "random_source.h"
#include "skin_impression.h"
#include "work_item_hook.h"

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

    const JobLayout& layout = writer.layout();
    std::vector<minutiae::Minutia> sourceMinutiae;
    const bool haveMinutiae = layout.minutiae && read_input_minutiae(inputPath, entry, file, sourceMinutiae);

    // With a sensor or a frame, impression k is captured from the stream
    // stream_seed(jobSeed, index, 3 + k).
    std::vector<velkor::ImpressionResult> impressions(size_t(std::max(0, layout.impressions)));
    // With a sensor each impression is captured from the skin of the input image,
    // drawn once (skin_impression.h), its minutiae carried from the input's.
    const bool fromSkin = settings.sensor.kind != noise::SensorKind::None;
    noise::SkinFeatures skin;
    if (fromSkin && !impressions.empty())
        skin = noise::draw_finger_skin(input.image, jobSeed, index);
    thread_local noise::SkinCapture capture;
    for (size_t i = 0; i < impressions.size(); ++i) {
        velkor::ImpressionResult& made = impressions[i];
        make_impression();
        if (fromSkin) {
            made.draws = draws();
            noise::capture_skin_impression(*this, skin, jobSeed, index, int(i + 1), capture);
            velkor::SourceLabels source;
            if (haveMinutiae)
                source.minutiae = &sourceMinutiae;
            velkor::take_skin_capture(capture, source, made);
            impression = cv::Mat();
            continue;
        }
        made.image = impression;
        if (carryFingertipRegion)
            made.fingertipRegion = fingertipRegion;
        made.draws = draws();
        if (haveMinutiae)
            made.minutiae = minutiae::carry_minutiae(sourceMinutiae, made.draws.distortion, made.fingertipRegion);
        if (captures()) {
            capture_impression(stream_seed(jobSeed, index, 3 + uint64_t(i + 1)));
            velkor::take_capture(captured, made);
        }
        impression = cv::Mat();
    }
    for (const std::string& path :
         writer.write_input_impressions(impressions, entry, file, inputPath, index, jobSeed, haveMinutiae))
        emit write_failed(shown(path));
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
    } catch (const std::bad_alloc&) {
        failure("out of memory");
    } catch (const std::exception& e) {
        failure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failure("unknown error");
    }
}

void noise_work::generate_impressions()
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
    emit finish();
}
