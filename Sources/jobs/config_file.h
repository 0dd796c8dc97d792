#pragma once
// Configuration files: one XML document with a root element and up to two
// sections, "FingerprintGen" and "ImpressionGen", whose setting elements carry
// their values as attributes. Writers merge: they change only their own section
// and keep everything else in the file.
//
// The small helpers below are shared by every writer and reader of such files.

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <functional>
#include <string>

#include "settings_schema.h"

// Limits of a settings file a reader accepts: its size, how deep its elements
// nest and how many there are. Settings files are small and flat; these bound the
// time and memory of reading any file.
constexpr qint64 maxSettingsFileSize = 1 << 20;
constexpr int maxSettingsDepth = 32;
constexpr int maxSettingsElements = 10000;

// The bytes of the settings file at path (a byte-exact path). Only regular files
// are read (a FIFO or a device never blocks the reader) and at most
// maxSettingsFileSize bytes. False, with the reason, when the file cannot be used.
bool read_settings_bytes(const std::string& path, QByteArray& bytes, std::string& reason);

// Parses text into a document. Text that is empty, not well-formed XML, nested
// deeper than maxSettingsDepth or holding more than maxSettingsElements elements
// leaves an empty document and, when asked, the reason.
QDomDocument parse_config_text(const QByteArray& text, std::string* reason = nullptr);

// The document's root element; creates "Velkor" when the document has none.
QDomElement config_root(QDomDocument& document);

// The first element of that name anywhere below parent, in document order
// (a null element when there is none).
QDomElement first_element_below(const QDomElement& parent, const QString& name);

// The first element of that name below parent, or a new one appended as the last
// child of parent.
QDomElement find_or_append_element(QDomDocument& document, QDomElement& parent, const QString& name);

// The document's text form: indentation one space per level, each element on a
// line of its own, empty elements in their short form, no XML declaration.
// Attributes are written in a fixed order ("value", "seedValue", "low", "high",
// then the others by name), so equal documents give equal files.
QByteArray config_document_text(const QDomDocument& document);

// Reads the file at path (a missing file, or one that is no settings document,
// reads as empty), hands the parsed document to change, and writes the result in
// place of the old text, whole or not at all. False when the file cannot be read
// (it exists but is no regular file, or cannot be opened) or written; the old file
// is then unchanged.
bool merge_config_file(const std::string& path, const std::function<void(QDomDocument&)>& change);

// The settings table's texts are bytes (a path's own bytes); the document holds
// them as text in the local 8-bit encoding, and back.
QString config_text(const std::string& bytes);
std::string setting_bytes(const QString& text);

// Writes the section's settings into the document, elements in the writer's order
// of a new section; existing elements keep their place (of an element given twice,
// the first, the others removed).
void write_settings_section(QDomDocument& document, SettingSection section, SettingsWriter writer,
                            RunSettingsBlock& settings);

// The text of a settings file after merging the section's settings into the
// document of old (text that is no settings document is replaced).
QByteArray merged_settings_text(const QByteArray& old, SettingSection section, SettingsWriter writer,
                                RunSettingsBlock& settings);

// Merges the section's settings into the file at path. False when the file
// cannot be written.
bool write_settings_file(const std::string& path, SettingSection section, SettingsWriter writer,
                         RunSettingsBlock& settings);

// How a reader takes the numbers of a file: a job's reader accepts only whole
// numbers within their ranges (settings_schema); a window reads them the lenient
// way its widgets expect (apply_setting_text), the widgets then limiting them.
enum class SettingsReading { Checked, Lenient };

// What reading a settings file gave.
struct SettingsFileResult {
    bool read = false;           // the section's settings were read
    bool sectionMissing = false; // a settings document without that section
    std::string problem;         // why the file cannot be used (empty when read)
    explicit operator bool() const { return read; }
};

// Sets the settings of the section's elements present in text; the others keep
// their values. Nothing changes when the text is no settings document or has no
// such section. A checked reading stops at the first value outside its range and
// names it ("NumThreads takes a whole number from 1 to 1024"); the settings read
// before it have changed then.
SettingsFileResult read_settings_text(const QByteArray& text, SettingSection section, RunSettingsBlock& settings,
                                      SettingsReading reading);

// The same for a document parse_config_text made.
SettingsFileResult read_settings_document(const QDomDocument& document, SettingSection section,
                                          RunSettingsBlock& settings, SettingsReading reading);

// The same for the file at path.
SettingsFileResult read_settings_file(const std::string& path, SettingSection section, RunSettingsBlock& settings,
                                      SettingsReading reading);

// The command-line job's file: the current RunSettings into the section of the
// running job's kind ("ImpressionGen" when impressionsOnly, else "FingerprintGen").
bool write_config_file(const std::string& path);

// -cfg and -resume: the "FingerprintGen" section of the file at path into
// RunSettings, checked.
SettingsFileResult read_config_file(const std::string& path);
