// The coordinator of one job.
//
// Fingerprint job (start): checks the density map set, makes OutDir, its
// Fingerprints, Meta Info and Impression_k directories, those of the labels the
// job asks for (Minutiae, Masks_k, Manifest) and the numbered fp_d directories of
// the job's own fingerprints below them (a packed job: only OutDir/Shards), writes
// the configuration file (command-line run), then creates NumThreads thread_work
// workers; worker t makes fingerprints StartFinger + t - 1, + NumThreads, ... and
// takes the next two values of the one sequence from seedValue as its class and
// master states.
//
// Many processes may make one tree at once (the slices of a larger job): each
// makes only the numbered directories of its own fingerprints, clears only its own
// temporary files, and writes its settings under its own name (a slice:
// Velkor-<first>-<last>.conf), so Velkor.conf, written once for the whole job, stays.
//
// Impressions-only job (noise_start): checks the input directory, makes OutDir,
// writes the configuration file (command-line run), makes the Impression_k tree,
// counts the input images (the job's total), and starts NumThreads noise_work
// workers. The total counts the image files of every directory entry of InputDir
// except "..": the sub-directories and "." (images lying directly in InputDir). The
// workers process exactly these entries, so the total equals the number of
// reports also when images lie next to sub-directories.
//
// Manifest: every worker writes the manifest lines of each fingerprint (or input
// file) it makes as a part of its own, a file written whole like the others
// (Manifest/fp_d/n.jsonl; Manifest/<entry>/<file>.jsonl in an impressions-only
// job). When the job ends, the coordinator puts the parts together in fingerprint
// (input file) order into the manifest at the root of the tree. So the manifest
// does not depend on the number of workers or on the order in which they finish,
// a resumed job knows which fingerprints have their lines (the parts are files of
// the fingerprint, see fingerprint_files) and its manifest is the same as that of
// a job that was never interrupted.
#include "threaded_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <opencv2/core/utility.hpp>

#include "config_file.h"
#include "density_maps.h"
#include "file_output.h"
#include "input_listing.h"
#include "job_events.h"
#include "noise_work.h"
#include "output_layout.h"
#include "protocol_files.h"
#include "shard_index.h"
#include "output_tree.h"
#include "program_resources.h"
#include "qthreadex.h"
#include "random_source.h"
#include "number_text.h"
#include "run_settings.h"
#include "settings_validation.h"
#include "tar_shards.h"
#include "thread_work.h"
#include "tree_identity.h"
#include "verify_tree.h"
#include "worker_event_dispatcher.h"
#include "worker_failures.h"

threaded_app::threaded_app(QObject* parent) : QObject(parent) {}

threaded_app::~threaded_app()
{
    if (threads.isEmpty())
        return;
    // The workers' last reports would reach an object that is going away.
    for (QObject* worker : workers)
        worker->disconnect(this);
    control->cancel();
    release_workers();
}

void threaded_app::fail_setup(const QString& text)
{
    setupFailed = true;
    treeLock.release();
    if (events)
        events->warning(text);
}

bool threaded_app::make_output_dir(const std::string& path)
{
    std::string reason;
    if (make_dir(path, &reason))
        return true;
    // A directory that cannot be made stops the job: an error, not a warning.
    setupFailed = true;
    treeLock.release();
    if (events)
        events->error(cannot_create_directory_text(path, reason), QString());
    return false;
}

bool threaded_app::lock_output_tree(const std::string& directory, bool shared)
{
    std::string reason;
    switch (treeLock.acquire(directory, shared, &reason)) {
    case OutputTreeLock::Outcome::Locked:
        return true;
    case OutputTreeLock::Outcome::Busy:
        fail_setup("Another job is writing into " + QString::fromLocal8Bit(directory.c_str()));
        return false;
    case OutputTreeLock::Outcome::Failed:
        break;
    }
    fail_setup("Cannot lock " + QString::fromLocal8Bit(directory.c_str()) + ": " +
               QString::fromLocal8Bit(reason.c_str()));
    return false;
}

bool threaded_app::keep_other_jobs_out(SettingSection section, const std::string& ownFile, bool again)
{
    // A window writes its settings file before the job starts, and a resumed job
    // runs on the tree's own: neither can meet another job's files here.
    RunSettingsBlock& s = RunSettings;
    if (s.guiMode || s.resumeJob)
        return true;
    const std::optional<std::string> other = other_job_in_tree(s.OutDir, section, s, again ? ownFile : std::string());
    if (!other)
        return true;
    if (again) {
        ::unlink((s.OutDir + "/" + ownFile).c_str());
    } else if (s.replaceJob) {
        std::string reason;
        if (remove_jobs_in_tree(s.OutDir, &reason))
            return true;
        setupFailed = true;
        treeLock.release();
        if (events)
            events->error("Cannot remove the files of the job in " + QString::fromLocal8Bit(s.OutDir.c_str()) + ": " +
                              QString::fromLocal8Bit(reason.c_str()),
                          QString());
        return false;
    }
    setupFailed = true;
    treeLock.release();
    if (events)
        events->error(QString::fromLocal8Bit(other_job_text(s.OutDir, *other).c_str()), QString());
    return false;
}

bool threaded_app::write_config(const std::string& path)
{
    take_write_failures();
    if (write_config_file(path))
        return true;
    fail_setup("Cannot create config file " + QString::fromLocal8Bit(failure_line(path, take_write_failures()).c_str()));
    return false;
}

void threaded_app::item_done(int)
{
    ++completedCount;
    if (events)
        events->progress(completedCount, jobTotal);
}

void threaded_app::report_failure(const QString& path) { report_problem("Cannot write " + path); }

void threaded_app::count_written(int masters, int impressions, int metaFiles)
{
    written.masters += masters;
    written.impressions += impressions;
    written.metaFiles += metaFiles;
    if (events)
        events->written({masters, impressions, metaFiles});
}

void threaded_app::report_problem(const QString& line)
{
    ++failedWrites;
    if (events)
        events->problem(line);
}

void threaded_app::report_canceled()
{
    if (events)
        events->worker_canceled();
}

template <typename Worker>
bool threaded_app::add_worker(Worker* worker, void (Worker::*work)())
{
    auto* thread = new QThreadEx();
    // Made here, where memory that runs out is caught (see worker_event_dispatcher.h).
    thread->setEventDispatcher(new worker_event_dispatcher);
    worker->control = control;
    worker->gate = gate.get();
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, work);
    connect(worker, &Worker::finish, thread, &QThread::quit);
    connect(worker, &Worker::finish, this, &threaded_app::child_finished);
    connect(worker, &Worker::update, this, &threaded_app::item_done);
    connect(worker, &Worker::write_failed, this, &threaded_app::report_failure);
    connect(worker, &Worker::canceled, this, &threaded_app::report_canceled);
    connect(worker, &Worker::files_written, this, &threaded_app::count_written);
    threads.append(thread);
    workers.append(worker);
    thread->start(QThread::InheritPriority);
    return thread->isRunning() || thread->isFinished();
}

bool threaded_app::begin_work(int wanted, const std::exception_ptr& setupFailure)
{
    // Every worker and its thread is made before any begins (they wait at the
    // gate): a job whose workers cannot all be had (memory, or the threads the
    // system allows) stops before it makes anything, rather than leaving the items
    // of some workers unmade.
    int running = 0;
    for (QThread* thread : threads)
        running += thread->isRunning() || thread->isFinished();
    if (setupFailure || running < wanted) {
        QString text;
        if (setupFailure)
            text = QString("Cannot set up %1 workers: %2 (worker %3 could not be made); give fewer threads (-numT)")
                       .arg(wanted)
                       .arg(QString::fromLocal8Bit(exception_reason(setupFailure).c_str()))
                       .arg(workers.size() + 1);
        else
            text = QString("Cannot start %1 worker threads: the system started only %2; give fewer threads (-numT)")
                       .arg(wanted)
                       .arg(running);
        // The waiting workers end at once.
        for (QObject* worker : workers)
            worker->disconnect(this);
        gate->close();
        release_workers();
        if (shards)
            shards->close();
        fail_setup(text);
        return false;
    }
    gate->open();
    return true;
}

void threaded_app::start()
{
    RunSettingsBlock& s = RunSettings;
    failedWrites = 0;
    completedCount = 0;
    written = WrittenFiles();
    setupFailed = false;

    // Settings outside their ranges never reach the workers, whichever front end
    // set them (the front ends check them first, with their own messages).
    if (const std::optional<std::string> problem = settings_problem(s, SettingNames::Elements)) {
        fail_setup(QString::fromStdString(*problem));
        return;
    }
    // The density maps are checked once before anything is made, so a job never
    // starts on a broken set.
    const std::shared_ptr<const velkor::SynthesisResources> resources = program_resources();
    std::string badMap = "the filter bank and noise blobs are not loaded";
    if (!resources || !velkor::check_density_map_set(resources->densityMaps, &badMap)) {
        setupFailed = true;
        if (events)
            events->error("Not able to load Density Maps.", QString::fromLocal8Bit(badMap.c_str()));
        return;
    }

    // The numbers of the job are ints (checked above).
    const int64_t lastNumber = int64_t(s.StartFinger) + s.NumFingerprints - 1;
    const int first = directory_number(s.StartFinger, s.FingerPerDir);
    const int last = s.NumFingerprints > 0 ? directory_number(int(lastNumber), s.FingerPerDir) : first - 1;

    if (!make_output_dir(s.OutDir)) {
        fail_setup("Cannot create Fingerprint Directory");
        return;
    }
    // The slices of a larger job share their tree (each writes only its own
    // numbers): they hold the lock together, any other job holds it alone.
    if (!lock_output_tree(s.OutDir, s.sliceJob))
        return;
    const std::string configName = s.sliceJob ? "Velkor-" + std::to_string(s.StartFinger) + "-" +
                                                    std::to_string(lastNumber) + ".conf"
                                              : "Velkor.conf";
    if (!keep_other_jobs_out(SettingSection::Fingerprint, configName))
        return;
    const JobLayout layout = job_layout(s);
    const bool packed = layout.pack == PackFormat::Tar;

    // The job's files, and the temporary files a killed run of it left: only its own,
    // since other slices of a larger job may be writing into the same directories.
    const int64_t firstNumber = s.StartFinger;
    // The directories below OutDir that hold numbered fp_d directories.
    const std::vector<std::string> numberedParents = fingerprint_directories(layout, std::nullopt);
    if (packed) {
        if (!make_output_dir(shards_dir(layout)))
            return;
    } else {
        for (const std::string& dir : numberedParents)
            if (!make_output_dir(dir))
                return;
    }

    if (events) {
        events->begin_job();
        events->set_up_step("Creating directories");
    }

    // The numbered directories are made by the workers when a fingerprint first
    // needs one, so that a job of any size starts at once. Files a killed run left
    // half-written in those already there are removed.
    // At the root: its settings file and its manifest. The same again when the job
    // ends: what writers elsewhere left of files this job has since made (a cluster
    // task that was stopped on another node) goes too.
    const std::string manifestName = manifest_path(layout).substr(layout.root.size() + 1);
    const std::string root = s.OutDir;
    const bool flat = layout.flat;
    clear_leftovers = [=]() {
        const auto own = [&](const std::string& name) {
            const std::optional<long long> n = leading_integer(name.c_str());
            return n && *n >= firstNumber && *n <= lastNumber;
        };
        for (const std::string& parent : packed ? std::vector<std::string>{} : numberedParents) {
            if (flat)
                remove_partial_files(parent, own);
            else
                remove_partial_files_of_numbered_directories(parent, first, last, own);
        }
        remove_partial_files(root, [&](const std::string& name) { return name == configName || name == manifestName; });
    };
    clear_leftovers();

    // A packed job keeps each fingerprint's manifest lines in its directory's tar
    // file, beside its images; the loose parts are gone by the end, so there is no
    // manifest.jsonl to put together.
    manifestFile.clear();
    if (layout.manifest && !packed) {
        manifestFile = manifest_path(layout);
        manifestPartCount = s.NumFingerprints;
        const int64_t firstNumber = s.StartFinger;
        manifestPart = [firstNumber, layout](int64_t i) { return manifest_part_path(layout, int(firstNumber + i)); };
    }

    protocolLayout.reset();
    if (layout.protocol != 0 || packed)
        protocolLayout = layout;

    // A job that keeps finished fingerprints counts only those still to make; a
    // resumed one keeps the tree's configuration file as it is.
    // A packed job's collector takes up the whole fingerprints that earlier runs
    // left in its directories' tar files and logs (and clears the temporary files
    // no live writer needs).
    shards.reset();
    if (packed)
        shards = std::make_unique<shard_collector>(layout, s.StartFinger, int(lastNumber), s.keepFinished,
                                                   std::max(8, QThread::idealThreadCount()));
    // A loose job that keeps finished fingerprints finds them as -verify would:
    // every file there and whole (a truncated one is made again), several
    // directories at once.
    std::shared_ptr<const std::vector<char>> finished;
    if (s.keepFinished && !packed)
        finished = std::make_shared<const std::vector<char>>(
            whole_fingerprints(layout, s.StartFinger, int(lastNumber), std::max(8, QThread::idealThreadCount())));
    jobTotal = s.NumFingerprints;
    if (s.keepFinished) {
        jobTotal = 0;
        for (int64_t n = s.StartFinger; n <= lastNumber; ++n)
            jobTotal += !(packed ? shards->finished(int(n)) : (*finished)[size_t(n - s.StartFinger)]);
    }

    if (!s.guiMode) {
        if (events)
            events->set_up_step("Generating Fingerprints");
        if (!s.resumeJob && !write_config(s.OutDir + "/" + configName))
            return;
        // Slices share the lock: two of different jobs may have started at once.
        // Each looks again once its own file is there, so at most one goes on.
        if (!s.resumeJob && s.sliceJob &&
            !keep_other_jobs_out(SettingSection::Fingerprint, configName, /*again=*/true))
            return;
    }


    // With several workers the masters already keep the processors busy; the image
    // library's own thread pool would only compete with them. A one-worker job keeps
    // the pool. The results are the same either way.
    if (s.NumThreads > 1 && imageLibraryThreads < 0) {
        imageLibraryThreads = cv::getNumThreads();
        cv::setNumThreads(1);
    }
    // The job's own values: its settings for the synthesis, and the one sequence
    // from the seed that deals the workers their states (the run settings keep
    // the seed as the job was given it).
    const uint32_t jobSeed = s.seedValue;
    const velkor::GeneratorSettings synthesis = generator_settings(s, jobSeed);
    fingerprint_job job;
    job.layout = layout;
    job.seedModeName = seed_mode_name(s.SeedMode);
    job.seedMode = s.SeedMode;
    job.first = s.StartFinger;
    job.count = s.NumFingerprints;
    job.step = s.NumThreads;
    job.keepFinished = s.keepFinished;
    job.finished = finished;
    uint32_t seedSequence = jobSeed;
    const int wanted = std::min(s.NumThreads, std::max(1, s.NumFingerprints));
    gate = std::make_unique<start_gate>();
    std::exception_ptr setupFailure;
    try {
        for (int t = 1; t <= s.NumThreads; ++t) {
            // Each worker takes the next two values of the one sequence from the seed.
            const uint32_t classState = next_random(seedSequence);
            const uint32_t masterState = next_random(seedSequence);
            // Worker t has fingerprints only when t <= NumFingerprints; the others are
            // not made (one worker still runs an empty job, which then ends as usual).
            if (t > wanted)
                continue;
            auto* worker = new thread_work(synthesis, resources, job);
            worker->classRandomState = classState;
            worker->randomState = masterState;
            worker->startNumber = int64_t(s.StartFinger) + t - 1;
            worker->shards = shards.get();
            connect(worker, &thread_work::problem, this, &threaded_app::report_problem);
            if (!add_worker(worker, &thread_work::generate))
                break;
        }
    } catch (...) {
        setupFailure = std::current_exception();
    }
    if (!begin_work(wanted, setupFailure))
        return;

    if (!s.guiMode)
        wait_for_workers();
}

void threaded_app::noise_start()
{
    RunSettingsBlock& s = RunSettings;
    failedWrites = 0;
    completedCount = 0;
    written = WrittenFiles();
    setupFailed = false;

    if (events)
        events->begin_job();

    if (const std::optional<std::string> problem = settings_problem(s, SettingNames::Elements)) {
        fail_setup(QString::fromStdString(*problem));
        return;
    }

    // The input directory must exist.
    struct stat inputInfo = {};
    if (::stat(s.InputDir.c_str(), &inputInfo) != 0) {
        fail_setup("Path does not exist: " + QString::fromLocal8Bit(s.InputDir.c_str()));
        emit finish();
        return;
    }

    // The output directory and, in a command-line run, its configuration file.
    const std::string outputDir = s.OutDir;
    if (!make_output_dir(s.OutDir) || !lock_output_tree(s.OutDir, false))
        return;
    if (!keep_other_jobs_out(SettingSection::Impression, "Velkor.conf"))
        return;
    if (!s.guiMode && !write_config(s.OutDir + "/Velkor.conf"))
        return;

    // The impression directories, and those of the labels the job asks for.
    const JobLayout layout = job_layout(s);
    std::vector<std::string> parents;
    for (int k = 1; k <= layout.impressions; ++k) {
        parents.push_back(layout.impressionDirBase + "_" + std::to_string(k));
        for (const labels::LabelKind* kind : layout.labels) {
            const std::string dir = label_directory(layout, *kind, k);
            if (std::find(parents.begin(), parents.end(), dir) == parents.end())
                parents.push_back(dir);
        }
    }
    if (layout.manifest)
        parents.push_back(layout.manifestPartsDir);
    for (const std::string& dir : parents) {
        if (!make_output_dir(dir))
            return;
        remove_partial_files(dir);
    }
    remove_partial_files(layout.root);

    // The inputs, listed once for the total and for every worker. Links left out
    // are named like inputs that cannot be read.
    const auto inputs = std::make_shared<const InputListing>(list_inputs(s.InputDir, outputDir));
    for (const std::string& line : inputs->skipped)
        report_problem(QString::fromLocal8Bit(line.c_str()));
    if (inputs->total() > INT32_MAX) {
        fail_setup("More than 2147483647 input images");
        return;
    }
    // The job's total is its number of input images (the run settings keep theirs).
    jobTotal = int(inputs->total());
    // A job without input images does not start.
    if (jobTotal == 0) {
        fail_setup("No Image Files!");
        return;
    }

    // One directory per impression (label directory) and input sub-directory.
    for (const std::string& parent : parents)
        for (const InputDirectory& directory : inputs->directories) {
            if (directory.entry == ".")
                continue;
            const std::string dir = parent + "/" + directory.entry;
            if (!make_output_dir(dir))
                return;
            remove_partial_files(dir);
        }

    // The manifest's parts, one per input file in the order of the job.
    manifestFile.clear();
    if (layout.manifest) {
        manifestFile = manifest_path(layout);
        std::vector<std::string> parts;
        for (const InputDirectory& directory : inputs->directories)
            for (const std::string& file : directory.files)
                parts.push_back(input_manifest_part_path(layout, directory.entry, file));
        manifestPartCount = int64_t(parts.size());
        manifestPart = [parts = std::move(parts)](int64_t i) { return parts[size_t(i)]; };
    }

    // Worker t has files only when t < the total.
    const std::shared_ptr<const velkor::SynthesisResources> resources = program_resources();
    if (!resources) {
        fail_setup("The noise blobs are not loaded");
        return;
    }
    const noise::ImpressionSettings impressions = impression_settings(s);
    const int workerCount = int(std::min<int64_t>(s.NumThreads, inputs->total()));
    gate = std::make_unique<start_gate>();
    std::exception_ptr setupFailure;
    try {
        for (int t = 0; t < workerCount; ++t) {
            auto* worker = new noise_work(impressions, resources->noiseBlobs, layout, s.NumThreads);
            worker->set_ranges_from_settings();
            worker->inputDirectory = s.InputDir;
            worker->outputDirectory = outputDir;
            worker->inputs = inputs;
            worker->workerIndex = t;
            worker->jobSeed = s.seedValue;
            // A skipped input is a failure of the job like a file that cannot be
            // written; its line names the file and the reason.
            connect(worker, &noise_work::input_skipped, this, &threaded_app::report_problem);
            if (!add_worker(worker, &noise_work::generate_impressions))
                break;
        }
    } catch (...) {
        setupFailure = std::current_exception();
    }
    if (!begin_work(workerCount, setupFailure))
        return;

    // A command-line run returns when the job has ended.
    if (!s.guiMode)
        wait_for_workers();
}

void threaded_app::wait_for_workers()
{
    while (!threads.isEmpty()) {
        QCoreApplication::processEvents();
        if (threads.isEmpty())
            break;
        // Instead of sleeping out a whole second, wait at most 1000 ms and wake as
        // soon as the job's end is announced.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        connect(this, &threaded_app::finish, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void threaded_app::release_workers()
{
    while (!threads.isEmpty()) {
        QThread* thread = threads.takeLast();
        thread->quit();
        while (thread->isRunning()) {
            QCoreApplication::processEvents();
            thread->wait(1000);
        }
        delete workers.takeLast();
        delete thread;
    }
    if (imageLibraryThreads >= 0) {
        cv::setNumThreads(imageLibraryThreads);
        imageLibraryThreads = -1;
    }
}

void threaded_app::write_manifest()
{
    if (manifestFile.empty())
        return;
    const std::string path = manifestFile;
    manifestFile.clear();
    atomic_file_writer out(path);
    for (int64_t i = 0; i < manifestPartCount; ++i) {
        std::ifstream part(manifestPart(i), std::ios::binary);
        if (!part)
            continue;
        const std::string lines((std::istreambuf_iterator<char>(part)), std::istreambuf_iterator<char>());
        if (!out.append(lines.data(), lines.size()))
            break;
    }
    std::string reason;
    if (!out.commit(&reason))
        report_failure(QString::fromLocal8Bit((path + ": " + reason).c_str()));
}

void threaded_app::child_finished()
{
    ++finishedCount;
    if (finishedCount != threads.size())
        return;
    release_workers();
    // What a packed job's workers made but could not yet put into a tar file goes
    // into its directory's log, for a later run to take up.
    if (clear_leftovers) {
        clear_leftovers();
        clear_leftovers = nullptr;
    }
    if (shards) {
        take_write_failures();
        const std::vector<std::string> failed = shards->close();
        const std::vector<WriteFailure> reasons = take_write_failures();
        for (const std::string& path : failed)
            report_failure(QString::fromLocal8Bit(failure_line(path, reasons).c_str()));
    }
    write_manifest();
    // The pair lists name every file of the job: only a job that ran to its end
    // writes them.
    if (protocolLayout && !control->wasCanceled()) {
        for (const std::string& path : write_packed_job_files(*protocolLayout))
            report_failure(QString::fromLocal8Bit(path.c_str()));
        for (const std::string& path : write_protocol_files(*protocolLayout))
            report_failure(QString::fromLocal8Bit(path.c_str()));
    }
    protocolLayout.reset();
    treeLock.release();
    // Reset before announcing the end: a window may delete the coordinator in its
    // slot for finish().
    finishedCount = 0;
    if (events)
        events->finished();
    emit finish();
}
