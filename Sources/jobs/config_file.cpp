#include "config_file.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_output.h"
#include "run_settings.h"
#include "settings_schema.h"
#include "settings_validation.h"

bool read_settings_bytes(const std::string& path, QByteArray& bytes, std::string& reason)
{
    bytes.clear();
    // Opened without blocking, so that a FIFO without a writer cannot hold the
    // reader; only a regular file is then read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info = {};
    bool usable = ::fstat(fd, &info) == 0;
    if (!usable)
        reason = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        usable = false, reason = S_ISDIR(info.st_mode) ? "a directory, not a file" : "not a regular file";
    else if (info.st_size > maxSettingsFileSize)
        usable = false, reason = "larger than " + std::to_string(maxSettingsFileSize) + " bytes";
    // The file may grow while it is read: never more than the limit plus one byte.
    char buffer[65536];
    while (usable) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            usable = false, reason = std::strerror(errno);
        } else if (n == 0) {
            break;
        } else {
            bytes.append(buffer, n);
            if (bytes.size() > maxSettingsFileSize)
                usable = false, reason = "larger than " + std::to_string(maxSettingsFileSize) + " bytes";
        }
    }
    ::close(fd);
    if (!usable)
        bytes.clear();
    return usable;
}

namespace {

// Walks the text once with a streaming reader (no recursion, time linear in its
// size) and tells why it is no settings document, or returns an empty text.
std::string settings_text_problem(const QByteArray& text)
{
    if (text.trimmed().isEmpty())
        return "empty";
    QXmlStreamReader reader(text);
    // As the document parser reads it: element names are taken as they stand.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    int elements = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxSettingsDepth)
                return "elements nested deeper than " + std::to_string(maxSettingsDepth) + " levels";
            if (++elements > maxSettingsElements)
                return "more than " + std::to_string(maxSettingsElements) + " elements";
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError())
        return "not well-formed XML (line " + std::to_string(reader.lineNumber()) + ")";
    return {};
}

} // namespace

QDomDocument parse_config_text(const QByteArray& text, std::string* reason)
{
    std::string problem = settings_text_problem(text);
    QDomDocument document;
    if (problem.empty() && !document.setContent(text))
        problem = "not well-formed XML";
    if (reason)
        *reason = problem;
    return problem.empty() ? document : QDomDocument();
}

QDomElement config_root(QDomDocument& document)
{
    QDomElement root = document.documentElement();
    if (root.isNull()) {
        root = document.createElement("Velkor");
        document.appendChild(root);
    }
    return root;
}

QDomElement first_element_below(const QDomElement& parent, const QString& name)
{
    // The descendants in document order (as elementsByTagName lists them), walked
    // without building that list: reading a section looks up every setting, and
    // the list would hold every element below the parent each time.
    QDomNode node = parent.firstChild();
    while (!node.isNull()) {
        if (node.isElement() && node.nodeName() == name)
            return node.toElement();
        if (node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        while (!node.isNull() && node != parent && node.nextSibling().isNull())
            node = node.parentNode();
        if (node.isNull() || node == parent)
            break;
        node = node.nextSibling();
    }
    return QDomElement();
}

QDomElement find_or_append_element(QDomDocument& document, QDomElement& parent, const QString& name)
{
    QDomElement element = first_element_below(parent, name);
    if (element.isNull()) {
        element = document.createElement(name);
        parent.appendChild(element);
    }
    return element;
}

namespace {

int attribute_rank(const QString& name)
{
    static const char* const preferred[] = {"value", "seedValue", "low", "high", "width", "height"};
    for (int i = 0; i < 6; ++i)
        if (name == QLatin1String(preferred[i]))
            return i;
    return 6;
}

void write_node(QXmlStreamWriter& writer, const QDomNode& node)
{
    if (node.isElement()) {
        const QDomElement element = node.toElement();
        writer.writeStartElement(element.tagName());
        const QDomNamedNodeMap map = element.attributes();
        std::vector<QDomAttr> attributes;
        for (int i = 0; i < map.count(); ++i)
            attributes.push_back(map.item(i).toAttr());
        std::sort(attributes.begin(), attributes.end(), [](const QDomAttr& a, const QDomAttr& b) {
            const int ra = attribute_rank(a.name()), rb = attribute_rank(b.name());
            return ra != rb ? ra < rb : a.name() < b.name();
        });
        for (const QDomAttr& attribute : attributes)
            writer.writeAttribute(attribute.name(), attribute.value());
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            write_node(writer, child);
        writer.writeEndElement();
    } else if (node.isCDATASection()) {
        writer.writeCDATA(node.toCDATASection().data());
    } else if (node.isText()) {
        writer.writeCharacters(node.toText().data());
    } else if (node.isComment()) {
        writer.writeComment(node.toComment().data());
    } else if (node.isProcessingInstruction()) {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        // The XML declaration of a file we read is not written back.
        if (pi.target() != QLatin1String("xml"))
            writer.writeProcessingInstruction(pi.target(), pi.data());
    }
}

} // namespace

QByteArray config_document_text(const QDomDocument& document)
{
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    for (QDomNode child = document.firstChild(); !child.isNull(); child = child.nextSibling())
        write_node(writer, child);
    // The writer starts every element on a new line, the first one included.
    while (text.startsWith('\n'))
        text.remove(0, 1);
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    return text;
}

bool merge_config_file(const std::string& path, const std::function<void(QDomDocument&)>& change)
{
    // The old text is read, changed and written back whole: a file that cannot be
    // written keeps its old content. A file too large to be a settings file is
    // replaced like one that is not XML; anything but a regular file is left alone.
    // A file that cannot be used says why, as a failed write does (take_write_failures).
    QByteArray old;
    struct stat info = {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            note_write_failure(path, S_ISDIR(info.st_mode) ? "a directory, not a file" : "not a regular file");
            return false;
        }
        std::string reason;
        if (info.st_size <= maxSettingsFileSize && !read_settings_bytes(path, old, reason)) {
            note_write_failure(path, reason);
            return false;
        }
    } else if (errno != ENOENT) {
        note_write_failure(path, std::strerror(errno));
        return false;
    }
    QDomDocument document = parse_config_text(old);
    change(document);
    const QByteArray text = config_document_text(document);
    return write_file_atomically(path, text.constData(), size_t(text.size()), nullptr);
}

QString config_text(const std::string& bytes) { return QString::fromLocal8Bit(bytes.c_str()); }

std::string setting_bytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

namespace {

// An element a writer leaves out (see SettingAttribute::omittedAtDefault).
bool omitted_element(const QDomElement& sectionElement, SettingSection section, const std::string& name,
                     RunSettingsBlock& settings)
{
    for (const SettingAttribute& row : settings_schema()) {
        if (name != row.element || !row.in(section))
            continue;
        const char* missing = section == SettingSection::Fingerprint ? row.missingInFingerprint : row.missingInImpression;
        if (!row.omittedAtDefault || setting_text(settings, row) != missing)
            return false;
    }
    return first_element_below(sectionElement, QString::fromStdString(name)).isNull();
}

} // namespace

void write_settings_section(QDomDocument& document, SettingSection section, SettingsWriter writer,
                            RunSettingsBlock& settings)
{
    QDomElement root = config_root(document);
    QDomElement sectionElement = find_or_append_element(document, root, section_name(section));
    for (const std::string& name : element_order(section, writer)) {
        if (omitted_element(sectionElement, section, name, settings))
            continue;
        QDomElement element = find_or_append_element(document, sectionElement, QString::fromStdString(name));
        // A setting given twice (a hand-edited file) keeps the element written: a
        // job's reader refuses a file that gives one twice.
        const QDomNodeList same = sectionElement.elementsByTagName(QString::fromStdString(name));
        std::vector<QDomNode> others;
        for (int i = 0; i < same.count(); ++i)
            if (same.at(i) != element)
                others.push_back(same.at(i));
        for (QDomNode& other : others)
            other.parentNode().removeChild(other);
        for (const SettingAttribute& row : settings_schema()) {
            if (name != row.element || !row.in(section))
                continue;
            // An attribute added to an element of its own later (SaveMinutiae iso2011)
            // is left out as its element would be, unless the file has it already.
            const char* missing =
                section == SettingSection::Fingerprint ? row.missingInFingerprint : row.missingInImpression;
            const std::string text = setting_text(settings, row);
            if (row.omittedAtDefault && missing && text == missing && !element.hasAttribute(row.attribute))
                continue;
            element.setAttribute(row.attribute, config_text(text));
        }
    }
}

bool write_config_file(const std::string& path)
{
    const SettingSection section = RunSettings.impressionsOnly ? SettingSection::Impression : SettingSection::Fingerprint;
    return write_settings_file(path, section, SettingsWriter::CommandLineJob, RunSettings);
}

QByteArray merged_settings_text(const QByteArray& old, SettingSection section, SettingsWriter writer,
                                RunSettingsBlock& settings)
{
    QDomDocument document = parse_config_text(old);
    write_settings_section(document, section, writer, settings);
    return config_document_text(document);
}

bool write_settings_file(const std::string& path, SettingSection section, SettingsWriter writer,
                         RunSettingsBlock& settings)
{
    return merge_config_file(path, [&](QDomDocument& document) {
        write_settings_section(document, section, writer, settings);
    });
}

SettingsFileResult read_settings_text(const QByteArray& text, SettingSection section, RunSettingsBlock& settings,
                                      SettingsReading reading)
{
    SettingsFileResult result;
    const QDomDocument document = parse_config_text(text, &result.problem);
    if (!result.problem.empty())
        return result;
    return read_settings_document(document, section, settings, reading);
}

SettingsFileResult read_settings_document(const QDomDocument& document, SettingSection section,
                                          RunSettingsBlock& settings, SettingsReading reading)
{
    SettingsFileResult result;
    const QDomElement sectionElement = first_element_below(document.documentElement(), section_name(section));
    if (sectionElement.isNull()) {
        result.sectionMissing = true;
        result.problem = std::string("holds no ") + section_name(section) + " section";
        return result;
    }
    for (const SettingAttribute& row : settings_schema()) {
        if (!row.in(section))
            continue;
        const QDomElement element = first_element_below(sectionElement, row.element);
        if (element.isNull())
            continue;

        const char* missing = section == SettingSection::Fingerprint ? row.missingInFingerprint : row.missingInImpression;
        const std::string value = setting_bytes(element.attribute(row.attribute, missing));
        if (reading == SettingsReading::Lenient) {
            apply_setting_text(settings, row, value);
        } else if (!apply_checked_setting_text(settings, row, value)) {
            if (row.kind == SettingKind::SeedModeName)
                result.problem = setting_name(row, SettingNames::Elements) + " takes worker or index";
            else if (row.kind == SettingKind::PackName)
                result.problem = setting_name(row, SettingNames::Elements) + " takes none or tar";
            else if (row.kind == SettingKind::Word)
                result.problem = word_problem(row, SettingNames::Elements);
            else
                result.problem = range_problem(row, SettingNames::Elements);
            return result;
        }
        // A job's reader takes no file that gives a setting twice: which one was
        // meant cannot be told (a window's reader takes the first, as always).
        if (reading == SettingsReading::Checked) {
            const int given = sectionElement.elementsByTagName(row.element).count();
            if (given > 1) {
                result.problem = std::string(row.element) + " is given " + std::to_string(given) + " times";
                return result;
            }
        }
    }
    result.read = true;
    return result;
}

SettingsFileResult read_settings_file(const std::string& path, SettingSection section, RunSettingsBlock& settings,
                                      SettingsReading reading)
{
    SettingsFileResult result;
    QByteArray text;
    if (path.empty()) {
        result.problem = "no file name";
        return result;
    }
    if (!read_settings_bytes(path, text, result.problem))
        return result;
    return read_settings_text(text, section, settings, reading);
}

SettingsFileResult read_config_file(const std::string& path)
{
    return read_settings_file(path, SettingSection::Fingerprint, RunSettings, SettingsReading::Checked);
}
