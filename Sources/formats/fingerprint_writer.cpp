/*
 * Writes one fingerprint's master, its impressions and their label files, along with its part of
 * the manifest, and returns the paths that could not be written. write_labels walks the label
 * kinds twice. The first pass runs for each image, on the rows that are not last, and adds each
 * kind's path and count to that image's manifest entry. The second pass runs once, after the
 * impressions, on the last rows. Manifest lines gather in one string and go into a single part
 * file at the end, only when the layout asks for a manifest.
 */
#include "fingerprint_writer.h"

#include <functional>

#include "file_output.h"
#include "label_kinds.h"
#include "manifest_line.h"

namespace {

// A label file that has a picture is written as an image; otherwise its bytes are written as they
// stand.
bool write_label_file(const std::string& path, const labels::LabelFile& file)
{
    if (!file.picture.empty())
        return write_image_file(path, file.picture, nullptr);
    return write_file_atomically(path, file.bytes.data(), file.bytes.size(), nullptr);
}

// Whether a kind labels the master (k = 0) or the impressions.
bool labels_image(const labels::LabelKind& kind, int k)
{
    // k 0 is the master, which a kind labels only if it has a master directory; an impression is
    // labelled only if the kind has an impression directory.
    return k == 0 ? kind.masterDirectory != nullptr : kind.impressionDirectory != nullptr;
}

// The label files of one image (the master, k = 0, or impression k) of the kinds
// the job writes, the rows marked `last` only when `last`, each at the path
// pathOf gives; their keys go into the manifest entry: every kind's whose key is
// on every line, and those of the kinds the job writes.
void write_labels(const JobLayout& layout, const labels::LabelSource& source, int k, bool last,
                  const std::function<std::string(const labels::LabelKind&)>& pathOf,
                  labels::ManifestEntry& entry, std::vector<std::string>& failed)
{
    for (const labels::LabelKind& kind : labels::label_kinds()) {
        // The last flag splits the same kind list between the per-image pass and the final pass.
        if (kind.last != last)
            continue;
        const bool written = layout.writes(kind.name) && labels_image(kind, k);
        // The key stays "null" when the kind is not written for this image, when make gives no
        // file, or when writing fails.
        std::string value = "null";
        if (written) {
            const std::optional<labels::LabelFile> file = kind.make(source);
            if (file) {
                const std::string path = pathOf(kind);
                if (write_label_file(path, *file))
                    value = labels::json_string(
                        manifest_name(layout, path, source.fingerprint ? int(source.fingerprint->number) : 0));
                else
                    failed.push_back(path);
            }
        }
        // A kind's keys go into the entry when they belong on every line or when the job writes
        // it, even if their value is null.
        const bool keyed = kind.keyOnEveryLine || layout.writes(kind.name);
        if (kind.manifestKey && keyed)
            entry.labels.push_back({kind.manifestOrder, kind.manifestKey, value});
        if (kind.countKey && keyed) {
            // The count is null when the kind was not written or when count gives a negative
            // number.
            const int count = written ? kind.count(source) : -1;
            entry.labels.push_back({kind.countOrder, kind.countKey, count >= 0 ? std::to_string(count) : "null"});
        }
    }
}

} // namespace

fingerprint_writer::fingerprint_writer(JobLayout layout, std::string seedModeName)
    : jobLayout(std::move(layout)), seedMode(std::move(seedModeName))
{
}

std::vector<std::string> fingerprint_writer::write(const velkor::FingerprintResult& f) const
{
    const JobLayout& s = jobLayout;
    const int n = int(f.number);
    const std::string masterPath = master_path(s, n);
    std::vector<std::string> failed;
    // A fingerprint that was not made writes nothing, and its master path alone is reported as
    // failed.
    if (!f.made)
        return {masterPath};

    auto entry_of = [&](const std::string& path) {
        labels::ManifestEntry e;
        e.path = manifest_name(s, path, n);
        e.fingerprint = f.number;
        e.fpClass = f.fpClass;
        // Both master and impression lines carry the fingerprint's number, class, seed and the
        // job's parameter keys.
        e.singularPointsKnown = true;
        e.seed = f.seed;
        e.seedMode = seedMode;
        e.parameters = s.parameterKeys;
        return e;
    };
    std::string manifestLines;

    // The master and its labels.
    if (!write_image_file(masterPath, f.master, nullptr))
        failed.push_back(masterPath);
    labels::ManifestEntry masterEntry = entry_of(masterPath);
    masterEntry.loops = f.loopPoints;
    masterEntry.deltas = f.deltaPoints;
    const labels::LabelSource master{&f, nullptr, f.master.cols, f.master.rows};
    auto master_label_path = [&](const labels::LabelKind& kind) { return label_path(s, kind, 0, n); };
    // The master's labels are written even when the master image itself failed.
    write_labels(s, master, 0, false, master_label_path, masterEntry, failed);
    if (s.manifest)
        manifestLines += labels::manifest_line(masterEntry);

    // The impressions and their labels.
    for (size_t i = 0; i < f.impressions.size(); ++i) {
        // Impressions are numbered from 1, which keeps 0 for the master in label paths and
        // labels_image.
        const int k = int(i) + 1;
        const velkor::ImpressionResult& impression = f.impressions[i];
        const std::string path = impression_path(s, k, n);
        if (!write_image_file(path, impression.image, nullptr))
            failed.push_back(path);
        labels::ManifestEntry entry = entry_of(path);
        entry.impression = true;
        entry.impressionNumber = k;
        entry.source = manifest_name(s, masterPath, n);
        entry.loops = impression.loops;
        entry.deltas = impression.deltas;
        // An impression's drawn parameters replace the job's parameter keys on its line.
        entry.parameters = impression.drawn;
        const labels::LabelSource source{&f, &impression, impression.image.cols, impression.image.rows, k};
        write_labels(s, source, k, false, [&](const labels::LabelKind& kind) { return label_path(s, kind, k, n); },
                     entry, failed);
        if (s.manifest)
            manifestLines += labels::manifest_line(entry);
    }

    // The files written last (the meta information), then the manifest's part.
    labels::ManifestEntry unused;
    // The meta files come last, after every image; their keys go into an entry that is then
    // dropped, so no manifest line holds them.
    write_labels(s, master, 0, true, master_label_path, unused, failed);
    if (s.manifest) {
        const std::string part = manifest_part_path(s, n);
        if (!write_text_file(part, manifestLines, nullptr))
            failed.push_back(part);
    }
    return failed;
}

std::vector<std::string> fingerprint_writer::write_input_impressions(
    const std::vector<velkor::ImpressionResult>& impressions, const std::string& entry, const std::string& file,
    const std::string& inputName, int64_t index, uint32_t seed) const
{
    const JobLayout& s = jobLayout;
    std::string manifestLines;
    // The impressions that could not be written are named first, then the labels.
    std::vector<std::string> failed;
    std::vector<std::string> failedLabels;
    for (size_t i = 0; i < impressions.size(); ++i) {
        const int k = int(i) + 1;
        const velkor::ImpressionResult& impression = impressions[i];
        const std::string path = input_impression_path(s, k, entry, file);
        if (!write_image_file(path, impression.image, nullptr))
            failed.push_back(path);
        // With no labels and no manifest, only the impression images are written.
        if (s.labels.empty() && !s.manifest)
            continue;

        labels::ManifestEntry line;
        line.path = relative_to_root(s, input_impression_name(s, k, entry, file));
        line.impression = true;
        line.fingerprint = index;
        line.impressionNumber = k;
        line.source = inputName;
        line.seed = seed;
        line.seedMode = "index";
        line.parameters = impression.drawn;
        // These impressions have no generated fingerprint, so the label source carries none, and
        // the line is keyed by index instead.
        const labels::LabelSource source{nullptr, &impression, impression.image.cols, impression.image.rows, k};
        write_labels(s, source, k, false,
                     [&](const labels::LabelKind& kind) { return input_label_path(s, kind, k, entry, file); }, line,
                     failedLabels);
        manifestLines += labels::manifest_line(line);
    }
    if (s.manifest) {
        const std::string part = input_manifest_part_path(s, entry, file);
        if (!write_text_file(part, manifestLines, nullptr))
            failedLabels.push_back(part);
    }
    // Failed images are listed first, then failed labels and the manifest part.
    failed.insert(failed.end(), failedLabels.begin(), failedLabels.end());
    return failed;
}
