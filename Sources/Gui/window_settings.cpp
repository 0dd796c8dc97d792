/*
 * Reads and writes one window's section of an XML settings file and converts setting text to ints.
 * The writer hands merge_config_file an edit that finds or appends the root's section and then
 * each setting element, and sets that element's attribute. The reader parses the whole file into
 * the caller's document, so the returned element stays valid for as long as that document lives.
 */
#include "window_settings.h"

#include <QFile>
#include <climits>

#include "config_file.h"

QDomElement first_setting(const QDomElement& section, const QString& name)
{
    return first_element_below(section, name);
}

bool write_window_settings(const QString& path, const QString& section, const QList<SettingValue>& values)
{
    // The lambda edits the parsed document in place, and merge_config_file writes the result back.
    return merge_config_file(path, [&](QDomDocument& document) {
        QDomElement root = config_root(document);
        QDomElement sectionElement = find_or_append_element(document, root, section);
        for (const SettingValue& setting : values)
            find_or_append_element(document, sectionElement, setting.element).setAttribute(setting.attribute, setting.value);
    });
}

QDomElement read_window_section(const QString& path, const QString& section, QDomDocument& document)
{
    // The document is reset first so that no earlier parse survives a failed read.
    document = QDomDocument();
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    document = parse_config_text(file.readAll());
    return first_element_below(document.documentElement(), section);
}

int text_to_int(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    const char* p = bytes.constData();
    // These six characters are the blanks that C's isspace accepts.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Capping the magnitude at INT_MAX + 1 keeps the long long from overflowing on long inputs
        // and still lets "-2147483648" give INT_MIN exactly, while "99999999999" gives INT_MAX.
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}
