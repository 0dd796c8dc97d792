#pragma once
// The worker of an impressions-only job: makes ImprPerFinger impressions of its
// share of the input images and reports each image once.

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "input_listing.h"
#include "minutiae.h"
#include "noise.h"

class pause_control;
struct RunSettingsBlock;

class noise_work : public QObject, public noise::Noise {
    Q_OBJECT
public:
    explicit noise_work(QObject* parent = nullptr);
    ~noise_work() override;

    pause_control* control = nullptr;
    // Byte-exact paths, as the job was given them.
    std::string inputDirectory;
    std::string outputDirectory;
    int workerIndex = 0;
    // The job's seed: the impressions of the i-th input file of the job (1-based,
    // in processing order) come from stream_seed(jobSeed, i, 2).
    uint32_t jobSeed = 0;
    // The job's inputs, listed once by the coordinator for every worker.
    std::shared_ptr<const InputListing> inputs;

    // Where the labels of input file `file` of input entry `entry` go: the
    // manifest's part, the mask of impression k, the minutiae of impression k
    // (extension xyt or fmr, beside the impression). "." (files lying directly in
    // the input directory) adds no directory level.
    static std::string manifest_part_path(const RunSettingsBlock& s, const std::string& entry,
                                          const std::string& file);
    static std::string mask_path(const RunSettingsBlock& s, int k, const std::string& entry, const std::string& file);
    static std::string minutiae_path(const RunSettingsBlock& s, int k, const std::string& entry,
                                     const std::string& file, const char* extension);

signals:
    void update(int y);
    void finish();
    // An impression file that could not be written (its path).
    void write_failed(const QString& path);
    // An input file that was skipped: one line naming it and the reason.
    void input_skipped(const QString& line);
    // The worker stopped because the job was cancelled.
    void canceled();

public slots:
    void generate_impressions();

private:
    // Makes the impressions of one input file; false when the file was skipped.
    void make_impressions_of(const std::string& entry, const std::string& file, int64_t index);
    // The minutiae of an input file from its .xyt file: beside it, or, for an
    // input directory that is a tree's Fingerprints directory, in the tree's
    // Minutiae directory. False when there is none; a file that cannot be read is
    // reported.
    bool read_input_minutiae(const std::string& inputPath, const std::string& entry, const std::string& file,
                             std::vector<minutiae::Minutia>& found);
};
