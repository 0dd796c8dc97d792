#include "config_file.h"

#include <QFile>
#include <QXmlStreamWriter>
#include <algorithm>

#include "file_output.h"
#include "run_settings.h"
#include "settings_schema.h"

QDomDocument parse_config_text(const QByteArray& text)
{
    QDomDocument document;
    if (!document.setContent(text))
        return QDomDocument();
    return document;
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
    // elementsByTagName lists the descendants in document order.
    return parent.elementsByTagName(name).item(0).toElement();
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
    static const char* const preferred[] = {"value", "seedValue", "low", "high"};
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(preferred[i]))
            return i;
    return 4;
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

bool merge_config_file(const QString& path, const std::function<void(QDomDocument&)>& change)
{
    // The old text is read, changed and written back whole: a file that cannot be
    // written keeps its old content.
    QByteArray old;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        old = file.readAll();
        file.close();
    }
    QDomDocument document = parse_config_text(old);
    change(document);
    const QByteArray text = config_document_text(document);
    return write_file_atomically(path.toLocal8Bit().toStdString(), text.constData(), size_t(text.size()), nullptr);
}

void write_settings_section(QDomDocument& document, SettingSection section, SettingsWriter writer,
                            RunSettingsBlock& settings)
{
    QDomElement root = config_root(document);
    QDomElement sectionElement = find_or_append_element(document, root, section_name(section));
    for (const QString& name : element_order(section, writer)) {
        QDomElement element = find_or_append_element(document, sectionElement, name);
        for (const SettingAttribute& row : settings_schema())
            if (name == QLatin1String(row.element) && row.in(section))
                element.setAttribute(row.attribute, setting_text(settings, row));
    }
}

bool write_config_file(const QString& path)
{
    const SettingSection section = RunSettings.impressionsOnly ? SettingSection::Impression : SettingSection::Fingerprint;
    return write_settings_file(path, section, SettingsWriter::CommandLineJob, RunSettings);
}

bool write_settings_file(const QString& path, SettingSection section, SettingsWriter writer,
                         RunSettingsBlock& settings)
{
    return merge_config_file(path, [&](QDomDocument& document) {
        write_settings_section(document, section, writer, settings);
    });
}

bool read_settings_file(const QString& path, SettingSection section, RunSettingsBlock& settings)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QDomDocument document = parse_config_text(file.readAll());
    const QDomElement sectionElement = first_element_below(document.documentElement(), section_name(section));
    if (sectionElement.isNull())
        return false;
    for (const SettingAttribute& row : settings_schema()) {
        if (!row.in(section))
            continue;
        const QDomElement element = first_element_below(sectionElement, row.element);
        if (element.isNull())
            continue;
        const char* missing = section == SettingSection::Fingerprint ? row.missingInFingerprint : row.missingInImpression;
        apply_setting_text(settings, row, element.attribute(row.attribute, missing));
    }
    return true;
}

bool read_config_file(const std::string& path)
{
    return read_settings_file(QString::fromLocal8Bit(path.c_str()), SettingSection::Fingerprint, RunSettings);
}
