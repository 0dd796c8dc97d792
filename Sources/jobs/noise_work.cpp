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
#include "noise_work.h"

#include "input_image.h"
#include "pause_control.h"
#include "random_source.h"
#include "run_settings.h"

namespace {

QString shown(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

} // namespace

noise_work::noise_work(QObject* parent) : QObject(parent) {}

noise_work::~noise_work() = default;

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

    for (int k = 1; k <= RunSettings.ImprPerFinger; ++k) {
        const std::string path = RunSettings.OutDir + "_" + std::to_string(k) + "/" + entry + "/" + file;
        if (!make_impression(path))
            emit write_failed(shown(path));
    }
}

void noise_work::generate_impressions()
{
    workImage.release();
    degradedMaster.release();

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
