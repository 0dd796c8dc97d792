// The rows of the label table (label_kinds.h), in the order the writer writes
// them: an impression's mask, then its minutiae, so the files of one image keep the
// order jobs have always written them in.
#include "label_kinds.h"

#include <cstring>
#include <opencv2/imgproc.hpp>

#include "field_pictures.h"
#include "meta_info.h"
#include "minutiae.h"
#include "minutiae_files.h"
#include "settings_schema.h"

namespace labels {

namespace {

// The minutiae of the image a source labels, or nullptr when it has none: an
// impression of an input image that came without them.
const std::vector<minutiae::Minutia>* minutiae_of(const LabelSource& s)
{
    if (s.impression)
        return s.impression->minutiaeCarried ? &s.impression->minutiae : nullptr;
    return s.fingerprint ? &s.fingerprint->minutiae : nullptr;
}

std::optional<LabelFile> picture(const cv::Mat& image)
{
    if (image.empty())
        return std::nullopt;
    return LabelFile{image, {}};
}

std::optional<LabelFile> make_xyt(const LabelSource& s)
{
    const std::vector<minutiae::Minutia>* found = minutiae_of(s);
    if (!found)
        return std::nullopt;
    return LabelFile{{}, minutiae::xyt_text(*found, s.height)};
}

// A minutiae record of the image: the master's is view 0, impression k's view
// k - 1 (modulo 16, the field's four bits), so a record says which impression it
// is; the finger's position is not known.
template <std::vector<uint8_t> (*encode)(const std::vector<minutiae::Minutia>&, int, int, const minutiae::RecordView&)>
std::optional<LabelFile> make_record(const LabelSource& s)
{
    const std::vector<minutiae::Minutia>* found = minutiae_of(s);
    if (!found)
        return std::nullopt;
    minutiae::RecordView view;
    view.viewNumber = s.impressionNumber > 0 ? (s.impressionNumber - 1) % 16 : 0;
    const std::vector<uint8_t> record = encode(*found, s.width, s.height, view);
    return LabelFile{{}, std::string(record.begin(), record.end())};
}

std::optional<LabelFile> make_ids(const LabelSource& s)
{
    const std::vector<minutiae::Minutia>* found = minutiae_of(s);
    if (!found)
        return std::nullopt;
    return LabelFile{{}, minutiae::ids_text(*found)};
}

int minutiae_count(const LabelSource& s)
{
    const std::vector<minutiae::Minutia>* found = minutiae_of(s);
    return found ? int(found->size()) : -1;
}

std::optional<LabelFile> make_mask(const LabelSource& s)
{
    if (!s.impression || s.impression->fingertipRegion.empty())
        return std::nullopt;
    return picture(s.impression->fingertipRegion * 255);
}

std::optional<LabelFile> make_orientation(const LabelSource& s)
{
    const cv::Mat& field = s.impression ? s.impression->orientation : s.fingerprint->orientation;
    return field.empty() ? std::nullopt : picture(orientation_picture(field));
}

std::optional<LabelFile> make_period(const LabelSource& s)
{
    const cv::Mat& field = s.impression ? s.impression->period : s.fingerprint->period;
    return field.empty() ? std::nullopt : picture(period_picture(field));
}

std::optional<LabelFile> make_clean(const LabelSource& s) { return picture(s.impression->clean); }

// The ridge skeleton: the one-pixel-wide centre lines (255) of the ridges (0) of
// the master or of the impression's clean target, thinned as the master's minutiae
// are found, so its ends and forks are the minutiae; 0 elsewhere. The clean target
// carries the master's pixels one by one, so a few positions inside a ridge are
// reached by none: closed first (a 3 x 3 cross), they would thin into rings.
std::optional<LabelFile> make_skeleton(const LabelSource& s)
{
    const cv::Mat& ridges = s.impression ? s.impression->clean : s.fingerprint->master;
    if (ridges.empty())
        return std::nullopt;
    cv::Mat ink = ridges == 0;
    if (s.impression) {
        cv::morphologyEx(ink, ink, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_CROSS, {3, 3}));
        if (!s.impression->fingertipRegion.empty())
            ink.setTo(0, s.impression->fingertipRegion == 0);
    }
    return picture(minutiae::thin_ridges(ink) * 255);
}

std::optional<LabelFile> make_meta(const LabelSource& s)
{
    return LabelFile{{}, velkor::meta_info_text(*s.fingerprint)};
}

std::vector<LabelKind> make_kinds()
{
    return {
        {.name = "mask", .setting = "SaveMasks", .impressionDirectory = "Masks", .impressionsOnlyJobs = true,
         .manifestKey = "mask_file", .manifestOrder = 4, .keyOnEveryLine = true, .needsFingertipRegion = true,
         .ownLibraryField = true, .outside = 0, .make = make_mask},
        {.name = "minutiae", .setting = "SaveMinutiae", .masterDirectory = "Minutiae",
         .impressionDirectory = "Impression", .extension = "xyt", .impressionsOnlyJobs = true,
         .manifestKey = "minutiae_file", .manifestOrder = 1, .keyOnEveryLine = true, .countKey = "minutiae_count",
         .countOrder = 3, .count = minutiae_count, .needsMinutiae = true, .ownLibraryField = true,
         .make = make_xyt},
        // The ISO/IEC 19794-2 record beside the .xyt file ("-minutiae iso"); .fmr is
        // the record's own format identifier.
        {.name = "minutiae_record", .setting = "SaveMinutiae", .settingAttribute = "iso",
         .alsoNeeds = "SaveMinutiae", .masterDirectory = "Minutiae", .impressionDirectory = "Impression",
         .extension = "fmr", .impressionsOnlyJobs = true, .manifestKey = "minutiae_record", .manifestOrder = 2,
         .keyOnEveryLine = true, .needsMinutiae = true, .ownLibraryField = true,
         .make = make_record<minutiae::iso_record>},
        // The same minutiae as an ISO/IEC 19794-2:2011 record ("-minutiae iso2011") or an
        // ANSI INCITS 378-2004 record ("-minutiae ansi").
        {.name = "minutiae_record_2011", .setting = "SaveMinutiae", .settingAttribute = "iso2011",
         .alsoNeeds = "SaveMinutiae", .masterDirectory = "Minutiae", .impressionDirectory = "Impression",
         .extension = "fmr2011", .impressionsOnlyJobs = true, .manifestKey = "minutiae_record_2011",
         .manifestOrder = 2, .needsMinutiae = true, .ownLibraryField = true,
         .make = make_record<minutiae::iso2011_record>},
        {.name = "minutiae_record_ansi", .setting = "SaveMinutiae", .settingAttribute = "ansi",
         .alsoNeeds = "SaveMinutiae", .masterDirectory = "Minutiae", .impressionDirectory = "Impression",
         .extension = "ansi378", .impressionsOnlyJobs = true, .manifestKey = "minutiae_record_ansi",
         .manifestOrder = 2, .needsMinutiae = true, .ownLibraryField = true,
         .make = make_record<minutiae::ansi378_record>},
        // The master's number of every minutia of the .xyt file beside it, one a
        // line: which minutia of one impression is which of another. Written with
        // minutiae in jobs with a protocol (the correspondences come from them).
        {.name = "minutiae_ids", .setting = "Protocol", .alsoNeeds = "SaveMinutiae", .masterDirectory = "Minutiae",
         .impressionDirectory = "Impression", .extension = "ids", .manifestKey = "minutiae_ids_file",
         .manifestOrder = 9, .needsMinutiae = true, .ownLibraryField = true, .make = make_ids},
        {.name = "orientation", .setting = "SaveFields", .masterDirectory = "Orientation",
         .impressionDirectory = "Orientation", .manifestKey = "orientation_file", .manifestOrder = 5,
         .needsFields = true, .ownLibraryField = true, .outside = 255, .make = make_orientation},
        {.name = "period", .setting = "SaveFields", .masterDirectory = "Period", .impressionDirectory = "Period",
         .manifestKey = "period_file", .manifestOrder = 6, .needsFields = true, .ownLibraryField = true,
         .outside = 0, .make = make_period},
        {.name = "clean", .setting = "SaveClean", .impressionDirectory = "Clean", .manifestKey = "clean_file",
         .manifestOrder = 7, .needsClean = true, .ownLibraryField = true, .outside = 255, .make = make_clean},
        {.name = "skeleton", .setting = "SaveSkeleton", .masterDirectory = "Skeleton",
         .impressionDirectory = "Skeleton", .manifestKey = "skeleton_file", .manifestOrder = 8, .needsClean = true,
         .outside = 0, .make = make_skeleton},
        {.name = "meta", .setting = "SaveMetaInfo", .masterDirectory = "Meta Info", .extension = "txt",
         .last = true, .ownLibraryField = true, .make = make_meta},
    };
}

bool flag(const RunSettingsBlock& settings, const char* element, const char* attribute = "value")
{
    const SettingAttribute* row = setting_row(element, attribute);
    // The table's accessors hand out the field itself; reading it changes nothing.
    // A word or a number (Protocol) is on when it is not 0.
    if (row && !row->flag && row->integer)
        return row->integer(const_cast<RunSettingsBlock&>(settings)) != 0;
    return row && row->flag && row->flag(const_cast<RunSettingsBlock&>(settings));
}

} // namespace

const std::vector<LabelKind>& label_kinds()
{
    static const std::vector<LabelKind> kinds = make_kinds();
    return kinds;
}

const LabelKind* label_kind(const std::string& name)
{
    for (const LabelKind& kind : label_kinds())
        if (name == kind.name)
            return &kind;
    return nullptr;
}

bool wanted(const LabelKind& kind, const RunSettingsBlock& settings)
{
    if (settings.impressionsOnly && !kind.impressionsOnlyJobs)
        return false;
    return flag(settings, kind.setting, kind.settingAttribute) && (!kind.alsoNeeds || flag(settings, kind.alsoNeeds));
}

void add_label_needs(const RunSettingsBlock& settings, velkor::GeneratorSettings& generator)
{
    for (const LabelKind& kind : label_kinds()) {
        if (!wanted(kind, settings))
            continue;
        generator.minutiae = generator.minutiae || kind.needsMinutiae;
        generator.impressions.carryFingertipRegion = generator.impressions.carryFingertipRegion ||
                                                     kind.needsFingertipRegion || kind.needsMinutiae;
        generator.fields = generator.fields || kind.needsFields;
        generator.clean = generator.clean || kind.needsClean;
    }
}

} // namespace labels
