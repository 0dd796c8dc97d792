#pragma once
// Reading and merging writing of a generation window's section of a settings file
// ("FingerprintGen" or "ImpressionGen" below the root "Velkor").
//
// The writer keeps everything else in the file: the other section, unknown
// elements and attributes, comments. Inside its section it updates the first
// element of each name in place and appends the ones that are missing, in the
// order it is given them; the file is rewritten with an indentation of one space.

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

struct SettingValue {
    QString element;   // e.g. "NoiseLevel"
    QString attribute; // e.g. "low"
    QString value;
};

// Merges the values into `section` of the file at `path`, creating the file when
// needed. False when the file cannot be opened for reading and writing.
bool write_window_settings(const QString& path, const QString& section, const QList<SettingValue>& values);

// The section element of the file at `path`, or a null element when the file cannot
// be opened, is not XML, or has no such section. `document` keeps the parsed file.
QDomElement read_window_section(const QString& path, const QString& section, QDomDocument& document);

// The first element of that name below `section` (null if there is none).
QDomElement first_setting(const QDomElement& section, const QString& name);

// The text to integer conversion of the C library's atoi: leading blanks, an
// optional sign, decimal digits; anything else ends the number, no digits give 0.
// Numbers beyond the int range saturate.
int text_to_int(const QString& text);
