// The generation windows' settings files: exact text of a new file, round trips,
// both sections in one file, merging, the other window's file, read defaults for
// missing attributes, atoi-like numbers, files that cannot be read or written.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QDomDocument>
#include <QDomElement>
#include <QTest>
#include <QTimer>
#include <climits>

#include "fingerprint_window.h"
#include "impression_window.h"
#include "run_settings.h"
#include "span_slider.h"
#include "window_run.h"

namespace {

// Returns an empty string when the file cannot be opened, for example when a write failed, so a
// comparison against expected text then fails instead of crashing; Text mode keeps line endings as
// the "\n" the expected strings use.
QString read_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The document's attribute order carries no meaning (and Qt's varies from run to
// run): sort the attributes of each line before comparing texts.
QString sorted_attributes(const QString& text)
{
    // Matches only a whole line that is an opening or self-closing tag whose attributes are all
    // double-quoted: group 1 is the indent and tag name, group 2 the attributes (each with its
    // leading space), group 3 ">" or "/>". Closing tags, comments and text lines do not match and
    // are left as they are.
    static const QRegularExpression tag(R"(^(\s*<[\w]+)((?: [\w]+="[^"]*")*)(/?>)$)");
    static const QRegularExpression attribute(R"( [\w]+="[^"]*")");
    QStringList lines = text.split('\n');
    for (QString& line : lines) {
        const QRegularExpressionMatch m = tag.match(line);
        if (!m.hasMatch())
            continue;
        QStringList attributes;
        // Each attribute keeps its leading space, so the sorted pieces are joined with no
        // separator. For example, ` value="0" seedValue="1"` becomes ` seedValue="1" value="0"`,
        // because 's' sorts before 'v'.
        for (auto it = attribute.globalMatch(m.captured(2)); it.hasNext();)
            attributes << it.next().captured(0);
        attributes.sort();
        line = m.captured(1) + attributes.join("") + m.captured(3);
    }
    return lines.join('\n');
}

// Truncates, so a file left by an earlier step of the same test is replaced whole. On a failed
// open, QVERIFY records the failure and returns from this helper only, not from the test that
// called it.
void write_text(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    file.write(text.toUtf8());
}

// The values of a window's sensor group.
QStringList sensor_values(QWidget& w)
{
    // Seven values in a fixed order: sensor index, pressure low and high, moisture low and high,
    // then frame width and height. Both value lists end with these, so every window comparison
    // also covers the sensor group.
    return {QString::number(w.findChild<QComboBox*>("sensor")->currentIndex()),
            QString::number(w.findChild<SpanSlider*>("pressure")->lowerPosition()),
            QString::number(w.findChild<SpanSlider*>("pressure")->upperPosition()),
            QString::number(w.findChild<SpanSlider*>("moisture")->lowerPosition()),
            QString::number(w.findChild<SpanSlider*>("moisture")->upperPosition()),
            QString::number(w.findChild<QSpinBox*>("frameWidth")->value()),
            QString::number(w.findChild<QSpinBox*>("frameHeight")->value())};
}

// The sensor index is a parameter so the two windows' samples differ: the fingerprint sample uses
// 2 and the impression sample uses 1. The missingAttributes test expects exactly these numbers
// where the file leaves the sensor group out.
void set_sensor_sample(QWidget& w, int sensor)
{
    w.findChild<QComboBox*>("sensor")->setCurrentIndex(sensor);
    w.findChild<SpanSlider*>("pressure")->setSpan(20, 60);
    w.findChild<SpanSlider*>("moisture")->setSpan(30, 90);
    w.findChild<QSpinBox*>("frameWidth")->setValue(192);
    w.findChild<QSpinBox*>("frameHeight")->setValue(240);
}

// Every widget value a fingerprint window writes, in the file's order.
QStringList fingerprint_values(Fingerprint_Window& w)
{
    // 26 widget values followed by the 7 sensor values, 33 in all. Booleans go through
    // QString::number as 0 or 1, so a checkbox compares as "0" or "1", just as the expected lists
    // in the tests spell it.
    return QStringList{QString::number(w.findChild<QSpinBox*>("NumOfFinger")->value()),
            QString::number(w.findChild<QSpinBox*>("ImprPerFinger")->value()),
            QString::number(w.findChild<QComboBox*>("ClassDistri")->currentIndex()),
            w.findChild<QLineEdit*>("OutputDir")->text(),
            QString::number(w.findChild<QSpinBox*>("StartFinger")->value()),
            QString::number(w.findChild<QSpinBox*>("FingersPerFolder")->value()),
            QString::number(w.findChild<QComboBox*>("ImageType")->currentIndex()),
            QString::number(w.findChild<QSpinBox*>("threads")->value()),
            QString::number(w.findChild<QCheckBox*>("metaSave")->isChecked()),
            QString::number(w.findChild<QCheckBox*>("customCheck")->isChecked()),
            QString::number(w.findChild<QSpinBox*>("seedVal")->value()),
            QString::number(w.findChild<SpanSlider*>("noise_level")->lowerPosition()),
            QString::number(w.findChild<SpanSlider*>("noise_level")->upperPosition()),
            QString::number(w.findChild<SpanSlider*>("num_scratches")->lowerPosition()),
            QString::number(w.findChild<SpanSlider*>("num_scratches")->upperPosition()),
            QString::number(w.findChild<QSlider*>("rot_slider")->value()),
            QString::number(w.findChild<QSlider*>("trans_slider")->value()),
            QString::number(w.findChild<QCheckBox*>("seedMode")->isChecked()),
            QString::number(w.findChild<QCheckBox*>("saveMinutiae")->isChecked()),
            QString::number(w.findChild<QCheckBox*>("saveMinutiaeIso")->isChecked()),
            QString::number(w.findChild<QCheckBox*>("saveMasks")->isChecked()),
            QString::number(w.findChild<QCheckBox*>("saveManifest")->isChecked()),
            QString::number(w.findChild<QCheckBox*>("saveFields")->isChecked()),
            QString::number(w.findChild<QCheckBox*>("saveClean")->isChecked()),
            QString::number(w.findChild<QCheckBox*>("saveSkeleton")->isChecked()),
            QString::number(w.findChild<QComboBox*>("ridges")->currentIndex())} +
           sensor_values(w);
}

// 10 widget values followed by the 7 sensor values, 17 in all, in the order of the ImpressionGen
// elements.
QStringList impression_values(Impression_Window& w)
{
    return QStringList{w.findChild<QLineEdit*>("InputDir")->text(),
            w.findChild<QLineEdit*>("OutputDir_2")->text(),
            QString::number(w.findChild<QSpinBox*>("threads_2")->value()),
            QString::number(w.findChild<QSpinBox*>("ImprPerFinger_2")->value()),
            QString::number(w.findChild<SpanSlider*>("noise_level")->lowerPosition()),
            QString::number(w.findChild<SpanSlider*>("noise_level")->upperPosition()),
            QString::number(w.findChild<SpanSlider*>("num_scratches")->lowerPosition()),
            QString::number(w.findChild<SpanSlider*>("num_scratches")->upperPosition()),
            QString::number(w.findChild<QSlider*>("rot_slider")->value()),
            QString::number(w.findChild<QSlider*>("trans_slider")->value())} +
           sensor_values(w);
}

// Sets every widget that fingerprint_values reports. The output directory holds a space, and the
// custom seed is checked, so the seed box is enabled after a read.
void set_fingerprint_sample(Fingerprint_Window& w)
{
    w.findChild<QSpinBox*>("NumOfFinger")->setValue(12);
    w.findChild<QSpinBox*>("ImprPerFinger")->setValue(3);
    w.findChild<QComboBox*>("ClassDistri")->setCurrentIndex(4);
    w.findChild<QLineEdit*>("OutputDir")->setText("./out dir");
    w.findChild<QSpinBox*>("StartFinger")->setValue(995);
    w.findChild<QSpinBox*>("FingersPerFolder")->setValue(250);
    w.findChild<QComboBox*>("ImageType")->setCurrentIndex(3);
    w.findChild<QSpinBox*>("threads")->setValue(2);
    w.findChild<QCheckBox*>("metaSave")->setChecked(false);
    w.findChild<QCheckBox*>("customCheck")->setChecked(true);
    w.findChild<QSpinBox*>("seedVal")->setValue(424242);
    w.findChild<SpanSlider*>("noise_level")->setSpan(2, 7);
    w.findChild<SpanSlider*>("num_scratches")->setSpan(1, 4);
    w.findChild<QSlider*>("rot_slider")->setValue(22);
    w.findChild<QSlider*>("trans_slider")->setValue(33);
    w.findChild<QCheckBox*>("seedMode")->setChecked(true);
    w.findChild<QCheckBox*>("saveMinutiae")->setChecked(true);
    w.findChild<QCheckBox*>("saveMinutiaeIso")->setChecked(true);
    w.findChild<QCheckBox*>("saveMasks")->setChecked(true);
    w.findChild<QCheckBox*>("saveManifest")->setChecked(true);
    w.findChild<QCheckBox*>("saveFields")->setChecked(true);
    w.findChild<QCheckBox*>("saveClean")->setChecked(true);
    w.findChild<QCheckBox*>("saveSkeleton")->setChecked(true);
    w.findChild<QComboBox*>("ridges")->setCurrentIndex(1);
    set_sensor_sample(w, 2);
}

// Sets every widget that impression_values reports. The output path holds a space, and the scratch
// span 0..9 differs from the new-file default of 0..0.
void set_impression_sample(Impression_Window& w)
{
    w.findChild<QLineEdit*>("InputDir")->setText("./in");
    w.findChild<QLineEdit*>("OutputDir_2")->setText("./impr out");
    w.findChild<QSpinBox*>("threads_2")->setValue(3);
    w.findChild<QSpinBox*>("ImprPerFinger_2")->setValue(5);
    w.findChild<SpanSlider*>("noise_level")->setSpan(4, 6);
    w.findChild<SpanSlider*>("num_scratches")->setSpan(0, 9);
    w.findChild<QSlider*>("rot_slider")->setValue(7);
    w.findChild<QSlider*>("trans_slider")->setValue(80);
    set_sensor_sample(w, 1);
}

// Lists child elements only, in document order; text and comment nodes are skipped. This lets the
// test check the order in which sections and elements were written.
QStringList child_names(const QDomElement& parent)
{
    QStringList names;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    return names;
}

} // namespace

// Each test function, and each data row, runs in a fresh temporary directory that is made the
// working directory. Relative names such as "Velkor.conf" therefore land there and are never seen
// by another test.
class WindowSettingsTest : public QObject {
    Q_OBJECT
    QString previousDir;
    // Replaced in each init(), which destroys the previous QTemporaryDir and, with it, that
    // directory. cleanup() has already moved the working directory back out of it by then.
    std::unique_ptr<QTemporaryDir> workDir;

private slots:
    void initTestCase()
    {
        RunSettings.guiMode = true;
        // Saved once so that cleanup() can leave each temporary directory after every test.
        previousDir = QDir::currentPath();
    }
    void init()
    {
        workDir = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(workDir->path());
    }
    void cleanup() { QDir::setCurrent(previousDir); }

    void newFileText()
    {
        // Attributes are sorted on both sides before comparing. With default values, the file has
        // no SaveFields, SaveClean, Sensor, Pressure, Moisture, Frame, Ridges or SaveSkeleton
        // elements, although bothSectionsInOneFile shows the sample writing all of them.
        Fingerprint_Window window; // the command line's defaults
        QVERIFY(window.write_settings("Velkor.conf"));
        QCOMPARE(sorted_attributes(read_text("Velkor.conf")),
                 sorted_attributes("<Velkor>\n"
                         " <FingerprintGen>\n"
                         "  <NumFingerprints value=\"1\"/>\n"
                         "  <ImprPerFinger value=\"0\"/>\n"
                         "  <ClassDistr value=\"0\"/>\n"
                         "  <OutDir value=\"./FingerPrints\"/>\n"
                         "  <StartFinger value=\"1\"/>\n"
                         "  <FingerPerDir value=\"1000\"/>\n"
                         "  <ImageType value=\"0\"/>\n"
                         "  <NumThreads value=\"1\"/>\n"
                         "  <SaveMetaInfo value=\"0\"/>\n"
                         "  <customSeed value=\"0\" seedValue=\"1\"/>\n"
                         "  <NoiseLevel low=\"0\" high=\"0\"/>\n"
                         "  <NumScratches low=\"0\" high=\"0\"/>\n"
                         "  <Rotation value=\"0\"/>\n"
                         "  <Translation value=\"0\"/>\n"
                         "  <SeedMode value=\"worker\"/>\n"
                         "  <SaveMinutiae value=\"0\" iso=\"0\"/>\n"
                         "  <SaveMasks value=\"0\"/>\n"
                         "  <SaveManifest value=\"0\"/>\n"
                         "  <Pack value=\"none\"/>\n"
                         " </FingerprintGen>\n"
                         "</Velkor>\n"));
        // The impression section starts with ImprPerFinger 1, where the fingerprint section starts
        // with 0.
        Impression_Window impression;
        QVERIFY(impression.write_settings("impr.conf"));
        QCOMPARE(sorted_attributes(read_text("impr.conf")),
                 sorted_attributes("<Velkor>\n"
                         " <ImpressionGen>\n"
                         "  <InputDir value=\"./FingerPrints/Fingerprints\"/>\n"
                         "  <OutDir value=\"./FingerPrints\"/>\n"
                         "  <NumThreads value=\"1\"/>\n"
                         "  <ImprPerFinger value=\"1\"/>\n"
                         "  <NoiseLevel low=\"0\" high=\"0\"/>\n"
                         "  <NumScratches low=\"0\" high=\"0\"/>\n"
                         "  <Rotation value=\"0\"/>\n"
                         "  <Translation value=\"0\"/>\n"
                         " </ImpressionGen>\n"
                         "</Velkor>\n"));
    }

    void roundTrip()
    {
        Fingerprint_Window saved;
        set_fingerprint_sample(saved);
        saved.Finger_save_config(); // "Velkor.conf" in the working directory
        Fingerprint_Window loaded;
        // Checks that the two windows differ before the read, so the equality after it shows that
        // the file was actually read.
        QVERIFY(fingerprint_values(loaded) != fingerprint_values(saved));
        loaded.read_settings("Velkor.conf");
        QCOMPARE(fingerprint_values(loaded), fingerprint_values(saved));
        // Reading also updates which widgets are enabled, not just their values.
        QVERIFY(loaded.findChild<QSpinBox*>("seedVal")->isEnabled()); // checked custom seed enables it
        QVERIFY(loaded.findChild<QCheckBox*>("saveMinutiaeIso")->isEnabled()); // as checked minutiae do the ISO box

        Impression_Window savedImpression;
        set_impression_sample(savedImpression);
        // Writes the same Velkor.conf that the fingerprint window just wrote; the impression
        // window then reads its section back from that shared file.
        savedImpression.Impression_save_config();
        Impression_Window loadedImpression;
        loadedImpression.read_settings("Velkor.conf");
        QCOMPARE(impression_values(loadedImpression), impression_values(savedImpression));
    }

    void bothSectionsInOneFile()
    {
        Fingerprint_Window fingerprint;
        Impression_Window impression;
        set_fingerprint_sample(fingerprint);
        set_impression_sample(impression);
        // The second write adds the ImpressionGen section to the existing file; the third write
        // updates FingerprintGen where it stands.
        QVERIFY(fingerprint.write_settings("Velkor.conf"));
        QVERIFY(impression.write_settings("Velkor.conf"));
        fingerprint.findChild<QSpinBox*>("NumOfFinger")->setValue(99);
        QVERIFY(fingerprint.write_settings("Velkor.conf")); // updated in place

        QDomDocument document;
        QFile file("Velkor.conf");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(document.setContent(&file));
        const QDomElement root = document.documentElement();
        QCOMPARE(root.tagName(), QString("Velkor"));
        // FingerprintGen stays first even though it was written last, so a rewrite replaces the
        // section instead of appending a new one.
        QCOMPARE(child_names(root), (QStringList{"FingerprintGen", "ImpressionGen"}));
        QCOMPARE(child_names(root.firstChildElement("FingerprintGen")),
                 (QStringList{"NumFingerprints", "ImprPerFinger", "ClassDistr", "OutDir", "StartFinger", "FingerPerDir",
                              "ImageType", "NumThreads", "SaveMetaInfo", "customSeed", "NoiseLevel", "NumScratches",
                              "Rotation", "Translation", "SeedMode", "SaveMinutiae", "SaveMasks", "SaveManifest",
                              "Pack", "SaveFields", "SaveClean",
                              "Sensor", "Pressure", "Moisture", "Frame", "Ridges", "SaveSkeleton"}));
        QCOMPARE(child_names(root.firstChildElement("ImpressionGen")),
                 (QStringList{"InputDir", "OutDir", "NumThreads", "ImprPerFinger", "NoiseLevel", "NumScratches",
                              "Rotation", "Translation", "Sensor", "Pressure", "Moisture", "Frame"}));
        // 99 rather than the sample's 12 shows that the third write replaced the element's value.
        QCOMPARE(root.firstChildElement("FingerprintGen").firstChildElement("NumFingerprints").attribute("value"),
                 QString("99"));

        // Each window reads back only its own section.
        Fingerprint_Window fingerprintAgain;
        fingerprintAgain.read_settings("Velkor.conf");
        QCOMPARE(fingerprint_values(fingerprintAgain), fingerprint_values(fingerprint));
        Impression_Window impressionAgain;
        impressionAgain.read_settings("Velkor.conf");
        QCOMPARE(impression_values(impressionAgain), impression_values(impression));
    }

    void otherWindowsFileChangesNothing()
    {
        Impression_Window impression;
        set_impression_sample(impression);
        QVERIFY(impression.write_settings("impr.conf"));
        Fingerprint_Window fingerprint;
        const QStringList before = fingerprint_values(fingerprint);
        // The file holds only an ImpressionGen section, so the fingerprint window finds nothing to
        // read, and likewise the other way round below.
        fingerprint.read_settings("impr.conf");
        QCOMPARE(fingerprint_values(fingerprint), before);

        Fingerprint_Window saved;
        set_fingerprint_sample(saved);
        QVERIFY(saved.write_settings("fp.conf"));
        Impression_Window other;
        const QStringList impressionBefore = impression_values(other);
        other.read_settings("fp.conf");
        QCOMPARE(impression_values(other), impressionBefore);
    }

    void unreadableFilesChangeNothing_data()
    {
        // A null QString marks the "missing file" row; every other row writes its text as x.conf
        // first.
        QTest::addColumn<QString>("content"); // empty: no file at all
        QTest::newRow("missing file") << QString();
        QTest::newRow("not XML") << "this is not XML at all";
        QTest::newRow("no section") << "<Velkor><Other/></Velkor>";
        // Sections that are present but empty still change no widget, unlike elements that are
        // present but lack attributes (see the next test).
        QTest::newRow("empty section") << "<Velkor><FingerprintGen/><ImpressionGen/></Velkor>";
    }
    void unreadableFilesChangeNothing()
    {
        QFETCH(QString, content);
        if (!content.isNull())
            write_text("x.conf", content);
        Fingerprint_Window fingerprint;
        set_fingerprint_sample(fingerprint);
        const QStringList before = fingerprint_values(fingerprint);
        fingerprint.read_settings("x.conf");
        QCOMPARE(fingerprint_values(fingerprint), before);
        // An empty path is read as well, and must leave the widgets untouched.
        fingerprint.read_settings(QString()); // a cancelled "Select File" dialog
        QCOMPARE(fingerprint_values(fingerprint), before);
        Impression_Window impression;
        set_impression_sample(impression);
        const QStringList impressionBefore = impression_values(impression);
        impression.read_settings("x.conf");
        QCOMPARE(impression_values(impression), impressionBefore);
    }

    void missingAttributesGiveReadDefaults()
    {
        write_text("x.conf",
                   "<Velkor><FingerprintGen><NumFingerprints/><ClassDistr/><OutDir/><SaveMetaInfo/>"
                   "<customSeed/><NoiseLevel/><NumScratches high=\"6\"/><Rotation/><Translation/></FingerprintGen>"
                   "<ImpressionGen><InputDir/><ImprPerFinger/><NoiseLevel/><Rotation/><Translation/>"
                   "</ImpressionGen></Velkor>");
        Fingerprint_Window fingerprint;
        set_fingerprint_sample(fingerprint);
        fingerprint.read_settings("x.conf");
        // Traced against the sample: an element present without attributes reads its default
        // (NumFingerprints 1, ClassDistr 0, OutDir "./Fingerprints", SaveMetaInfo 1, seed 1, noise
        // 1..1, Rotation and Translation 1). NumScratches takes its high of 6 with the default low
        // of 1. Elements that are absent (ImprPerFinger, StartFinger, FingerPerDir, ImageType,
        // NumThreads and the save boxes) keep the sample's 3, 995, 250, 3, 2 and 1s.
        QStringList expected = {"1", "3", "0", "./Fingerprints", "995", "250", "3", "2", "1", "1", "1",
                                "1", "1", "1", "6",              "1",   "1", "1", "1",   "1", "1", "1",
                                "1", "1"};
        // The file has no skeleton, ridges and sensor elements: the sample's stay.
        expected << "1" << "1";
        expected << "2" << "20" << "60" << "30" << "90" << "192" << "240";
        QCOMPARE(fingerprint_values(fingerprint), expected);

        Impression_Window impression;
        set_impression_sample(impression);
        impression.read_settings("x.conf");
        // ImprPerFinger reads 0, which the box takes (an impression count from 0).
        expected = {"./Fingerprints", "./impr out", "3", "0", "0", "0", "0", "9", "0", "0",
                    "1", "20", "60", "30", "90", "192", "240"};
        QCOMPARE(impression_values(impression), expected);
    }

    void nonNumericValuesInTheWindow()
    {
        // Values are read like atoi: "png" has no leading digits and gives 0, "  5 threads" skips
        // the spaces and stops at the letter, giving 5, and "-4" keeps its sign.
        write_text("x.conf", "<Velkor><FingerprintGen><ImageType value=\"png\"/><NumThreads value=\"  5 threads\"/>"
                             "<StartFinger value=\"-4\"/><Rotation value=\"99\"/></FingerprintGen></Velkor>");
        Fingerprint_Window window;
        // Set to 3 first, so the 0 read afterwards proves that the file's "png" was applied rather
        // than left alone.
        window.findChild<QComboBox*>("ImageType")->setCurrentIndex(3);
        window.read_settings("x.conf");
        QCOMPARE(window.findChild<QComboBox*>("ImageType")->currentIndex(), 0);
        QCOMPARE(window.findChild<QSpinBox*>("threads")->value(), 5);
        // Every value a job takes is shown as it is.
        QCOMPARE(window.findChild<QSpinBox*>("StartFinger")->value(), -4);
        QCOMPARE(window.findChild<QSlider*>("rot_slider")->value(), 99);
    }

    // The widgets hold what the settings table accepts and no more: a file's value
    // beyond a setting's range is limited to it, in both windows.
    void valuesBeyondTheTableAreLimited()
    {
        // Each value lies outside its widget's range on purpose. Worked limits: threads 5000
        // becomes 1024, rotation 999 becomes 180, translation -3 becomes 0, scratches high 300
        // becomes 100 while the low of 50 stays, and the impression window's translation 999
        // becomes 400.
        write_text("x.conf", "<Velkor><FingerprintGen><NumThreads value=\"5000\"/><Rotation value=\"999\"/>"
                             "<Translation value=\"-3\"/><NumScratches low=\"50\" high=\"300\"/>"
                             "<customSeed value=\"1\" seedValue=\"2147483647\"/></FingerprintGen>"
                             "<ImpressionGen><NumThreads value=\"5000\"/><Translation value=\"999\"/>"
                             "</ImpressionGen></Velkor>");
        Fingerprint_Window fingerprint;
        fingerprint.read_settings("x.conf");
        QCOMPARE(fingerprint.findChild<QSpinBox*>("threads")->value(), 1024);
        QCOMPARE(fingerprint.findChild<QSlider*>("rot_slider")->value(), 180);
        QCOMPARE(fingerprint.findChild<QSlider*>("trans_slider")->value(), 0);
        QCOMPARE(fingerprint.findChild<SpanSlider*>("num_scratches")->lowerPosition(), 50);
        QCOMPARE(fingerprint.findChild<SpanSlider*>("num_scratches")->upperPosition(), 100);
        // 2147483647 is INT_MAX, and it must arrive whole, not clipped.
        QCOMPARE(fingerprint.findChild<QSpinBox*>("seedVal")->value(), 2147483647); // the largest seed, whole
        Impression_Window impression;
        impression.read_settings("x.conf");
        QCOMPARE(impression.findChild<QSpinBox*>("threads_2")->value(), 1024);
        QCOMPARE(impression.findChild<QSlider*>("trans_slider")->value(), 400);
    }

    void mergeKeepsEverythingElse()
    {
        // A root that is not named Velkor, a comment, an unknown sibling and an unknown child all
        // have to survive the write. The existing Rotation element carries an extra attribute
        // "keep".
        write_text("Velkor.conf", "<Settings>\n"
                                  " <!-- kept -->\n"
                                  " <Other a=\"1\"/>\n"
                                  " <FingerprintGen>\n"
                                  "  <Extra x=\"2\"/>\n"
                                  "  <Rotation keep=\"y\" value=\"3\"/>\n"
                                  " </FingerprintGen>\n"
                                  "</Settings>\n");
        Fingerprint_Window window;
        QVERIFY(window.write_settings("Velkor.conf"));
        const QString text = sorted_attributes(read_text("Velkor.conf"));
        // Rotation keeps its place and its extra attribute, and only its value changes from 3 to
        // 0. Elements that were missing, such as NumFingerprints, are added after the existing
        // children.
        QVERIFY2(text.startsWith("<Settings>\n <!-- kept -->\n <Other a=\"1\"/>\n <FingerprintGen>\n  <Extra x=\"2\"/>\n"
                                 "  <Rotation keep=\"y\" value=\"0\"/>\n  <NumFingerprints value=\"1\"/>\n"),
                 qPrintable(text));
        // Exactly one Rotation element, so the write updated the existing element in place rather
        // than adding a second one.
        QCOMPARE(text.count("<Rotation"), 1);
    }

    void unwritableFileShowsItsNameAndCarriesOn()
    {
        Fingerprint_Window window;
        QString shownText;
        // A zero-delay timer fires inside the modal message box's own event loop and accepts the
        // box there. If no box is showing, shownText stays empty and the comparison below fails.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shownText = box->windowTitle() + "|" + box->text();
            box->accept();
        });
        // The parent directory does not exist, so the write fails and returns false after the box
        // is dismissed, and the test carries on.
        QVERIFY(!window.write_settings("no such dir/Velkor.conf"));
        QCOMPARE(shownText, QString("Velkor|Cannot create config file no such dir/Velkor.conf"));
        // Writing a settings file does not create missing parent directories.
        QVERIFY(!QFile::exists("no such dir"));
    }
};

QTEST_MAIN(WindowSettingsTest)
#include "test_window_settings.moc"
