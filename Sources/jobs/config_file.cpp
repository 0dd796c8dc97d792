#include "config_file.h"

#include <QFile>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstdlib>

#include "run_settings.h"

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
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Text))
        return false;
    QDomDocument document = parse_config_text(file.readAll());
    change(document);
    const QByteArray text = config_document_text(document);
    file.seek(0);
    file.resize(0);
    const bool written = file.write(text) == text.size();
    file.close();
    return written;
}

namespace {

void set_value(QDomDocument& document, QDomElement& section, const char* name, const QString& value)
{
    find_or_append_element(document, section, name).setAttribute("value", value);
}

void set_value(QDomDocument& document, QDomElement& section, const char* name, int value)
{
    set_value(document, section, name, QString::number(value));
}

void set_pair(QDomDocument& document, QDomElement& section, const char* name, const IntPair& pair)
{
    QDomElement element = find_or_append_element(document, section, name);
    element.setAttribute("low", QString::number(pair.low));
    element.setAttribute("high", QString::number(pair.high));
}

} // namespace

void write_settings_section(QDomDocument& document)
{
    const RunSettingsBlock& s = RunSettings;
    QDomElement root = config_root(document);
    QDomElement section = find_or_append_element(document, root, s.impressionsOnly ? "ImpressionGen" : "FingerprintGen");
    const QString outDir = QString::fromLocal8Bit(s.OutDir.c_str());
    if (!s.impressionsOnly) {
        set_value(document, section, "NumFingerprints", s.NumFingerprints);
        set_value(document, section, "ClassDistr", s.ClassDistr);
        set_value(document, section, "StartFinger", s.StartFinger);
        set_value(document, section, "FingerPerDir", s.FingerPerDir);
        // An extension outside the image type list (accepted because the image
        // library writes it) is stored as -1, so a reader keeps its own type.
        set_value(document, section, "ImageType", image_type_index(s.ImageType));
        set_value(document, section, "SaveMetaInfo", s.SaveMetaInfo ? 1 : 0);
        QDomElement seed = find_or_append_element(document, section, "customSeed");
        seed.setAttribute("value", QString::number(s.customSeed ? 1 : 0));
        seed.setAttribute("seedValue", QString::number(s.seedValue));
    }
    set_value(document, section, "ImprPerFinger", s.ImprPerFinger);
    set_value(document, section, "OutDir", outDir);
    set_value(document, section, "NumThreads", s.NumThreads);
    set_pair(document, section, "NoiseLevel", s.NoiseLevel);
    set_pair(document, section, "NumScratches", s.NumScratches);
    set_value(document, section, "Rotation", s.Rotation);
    set_value(document, section, "Translation", s.Translation);
}

bool write_config_file(const QString& path)
{
    return merge_config_file(path, write_settings_section);
}

namespace {

// The attribute's text, or the given text when the attribute is missing.
QByteArray attribute_text(const QDomElement& element, const char* name, const char* missing)
{
    if (!element.hasAttribute(name))
        return QByteArray(missing);
    return element.attribute(name).toLocal8Bit();
}

// The C library's atoi of the attribute text.
int attribute_integer(const QDomElement& element, const char* name, const char* missing)
{
    return std::atoi(attribute_text(element, name, missing).constData());
}

} // namespace

bool read_config_file(const std::string& path)
{
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QDomDocument document = parse_config_text(file.readAll());
    const QDomElement section = first_element_below(document.documentElement(), "FingerprintGen");
    if (section.isNull())
        return false;

    RunSettingsBlock& s = RunSettings;
    auto element = [&section](const char* name) { return first_element_below(section, name); };
    QDomElement e;
    if (!(e = element("NumFingerprints")).isNull())
        s.NumFingerprints = attribute_integer(e, "value", "1");
    if (!(e = element("ImprPerFinger")).isNull())
        s.ImprPerFinger = attribute_integer(e, "value", "1");
    if (!(e = element("ClassDistr")).isNull())
        s.ClassDistr = attribute_integer(e, "value", "0");
    if (!(e = element("OutDir")).isNull())
        s.OutDir = attribute_text(e, "value", "./Fingerprints").toStdString();
    if (!(e = element("StartFinger")).isNull())
        s.StartFinger = attribute_integer(e, "value", "1");
    if (!(e = element("FingerPerDir")).isNull())
        s.FingerPerDir = attribute_integer(e, "value", "1");
    if (!(e = element("ImageType")).isNull()) {
        const int index = attribute_integer(e, "value", "0");
        if (index >= 0 && index < 6)
            s.ImageType = imageTypeList[index];
    }
    if (!(e = element("NumThreads")).isNull())
        s.NumThreads = attribute_integer(e, "value", "1");
    if (!(e = element("SaveMetaInfo")).isNull())
        s.SaveMetaInfo = attribute_integer(e, "value", "1") != 0;
    if (!(e = element("customSeed")).isNull()) {
        s.customSeed = attribute_integer(e, "value", "1") != 0;
        s.seedValue = uint32_t(attribute_integer(e, "seedValue", "1"));
    }
    if (!(e = element("NoiseLevel")).isNull()) {
        s.NoiseLevel.low = attribute_integer(e, "low", "1");
        s.NoiseLevel.high = attribute_integer(e, "high", "1");
    }
    if (!(e = element("NumScratches")).isNull()) {
        s.NumScratches.low = attribute_integer(e, "low", "1");
        s.NumScratches.high = attribute_integer(e, "high", "1");
    }
    if (!(e = element("Rotation")).isNull())
        s.Rotation = attribute_integer(e, "value", "1");
    if (!(e = element("Translation")).isNull())
        s.Translation = attribute_integer(e, "value", "1");
    return true;
}
