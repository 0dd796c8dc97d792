// Configuration files: the exact text a job writes, merging into files that hold
// other content, files that are not XML, and reading a file back for -cfg.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>
#include <sys/stat.h>

#include "config_file.h"
#include "run_settings.h"
#include "settings_schema.h"
#include "settings_validation.h"

namespace {

void reset_settings()
{
    RunSettings = RunSettingsBlock();
    set_defaults();
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

const char* const defaultJobText =
    "<Velkor>\n"
    " <FingerprintGen>\n"
    "  <NumFingerprints value=\"3\"/>\n"
    "  <ClassDistr value=\"0\"/>\n"
    "  <StartFinger value=\"1\"/>\n"
    "  <FingerPerDir value=\"1000\"/>\n"
    "  <ImageType value=\"0\"/>\n"
    "  <SaveMetaInfo value=\"0\"/>\n"
    "  <customSeed value=\"0\" seedValue=\"2000000000\"/>\n"
    "  <ImprPerFinger value=\"0\"/>\n"
    "  <OutDir value=\"./FingerPrints\"/>\n"
    "  <NumThreads value=\"1\"/>\n"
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
    "</Velkor>\n";

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_settings();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("Velkor.conf");
        RunSettings.NumFingerprints = 3;
        RunSettings.seedValue = 2000000000u; // a clock seed
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(ConfigFile, NewFileHasTheExactText)
{
    ASSERT_TRUE(write_config_file(path.toStdString()));
    EXPECT_EQ(read_file(path), QByteArray(defaultJobText));
}

TEST_F(ConfigFile, SecondJobUpdatesTheSameElements)
{
    ASSERT_TRUE(write_config_file(path.toStdString()));
    RunSettings.NumFingerprints = 25;
    RunSettings.ImageType = "png";
    RunSettings.NoiseLevel = {2, 6};
    ASSERT_TRUE(write_config_file(path.toStdString()));
    QByteArray expected(defaultJobText);
    expected.replace("<NumFingerprints value=\"3\"/>", "<NumFingerprints value=\"25\"/>");
    expected.replace("<ImageType value=\"0\"/>", "<ImageType value=\"3\"/>");
    expected.replace("<NoiseLevel low=\"0\" high=\"0\"/>", "<NoiseLevel low=\"2\" high=\"6\"/>");
    EXPECT_EQ(read_file(path), expected);
}

// A hand-edited file that gives a setting twice: a job's reader refuses it (which
// one was meant cannot be told), and the job's writer leaves one element, the
// first, so what it writes reads back.
TEST_F(ConfigFile, ASettingGivenTwiceIsRefusedAndWrittenOnce)
{
    write_file(path, "<Velkor>\n <FingerprintGen>\n  <group>\n   <NumFingerprints value=\"3\"/>\n  </group>\n"
                     "  <NumFingerprints value=\"5\"/>\n </FingerprintGen>\n</Velkor>\n");
    const SettingsFileResult twice = read_config_file(path.toStdString());
    EXPECT_FALSE(twice);
    EXPECT_EQ(twice.problem, "NumFingerprints is given 2 times");
    RunSettings.NumFingerprints = 7;
    ASSERT_TRUE(write_config_file(path.toStdString()));
    EXPECT_EQ(read_file(path).count("<NumFingerprints"), 1);
    EXPECT_TRUE(read_file(path).contains("  <group>\n   <NumFingerprints value=\"7\"/>\n  </group>"));
    RunSettings.NumFingerprints = 1;
    ASSERT_TRUE(read_config_file(path.toStdString()));
    EXPECT_EQ(RunSettings.NumFingerprints, 7);
}

TEST_F(ConfigFile, ImageTypeOutsideTheListIsStoredAsMinusOne)
{
    RunSettings.ImageType = "pgm";
    ASSERT_TRUE(write_config_file(path.toStdString()));
    EXPECT_TRUE(read_file(path).contains("<ImageType value=\"-1\"/>"));
    // ...and a reader keeps its own type.
    RunSettings.ImageType = "bmp";
    ASSERT_TRUE(read_config_file(path.toStdString()));
    EXPECT_EQ(RunSettings.ImageType, "bmp");
}

TEST_F(ConfigFile, MergeKeepsOtherSectionCommentsAndForeignAttributes)
{
    // A file written by someone else: another root name, the impressions section,
    // a comment, an element placed out of order and carrying an extra attribute.
    write_file(path, "<Settings>\n"
                     " <!-- kept -->\n"
                     " <ImpressionGen>\n"
                     "  <NumThreads value=\"8\"/>\n"
                     " </ImpressionGen>\n"
                     " <FingerprintGen>\n"
                     "  <Translation value=\"99\" note=\"mine\"/>\n"
                     " </FingerprintGen>\n"
                     "</Settings>\n");
    ASSERT_TRUE(write_config_file(path.toStdString()));
    QByteArray expected = "<Settings>\n"
                          " <!-- kept -->\n"
                          " <ImpressionGen>\n"
                          "  <NumThreads value=\"8\"/>\n"
                          " </ImpressionGen>\n"
                          " <FingerprintGen>\n"
                          "  <Translation value=\"0\" note=\"mine\"/>\n";
    // The other elements follow in the writing order, after the existing one.
    const QByteArray fresh(defaultJobText);
    const int from = fresh.indexOf("  <NumFingerprints");
    const int to = fresh.indexOf("  <Translation");
    expected += fresh.mid(from, to - from);
    expected += "  <SeedMode value=\"worker\"/>\n";
    expected += "  <SaveMinutiae value=\"0\" iso=\"0\"/>\n";
    expected += "  <SaveMasks value=\"0\"/>\n";
    expected += "  <SaveManifest value=\"0\"/>\n";
    expected += "  <Pack value=\"none\"/>\n";
    expected += " </FingerprintGen>\n</Settings>\n";
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(ConfigFile, ImpressionsJobAddsItsSectionAfterTheFingerprintSection)
{
    ASSERT_TRUE(write_config_file(path.toStdString()));
    RunSettings.impressionsOnly = true;
    RunSettings.ImprPerFinger = 2;
    RunSettings.OutDir = "./Impressions";
    RunSettings.NumScratches = {1, 4};
    ASSERT_TRUE(write_config_file(path.toStdString()));
    QByteArray expected(defaultJobText);
    expected.replace("</Velkor>\n", "");
    expected += " <ImpressionGen>\n"
                "  <ImprPerFinger value=\"2\"/>\n"
                "  <OutDir value=\"./Impressions\"/>\n"
                "  <NumThreads value=\"1\"/>\n"
                "  <NoiseLevel low=\"0\" high=\"0\"/>\n"
                "  <NumScratches low=\"1\" high=\"4\"/>\n"
                "  <Rotation value=\"0\"/>\n"
                "  <Translation value=\"0\"/>\n"
                "  <customSeed value=\"0\" seedValue=\"2000000000\"/>\n"
                "  <SaveMinutiae value=\"0\" iso=\"0\"/>\n"
                "  <SaveMasks value=\"0\"/>\n"
                "  <SaveManifest value=\"0\"/>\n"
                " </ImpressionGen>\n"
                "</Velkor>\n";
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(ConfigFile, TextThatIsNotXmlIsReplaced)
{
    write_file(path, "this is not < xml at all & never was");
    ASSERT_TRUE(write_config_file(path.toStdString()));
    EXPECT_EQ(read_file(path), QByteArray(defaultJobText));
}

TEST_F(ConfigFile, PathsAreEscaped)
{
    RunSettings.OutDir = "out \"a\" & <b>";
    ASSERT_TRUE(write_config_file(path.toStdString()));
    RunSettings.OutDir.clear();
    ASSERT_TRUE(read_config_file(path.toStdString()));
    EXPECT_EQ(RunSettings.OutDir, "out \"a\" & <b>");
}

TEST_F(ConfigFile, FileThatCannotBeOpenedIsReported)
{
    EXPECT_FALSE(write_config_file(dir.filePath("missing/Velkor.conf").toStdString()));
}

TEST_F(ConfigFile, WrittenSettingsReadBackUnchanged)
{
    RunSettingsBlock& s = RunSettings;
    s.NumFingerprints = 17;
    s.ClassDistr = 5;
    s.StartFinger = 995;
    s.FingerPerDir = 3;
    s.ImageType = "tiff";
    s.SaveMetaInfo = true;
    s.customSeed = true;
    s.seedValue = 2147483647u;
    s.ImprPerFinger = 2;
    s.OutDir = "some/dir";
    s.NumThreads = 3;
    s.NoiseLevel = {1, 7};
    s.NumScratches = {5, 2};
    s.Rotation = 180;
    s.Translation = 11;
    s.SeedMode = SeedStreams::Index;
    s.SaveMinutiae = true;
    s.SaveMinutiaeIso = true;
    s.SaveManifest = true;
    s.SaveFields = true;
    s.Pack = PackFormat::Tar;
    s.Sensor = 2;
    s.Pressure = {20, 70};
    s.Moisture = {0, 100};
    s.FrameWidth = 192;
    s.FrameHeight = 320;
    ASSERT_TRUE(write_config_file(path.toStdString()));
    // Every setting of the section, as its file text, before and after.
    auto section_texts = [&s] {
        QStringList texts;
        for (const SettingAttribute& row : settings_schema())
            if (row.in(SettingSection::Fingerprint))
                texts << QString(row.element) + "." + row.attribute + "=" + QString::fromStdString(setting_text(s, row));
        return texts;
    };
    const QStringList written = section_texts();
    reset_settings();
    ASSERT_TRUE(read_config_file(path.toStdString()));
    EXPECT_EQ(section_texts(), written);
    EXPECT_EQ(s.SeedMode, SeedStreams::Index);
    EXPECT_EQ(s.Pack, PackFormat::Tar);
    EXPECT_EQ(s.NoiseLevel.low, 1);
    EXPECT_EQ(s.NoiseLevel.high, 7);
    EXPECT_EQ(s.NumScratches.low, 5); // a file's bounds keep their order
    EXPECT_EQ(s.NumScratches.high, 2);
    EXPECT_EQ(s.Rotation, 180);
    EXPECT_EQ(s.Translation, 11);
    EXPECT_TRUE(s.SaveMinutiae);
    EXPECT_TRUE(s.SaveMinutiaeIso);
    EXPECT_FALSE(s.SaveMasks);
    EXPECT_TRUE(s.SaveManifest);
    EXPECT_TRUE(s.SaveFields);
    EXPECT_FALSE(s.SaveClean);
    EXPECT_EQ(s.Sensor, 2);
    EXPECT_EQ(s.Pressure.low, 20);
    EXPECT_EQ(s.Moisture.high, 100);
    EXPECT_EQ(s.FrameHeight, 320);
}

// The sensor's elements: written only once set (a default job's file is as it
// was), and their values checked like every other setting's.
TEST_F(ConfigFile, SensorElementsAreWrittenWhenSetAndChecked)
{
    RunSettings.Sensor = 1;
    ASSERT_TRUE(write_config_file(path.toStdString()));
    const QByteArray text = read_file(path);
    EXPECT_TRUE(text.contains("<Sensor value=\"optical\"/>"));
    EXPECT_FALSE(text.contains("<Pressure")); // still at its default
    // Once in the file, an element is kept up to date, also back at its default.
    RunSettings.Sensor = 0;
    ASSERT_TRUE(write_config_file(path.toStdString()));
    EXPECT_TRUE(read_file(path).contains("<Sensor value=\"none\"/>"));

    const struct {
        const char* element;
        std::string problem; // of the reader, or else of the validation
    } cases[] = {
        {"<Sensor value=\"thermal\"/>", "Sensor takes none, optical or capacitive"},
        {"<Pressure low=\"0\" high=\"101\"/>", "Pressure high takes a whole number from 0 to 100"},
        {"<Moisture low=\"60\" high=\"40\"/>", "Moisture low must not exceed Moisture high"},
        {"<Frame width=\"192\" height=\"0\"/>",
         "Frame takes a width and a height both 0 (the sensor's own frame) or both from 32 to 1000"},
    };
    for (const auto& c : cases) {
        reset_settings();
        write_file(path, QByteArray("<Velkor><FingerprintGen>") + c.element + "</FingerprintGen></Velkor>\n");
        const SettingsFileResult file = read_config_file(path.toStdString());
        const std::string problem =
            file ? settings_problem(RunSettings, SettingNames::Elements).value_or("") : file.problem;
        EXPECT_EQ(problem, c.problem) << c.element;
    }
}

// A window's reading: missing elements keep the setting, missing attributes take
// fixed texts, numbers are read like atoi (the widgets then limit them).
TEST_F(ConfigFile, WindowReaderFillsMissingAttributesAndKeepsMissingElements)
{
    write_file(path, "<Velkor>\n"
                     " <FingerprintGen>\n"
                     "  <group>\n"
                     "   <NumFingerprints value=\" +12abc\"/>\n" // found at any depth
                     "  </group>\n"
                     "  <NumFingerprints value=\"99\"/>\n"       // the first one wins
                     "  <OutDir/>\n"
                     "  <FingerPerDir/>\n"
                     "  <ImageType value=\"6\"/>\n"
                     "  <SaveMetaInfo value=\"x\"/>\n"
                     "  <customSeed value=\"0\"/>\n"
                     "  <NoiseLevel low=\"5\" high=\"2\"/>\n"
                     "  <NumScratches/>\n"
                     "  <Rotation value=\"abc\"/>\n"
                     " </FingerprintGen>\n"
                     "</Velkor>\n");
    RunSettings.SaveMetaInfo = true;
    RunSettings.seedValue = 42;
    // A job's reading takes whole numbers only and stops at the first other one.
    const SettingsFileResult checked = read_config_file(path.toStdString());
    EXPECT_FALSE(checked);
    EXPECT_EQ(checked.problem, "NumFingerprints takes a whole number from 0 to 2147483647");
    reset_settings();
    RunSettings.SaveMetaInfo = true;
    RunSettings.seedValue = 42;
    ASSERT_TRUE(read_settings_file(path.toStdString(), SettingSection::Fingerprint, RunSettings,
                                   SettingsReading::Lenient));
    const RunSettingsBlock& s = RunSettings;
    EXPECT_EQ(s.NumFingerprints, 12);
    EXPECT_EQ(s.OutDir, "./Fingerprints"); // lower-case p: the missing-attribute text
    EXPECT_EQ(s.FingerPerDir, 1);
    EXPECT_EQ(s.ImageType, "jpg");         // index 6 is not in the list: unchanged
    EXPECT_FALSE(s.SaveMetaInfo);          // non-numeric gives 0
    EXPECT_FALSE(s.customSeed);
    EXPECT_EQ(s.seedValue, 1u);            // taken even when "value" is 0
    EXPECT_EQ(s.NoiseLevel.low, 5);
    EXPECT_EQ(s.NoiseLevel.high, 2);
    EXPECT_EQ(s.NumScratches.low, 1);
    EXPECT_EQ(s.NumScratches.high, 1);
    EXPECT_EQ(s.Rotation, 0);
    EXPECT_EQ(s.Translation, 0);           // no element: unchanged default
    EXPECT_EQ(s.StartFinger, 1);
    EXPECT_EQ(s.NumThreads, 1);
}

TEST_F(ConfigFile, SectionWithoutOutDirKeepsTheDefault)
{
    write_file(path, "<Velkor><FingerprintGen><NumThreads value=\"2\"/></FingerprintGen></Velkor>");
    ASSERT_TRUE(read_config_file(path.toStdString()));
    EXPECT_EQ(RunSettings.OutDir, "./FingerPrints");
    EXPECT_EQ(RunSettings.NumThreads, 2);
}

TEST_F(ConfigFile, UnusableFilesChangeNothing)
{
    const struct {
        const char* name;
        const char* text; // nullptr: no file at all
    } cases[] = {
        {"missing", nullptr},
        {"only impressions section", "<Velkor><ImpressionGen><NumThreads value=\"4\"/></ImpressionGen></Velkor>"},
        {"not xml", "NumThreads = 4"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_settings();
        const QString file = dir.filePath(QString("case_%1.conf").arg(c.name));
        if (c.text)
            write_file(file, c.text);
        EXPECT_FALSE(read_config_file(file.toStdString()));
        EXPECT_EQ(RunSettings.NumThreads, 1);
        EXPECT_EQ(RunSettings.NumFingerprints, 1);
    }
}

// A Velkor.conf already in the output directory that no reader could use: nested
// too deep, too large or not XML, it is replaced by the job's document; a FIFO or
// a directory of that name is left alone and the write is reported.
TEST_F(ConfigFile, MergeIntoFilesNoReaderCanUse)
{
    QByteArray deep;
    for (int i = 0; i < 40000; ++i)
        deep += "<FingerprintGen>";
    QByteArray large = "<Velkor><!--";
    large += QByteArray(2 << 20, 'x');
    large += "--></Velkor>";
    for (const QByteArray& old : {deep, large, QByteArray("\0\1\2", 3)}) {
        write_file(path, old);
        ASSERT_TRUE(write_config_file(path.toStdString()));
        EXPECT_EQ(read_file(path), QByteArray(defaultJobText));
    }
    QFile::remove(path);
    ASSERT_EQ(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(write_config_file(path.toStdString())); // returns at once: the FIFO is never opened
    EXPECT_TRUE(QFileInfo(path).isFile() == false && QFileInfo::exists(path));
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_FALSE(write_config_file(path.toStdString()));
}

TEST(ConfigHelpers, FindOrAppendKeepsPlaceAndAppendsAtTheEnd)
{
    QDomDocument document = parse_config_text("<R><S><b/><a x=\"1\"/></S></R>");
    QDomElement root = config_root(document);
    EXPECT_EQ(root.tagName(), "R");
    QDomElement section = find_or_append_element(document, root, "S");
    find_or_append_element(document, section, "a").setAttribute("y", "2");
    find_or_append_element(document, section, "c");
    EXPECT_EQ(config_document_text(document), QByteArray("<R>\n"
                                                         " <S>\n"
                                                         "  <b/>\n"
                                                         "  <a x=\"1\" y=\"2\"/>\n"
                                                         "  <c/>\n"
                                                         " </S>\n"
                                                         "</R>\n"));
    QDomDocument empty;
    EXPECT_EQ(config_root(empty).tagName(), "Velkor");
}

} // namespace

// The walk that finds an element below another gives what Qt's list of the
// descendants by tag name gives first: document order, at any depth, never the
// parent itself, nothing outside it.
TEST(ConfigHelpers, FirstElementBelowIsTheFirstOfTheDescendantsByName)
{
    QDomDocument document = parse_config_text(
        "<r><x id=\"outside-before\"/><s><a><b><x id=\"deep-first\"/></b><x id=\"second\"/></a>"
        "<y><!-- c --><z/>text<x id=\"third\"/></y></s><x id=\"outside-after\"/><s2><s/></s2></r>");
    ASSERT_FALSE(document.isNull());
    const QDomElement root = document.documentElement();
    const QDomElement section = first_element_below(root, "s");
    ASSERT_FALSE(section.isNull());
    for (const QDomElement& parent : {root, section, first_element_below(root, "y"), first_element_below(root, "s2")}) {
        for (const char* name : {"x", "s", "z", "b", "r", "none"}) {
            SCOPED_TRACE(parent.tagName().toStdString() + " " + name);
            const QDomNode expected = parent.elementsByTagName(name).item(0);
            const QDomElement found = first_element_below(parent, name);
            EXPECT_EQ(found.isNull(), expected.isNull());
            EXPECT_TRUE(found == expected.toElement());
        }
    }
    EXPECT_EQ(first_element_below(section, "x").attribute("id"), "deep-first");
    EXPECT_TRUE(first_element_below(QDomElement(), "x").isNull());
}
