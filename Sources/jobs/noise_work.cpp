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
#include "noise_work.h"

#include <QDir>
#include <opencv2/imgcodecs.hpp>

#include "pause_control.h"
#include "random_source.h"
#include "run_settings.h"

noise_work::noise_work(QObject* parent) : QObject(parent) {}

noise_work::~noise_work() = default;

QStringList noise_work::image_files(const QString& directory)
{
    static const QStringList patterns = {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.tif", "*.tiff"};
    QDir dir(directory);
    dir.setNameFilters(patterns); // name filters ignore letter case unless asked otherwise
    return dir.entryList(QDir::Files, QDir::Name);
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

    for (int k = 1; k <= RunSettings.ImprPerFinger; ++k) {
        const QString path = QString::fromStdString(RunSettings.OutDir) + "_" + QString::number(k) + "/" + entry + "/" + file;
        if (!make_impression(path.toLocal8Bit().toStdString()))
            emit write_failed(path);
    }
}

void noise_work::generate_impressions()
{
    workImage.release();
    degradedMaster.release();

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
