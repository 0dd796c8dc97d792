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

// Parses text into a document; anything that is not XML leaves an empty document.
QDomDocument parse_config_text(const QByteArray& text);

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

// Reads the file at path (a missing file reads as empty), hands the parsed document
// to change, and writes the result in place of the old text, whole or not at all.
// False when the file cannot be read or written (the old file is then unchanged).
bool merge_config_file(const QString& path, const std::function<void(QDomDocument&)>& change);

// Writes the section's settings into the document, elements in the writer's order
// of a new section; existing elements keep their place.
void write_settings_section(QDomDocument& document, SettingSection section, SettingsWriter writer,
                            RunSettingsBlock& settings);

// Merges the section's settings into the file at path. False when the file
// cannot be written.
bool write_settings_file(const QString& path, SettingSection section, SettingsWriter writer,
                         RunSettingsBlock& settings);

// Sets the settings of the section's elements present in the file at path; the
// others keep their values. False (nothing changed) when the file cannot be read
// or has no such section.
bool read_settings_file(const QString& path, SettingSection section, RunSettingsBlock& settings);

// The command-line job's file: the current RunSettings into the section of the
// running job's kind ("ImpressionGen" when impressionsOnly, else "FingerprintGen").
bool write_config_file(const QString& path);

// -cfg: the "FingerprintGen" section of the file at path into RunSettings.
bool read_config_file(const std::string& path);
