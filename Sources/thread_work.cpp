/*
 * generate makes one worker's share of a job, stepping the fingerprint number by NumThreads from
 * startNumber. After each fingerprint it reports write failures and progress, and in a
 * window-based run it blocks while paused and stops when canceled; finish is emitted either way.
 */
#include "thread_work.h"

#include <cstdio>

#include "output_tree.h"
#include "progress_control.h"
#include "run_settings.h"

thread_work::thread_work(QObject* parent) : QObject(parent) {}

thread_work::~thread_work() = default;

void thread_work::generate()
{
    const RunSettingsBlock& s = RunSettings;
    const bool pausable = s.guiMode && progressDialog != nullptr;
    // With StartFinger 1 and 3 threads, the worker started at 2 makes 2, 5, 8, … while below
    // StartFinger + NumFingerprints.
    fpNumber = startNumber;
    while (fpNumber < s.StartFinger + s.NumFingerprints) {
        dirNumber = directory_number(fpNumber, s.FingerPerDir);
        generate_fingerprint();
        for (const std::string& path : failedPaths)
            emit write_failed(QString::fromLocal8Bit(path.c_str()));

        if (pausable) {
            // The pause flag is checked under pauseMutex, which wait releases while blocked and
            // retakes on waking.
            progressDialog->pauseMutex.lock();
            if (progressDialog->wasPaused())
                progressDialog->pauseCondition.wait(&progressDialog->pauseMutex);
            progressDialog->pauseMutex.unlock();
        }
        emit update(s.NumFingerprints);
        fpNumber += s.NumThreads;
        // Cancel is checked after the update, so the fingerprint just made is still counted.
        if (pausable && progressDialog->wasCanceled()) {
            std::printf("Canceled!\n");
            std::fflush(stdout);
            break;
        }
    }
    emit finish();
}

void thread_work::generate_density_maps()
{
    for (fpNumber = 1; fpNumber <= RunSettings.densityMapCount; ++fpNumber)
        make_density_map();
}
