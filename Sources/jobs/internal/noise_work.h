#pragma once
// The worker of an impressions-only job: makes ImprPerFinger impressions of its
// share of the input images and reports each image once.

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "fingerprint_writer.h"
#include "input_listing.h"
#include "minutiae.h"
#include "noise.h"
#include "worker_failures.h"

class pause_control;

class noise_work : public QObject, public noise::Noise {
    Q_OBJECT
public:
    // The impression settings and blobs of the job, the layout of its tree and its
    // number of workers.
    noise_work(const noise::ImpressionSettings& settings, std::shared_ptr<const noise::NoiseBlobs> blobs,
               const JobLayout& layout, int workerCount, QObject* parent = nullptr);
    ~noise_work() override;

    pause_control* control = nullptr;
    // The gate the worker waits at before its first item (none: it begins at once).
    start_gate* gate = nullptr;
    // Byte-exact paths, as the job was given them.
    std::string inputDirectory;
    std::string outputDirectory;
    int workerIndex = 0;
    // The job's seed: the impressions of the i-th input file of the job (1-based,
    // in processing order) come from stream_seed(jobSeed, i, 2).
    uint32_t jobSeed = 0;
    // The job's inputs, listed once by the coordinator for every worker.
    std::shared_ptr<const InputListing> inputs;

signals:
    void update(int y);
    void finish();
    // An impression file that could not be written (its path).
    void write_failed(const QString& path);
    // An input file that was skipped: one line naming it and the reason.
    void input_skipped(const QString& line);
    // The worker stopped because the job was cancelled.
    void canceled();
    // What the last input file left on disk: 1 and its impressions written, or
    // nothing.
    void files_written(int images, int impressions, int metaFiles);

public slots:
    void generate_impressions();

private:
    // Makes the impressions of one input file and writes them; a file that cannot
    // be read is skipped, one that cannot be made (an exception) is named.
    void make_impressions_of(const std::string& entry, const std::string& file, int64_t index);
    void make_and_write(const std::string& entry, const std::string& file, int64_t index);
    // The minutiae of an input file from its .xyt file: beside it, or, for an
    // input directory that is a tree's Fingerprints directory, in the tree's
    // Minutiae directory. False when there is none; a file that cannot be read is
    // reported.
    bool read_input_minutiae(const std::string& inputPath, const std::string& entry, const std::string& file,
                             std::vector<minutiae::Minutia>& found);

    // The loop of generate_impressions().
    void generate_all();

    fingerprint_writer writer;
    int step = 1;
    memory_reserve reserve;
};
