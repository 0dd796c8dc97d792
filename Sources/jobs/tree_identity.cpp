/*
 * Decides whether an output directory already holds a different job's files and, under -replace,
 * deletes them. settings_files finds the directory's settings files, main file first and slices
 * after. other_job_in_tree reads each one into a defaulted settings block, compares it row by row
 * with the job while skipping rows that leave the files unchanged, and for fingerprint jobs also
 * compares number ranges. other_job_text turns the returned reason into the refusal line.
 * remove_jobs_in_tree reads every settings file under both sections to rebuild each job's layout,
 * then removes its directories and the root files jobs write.
 */
#include "tree_identity.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <vector>

#include "config_file.h"
#include "output_layout.h"
#include "run_settings.h"
#include "settings_schema.h"

namespace {

// One settings file found in the directory; slice is true for the numbered form, false for the
// main file.
struct SettingsFile {
    std::string name;
    bool slice = false;
};

// Velkor.conf first, then the slices' files in name order.
std::vector<SettingsFile> settings_files(const std::string& dir)
{
    // An unopenable directory yields an empty list, which the callers treat as a tree holding no
    // job.
    std::vector<SettingsFile> found;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return found;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "Velkor.conf") {
            found.push_back({name, false});
            continue;
        }
        // Velkor-<first>-<last>.conf
        if (name.size() < 15 || name.compare(0, 7, "Velkor-") != 0 || name.compare(name.size() - 5, 5, ".conf") != 0)
            continue;
        // The middle between prefix and suffix: for "Velkor-1-500.conf" (17 characters) this is
        // substr(7, 5), "1-500".
        const std::string numbers = name.substr(7, name.size() - 12);
        const size_t dash = numbers.find('-', 1);
        const auto digits = [](const std::string& t) {
            return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dash != std::string::npos && digits(numbers.substr(0, dash)) && digits(numbers.substr(dash + 1)))
            found.push_back({name, true});
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(), [](const SettingsFile& a, const SettingsFile& b) {
        // Non-slice files sort first; slices compare as strings, so "-10-" sorts before "-2-".
        return a.slice != b.slice ? !a.slice : a.name < b.name;
    });
    return found;
}

// Rows that do not change a job's files: where the tree is, and (index seeds) how
// many threads make it; the numbers are judged on their own.
bool exempt(const SettingAttribute& row, const RunSettingsBlock& job)
{
    const std::string element = row.element;
    if (element == "OutDir" || element == "NumFingerprints" || element == "StartFinger")
        return true;
    if (element == "customSeed" && std::strcmp(row.attribute, "value") == 0)
        return true; // whether the seed was given; the seed itself is compared
    if (element == "NumThreads")
        return job.impressionsOnly || job.SeedMode == SeedStreams::Index;
    // Not written into the settings files (an impressions-only job's are named by
    // the input directory's own files).
    if (element == "InputDir")
        return true;
    return false;
}

std::string row_name(const SettingAttribute& row)
{
    return std::strcmp(row.attribute, "value") == 0 ? row.element : std::string(row.element) + " " + row.attribute;
}

} // namespace

std::optional<std::string> other_job_in_tree(const std::string& dir, SettingSection section,
                                             const RunSettingsBlock& givenJob, const std::string& ownFile)
{
    RunSettingsBlock job = givenJob;
    // Computed in 64 bits so a start near the int limit plus the count cannot overflow: start 1,
    // count 1000 gives 1 to 1000.
    const int64_t jobFirst = job.StartFinger;
    const int64_t jobLast = int64_t(job.StartFinger) + job.NumFingerprints - 1;
    for (const SettingsFile& file : settings_files(dir)) {
        if (file.name == ownFile)
            continue;
        RunSettingsBlock there;
        set_defaults(there);
        apply_defaults(there, true);
        // A type outside the listed ones is stored as -1, which keeps the reader's.
        there.ImageType = job.ImageType;
        const std::string path = dir + "/" + file.name;
        const SettingsFileResult read = read_settings_file(path, section, there, SettingsReading::Checked);
        // The file has no section of this job's kind, so it belongs to a job of the other kind.
        if (read.sectionMissing)
            return file.name + " holds " +
                   (section == SettingSection::Fingerprint ? "an impressions-only job" : "a fingerprint job");
        // A file that is no settings document names no job (a job's writer
        // replaces it).
        if (!read)
            continue;
        for (const SettingAttribute& row : settings_schema()) {
            if (!row.in(section) || exempt(row, job))
                continue;
            const std::string old = setting_text(there, row);
            const std::string now = setting_text(job, row);
            // Image types are compared by their text rendering, not by the stored index.
            const bool same = row.kind == SettingKind::ImageTypeIndex ? row.text(there) == row.text(job) : old == now;
            if (!same) {
                const auto shown = [&](RunSettingsBlock& s, const std::string& text) {
                    return row.kind == SettingKind::ImageTypeIndex ? row.text(s) : text;
                };
                return file.name + ": " + row_name(row) + " " + shown(there, old) + " there, " + shown(job, now) +
                       " here";
            }
        }
        if (section != SettingSection::Fingerprint)
            continue;
        // The numbers: a slice within the job's, any other job over them all.
        const int64_t first = there.StartFinger;
        const int64_t last = int64_t(there.StartFinger) + there.NumFingerprints - 1;
        // Example: a slice 201-300 checked against a main file's 1-1000 is within it; a full job
        // 1-500 is not over 1-1000 and is refused, while 1-2000 is accepted.
        const bool within = jobFirst >= first && jobLast <= last;
        const bool over = jobFirst <= first && jobLast >= last;
        // A slice skips the range check against other slices' files, which may hold any numbers.
        if (job.sliceJob ? (!file.slice && !within) : !over)
            return file.name + ": fingerprints " + std::to_string(first) + " to " + std::to_string(last) +
                   " there, " + std::to_string(jobFirst) + " to " + std::to_string(jobLast) + " here";
    }
    return std::nullopt;
}

std::string other_job_text(const std::string& dir, const std::string& why)
{
    return dir + " holds the files of another job (" + why +
           "); give -replace to remove them first, or choose another -outdir";
}

bool remove_jobs_in_tree(const std::string& dir, std::string* reason)
{
    namespace fs = std::filesystem;
    std::set<std::string> doomed;
    for (const SettingsFile& file : settings_files(dir)) {
        // The file's kind is not known, so both sections are tried; a section that cannot be read
        // adds nothing.
        for (const SettingSection section : {SettingSection::Fingerprint, SettingSection::Impression}) {
            RunSettingsBlock there;
            set_defaults(there);
            apply_defaults(there, true);
            there.impressionsOnly = section == SettingSection::Impression;
            if (!read_settings_file(dir + "/" + file.name, section, there, SettingsReading::Lenient))
                continue;
            // The layout comes from the settings found there, so the paths removed are that job's,
            // not the current one's.
            const JobLayout layout = job_layout(there, dir);
            for (const std::string& top : fingerprint_directories(layout, std::nullopt))
                doomed.insert(top);
            for (int k = 1; k <= layout.impressions; ++k)
                doomed.insert(layout.impressionDirBase + "_" + std::to_string(k));
            doomed.insert(layout.manifestPartsDir);
            doomed.insert(shards_dir(layout));
        }
        doomed.insert(dir + "/" + file.name);
    }
    // The files at the root that jobs write beside their settings.
    std::error_code error;
    // With the error_code form a directory that cannot be listed gives an empty loop instead of
    // throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // True when the name starts with start and ends with end.
        const auto is = [&](const char* start, const char* end) {
            return name.rfind(start, 0) == 0 && name.size() >= std::strlen(end) &&
                   name.compare(name.size() - std::strlen(end), std::strlen(end), end) == 0;
        };
        if (is("manifest", ".jsonl") || is("pairs-", ".txt") || is("correspondences", ".jsonl") ||
            (name[0] == '.' && (is(".manifest", ".part") || is(".Velkor", ".part"))))
            doomed.insert(entry.path().string());
    }
    // The set removes each path once even when several files name it; the first failure stops the
    // loop, and later paths are left in place.
    for (const std::string& path : doomed) {
        fs::remove_all(path, error);
        if (error) {
            if (reason)
                *reason = path + ": " + error.message();
            return false;
        }
    }
    return true;
}
