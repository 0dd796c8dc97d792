// The impressions-only worker. It walks every directory entry of the input
// directory except ".." ("." is the input directory itself), lists the image files
// of each (the patterns below, letter case ignored; sorted by name, case
// significant) and takes the files at positions workerIndex, workerIndex + T, ...
// (T = NumThreads), so every file of the job is processed by exactly one worker.
//
// Per file: seed the impression stream from the job's seed and the file's place
// in the whole job; load it as 8-bit gray; binarise; scratches (count from one
// draw of that stream); noise blobs; keep the degraded copy; then each impression k is written to
// OutDir + "_" + k + "/" + entry + "/" + file name (OutDir already ends in
// "/Impression"). The file is reported with update(NumFingerprints) after all its
// impressions, also when ImprPerFinger is 0.
//
// A file the reader cannot decode, or whose size is not 275 x 400 (the impression
// steps work on grids of exactly that size), is skipped with one failure line and
// still reported for progress. An impression that cannot be written is reported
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
#include <QFileInfo>
#include <opencv2/imgcodecs.hpp>

#include "file_output.h"
#include "label_files.h"
#include "manifest_line.h"
#include "minutiae_files.h"
#include "output_paths.h"
#include "pause_control.h"
#include "random_source.h"
#include "run_settings.h"

namespace {

// The entry's directory level below a directory: none for ".".
std::string entry_level(const QString& entry)
{
    return entry == "." ? std::string() : entry.toLocal8Bit().toStdString() + "/";
}

std::string base_name(const QString& file) { return QFileInfo(file).completeBaseName().toLocal8Bit().toStdString(); }

} // namespace

noise_work::noise_work(QObject* parent) : QObject(parent) {}

noise_work::~noise_work() = default;

QStringList noise_work::image_files(const QString& directory)
{
    static const QStringList patterns = {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.tif", "*.tiff"};
    QDir dir(directory);
    dir.setNameFilters(patterns); // name filters ignore letter case unless asked otherwise
    return dir.entryList(QDir::Files, QDir::Name);
}

std::string noise_work::manifest_part_path(const RunSettingsBlock& s, const QString& entry, const QString& file)
{
    return s.manifestPartsDir + "/" + entry_level(entry) + file.toLocal8Bit().toStdString() + ".jsonl";
}

std::string noise_work::mask_path(const RunSettingsBlock& s, int k, const QString& entry, const QString& file)
{
    return s.maskDirBase + "_" + std::to_string(k) + "/" + entry_level(entry) + base_name(file) + ".png";
}

std::string noise_work::minutiae_path(const RunSettingsBlock& s, int k, const QString& entry, const QString& file,
                                      const char* extension)
{
    return s.OutDir + "_" + std::to_string(k) + "/" + entry_level(entry) + base_name(file) + "." + extension;
}

bool noise_work::read_input_minutiae(const QString& inputPath, const QString& entry, const QString& file,
                                     std::vector<minutiae::Minutia>& found)
{
    const QString name = QFileInfo(file).completeBaseName() + ".xyt";
    QStringList candidates = {QFileInfo(inputPath).absolutePath() + "/" + name};
    if (QFileInfo(inputDirectory).fileName() == "Fingerprints")
        candidates << inputDirectory + "/../Minutiae/" + entry + "/" + name;
    for (const QString& candidate : candidates) {
        QFile text(candidate);
        if (!text.exists())
            continue;
        if (text.open(QIODevice::ReadOnly) &&
            minutiae::read_xyt(text.readAll().toStdString(), noise::impressionRows, found))
            return true;
        emit input_skipped(QString("Minutiae of %1 left out: %2 is not a minutiae file that can be read")
                               .arg(inputPath, QDir::cleanPath(candidate)));
        return false;
    }
    return false;
}

void noise_work::make_impressions_of(const QString& entry, const QString& file, int64_t index)
{
    // The impression stream of the index-th input file of the job.
    impressionState = stream_seed(jobSeed, index, 2);
    const QString inputPath = inputDirectory + "/" + entry + "/" + file;
    try {
        workImage = cv::imread(inputPath.toLocal8Bit().toStdString(), cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        workImage.release();
    }
    if (workImage.empty()) {
        emit input_skipped(QString("Skipped %1: not an image that can be read").arg(inputPath));
        return;
    }
    if (workImage.cols != noise::impressionCols || workImage.rows != noise::impressionRows) {
        emit input_skipped(QString("Skipped %1: %2 x %3 pixels, impressions need %4 x %5")
                         .arg(inputPath)
                         .arg(workImage.cols)
                         .arg(workImage.rows)
                         .arg(noise::impressionCols)
                         .arg(noise::impressionRows));
        workImage.release();
        return;
    }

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
        const QString path = QString::fromStdString(RunSettings.OutDir) + "_" + QString::number(k) + "/" + entry + "/" + file;
        if (!make_impression(path.toLocal8Bit().toStdString()))
            emit write_failed(path);
        if (!labelsWanted)
            continue;

        labels::ManifestEntry line;
        line.path = relative_to_root(s, s.OutDir + "_" + std::to_string(k) + "/" + entry_level(entry) +
                                            file.toLocal8Bit().toStdString());
        line.impression = true;
        line.fingerprint = index;
        line.impressionNumber = k;
        line.source = QDir::cleanPath(inputPath).toLocal8Bit().toStdString();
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
        emit write_failed(QString::fromLocal8Bit(path.c_str()));
}

void noise_work::generate_impressions()
{
    workImage.release();
    degradedMaster.release();
    carryFingertipRegion = RunSettings.SaveMinutiae || RunSettings.SaveMasks;

    const int step = RunSettings.NumThreads > 0 ? RunSettings.NumThreads : 1;
    const QStringList entries = QDir(inputDirectory).entryList(QDir::Dirs, QDir::Name | QDir::IgnoreCase);
    bool stopped = false;
    int64_t filesBefore = 0; // input files of the job in the entries before this one
    for (const QString& entry : entries) {
        if (entry == "..")
            continue;
        const QStringList files = image_files(inputDirectory + "/" + entry);
        for (int i = workerIndex; i < files.size(); i += step) {
            make_impressions_of(entry, files[i], filesBefore + i + 1);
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
        filesBefore += files.size();
    }
    emit finish();
}
