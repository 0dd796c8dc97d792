#include "window_settings.h"

#include <QFile>
#include <QTextStream>
#include <climits>

QDomElement first_setting(const QDomElement& section, const QString& name)
{
    return section.elementsByTagName(name).item(0).toElement();
}

bool write_window_settings(const QString& path, const QString& section, const QList<SettingValue>& values)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Text))
        return false;

    // A new, empty or unparsable file leaves an empty document.
    QDomDocument document;
    if (!document.setContent(&file))
        document = QDomDocument();

    QDomElement root = document.documentElement();
    if (root.isNull()) {
        root = document.createElement("Velkor");
        document.appendChild(root);
    }
    QDomElement sectionElement = root.elementsByTagName(section).item(0).toElement();
    if (sectionElement.isNull()) {
        sectionElement = document.createElement(section);
        root.appendChild(sectionElement);
    }
    for (const SettingValue& setting : values) {
        QDomElement element = first_setting(sectionElement, setting.element);
        if (element.isNull()) {
            element = document.createElement(setting.element);
            sectionElement.appendChild(element);
        }
        element.setAttribute(setting.attribute, setting.value);
    }

    file.seek(0);
    file.resize(0);
    QTextStream out(&file);
    document.save(out, 1);
    out.flush();
    file.close();
    return file.error() == QFileDevice::NoError;
}

QDomElement read_window_section(const QString& path, const QString& section, QDomDocument& document)
{
    document = QDomDocument();
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    if (!document.setContent(&file))
        return {};
    return document.documentElement().elementsByTagName(section).item(0).toElement();
}

int text_to_int(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    const char* p = bytes.constData();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}
