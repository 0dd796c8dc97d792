#include "thread_work.h"

#include "output_tree.h"
#include "pause_control.h"
#include "run_settings.h"

thread_work::thread_work(QObject* parent) : QObject(parent) {}

thread_work::~thread_work() = default;

// After each fingerprint: wait while the job is paused, report the fingerprint,
// then stop if the job was cancelled (the fingerprint in hand is always reported).
void thread_work::generate()
{
    const RunSettingsBlock& s = RunSettings;
    fpNumber = startNumber;
    while (fpNumber < s.StartFinger + s.NumFingerprints) {
        dirNumber = directory_number(fpNumber, s.FingerPerDir);
        generate_fingerprint();
        for (const std::string& path : failedPaths)
            emit write_failed(QString::fromLocal8Bit(path.c_str()));

        const bool goOn = control ? control->wait_while_paused() : true;
        emit update(s.NumFingerprints);
        fpNumber += s.NumThreads;
        if (!goOn) {
            emit canceled();
            break;
        }
    }
    emit finish();
}
