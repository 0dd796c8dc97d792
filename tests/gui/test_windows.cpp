// Every window's widgets by object name: class, geometry, range, initial value,
// texts and fonts that matter; tool tips; fixed sizes; the slots that update labels;
// Load Defaults; the main window's child windows.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "about_window.h"
#include "config_file.h"
#include "program_resources.h"
#include "fingerprint_window.h"
#include "impression_window.h"
#include "mainwindow.h"
#include "run_settings.h"
#include "span_slider.h"
#include "velkor_version.h"
#include "window_helpers.h"
#include "window_run.h"

using Props = QVariantMap;

namespace {

// The font family expected on plain labels, on every spin box built by spin(), and on the main
// window's fingerprints button.
const QString sans = "MS Reference Sans Serif";

// Properties of a label marked plain in the forms.
Props plain(const QString& text, Props extra = {})
{
    // extra is taken by value, so the caller's map is kept and these keys are added over it. For
    // example, plain("Output Directory", fixedWidth(150)) yields the text, styleSheet, lineWidth,
    // frameShadow and family keys plus minimumWidth and maximumWidth of 150.
    extra["text"] = text;
    extra["styleSheet"] = "border:0;";
    extra["lineWidth"] = 0;
    // The enum is stored as an int so that check_widget takes its Int branch and compares the
    // property numerically through toInt.
    extra["frameShadow"] = int(QFrame::Plain);
    extra["family"] = sans;
    return extra;
}

// Equal minimum and maximum widths pin the widget to one width. Both keys are checked, so a form
// that sets only one of them fails the row.
Props fixedWidth(int width, Props extra = {})
{
    extra["minimumWidth"] = width;
    extra["maximumWidth"] = width;
    return extra;
}

// Besides the range and the starting value, every spin box checked through this helper must use
// the sans family at 10 points.
Props spin(int lo, int hi, int value, Props extra = {})
{
    extra["minimum"] = lo;
    extra["maximum"] = hi;
    extra["value"] = value;
    extra["family"] = sans;
    extra["pointSize"] = 10;
    return extra;
}

// Spin boxes and sliders have the ranges of the settings table, not the forms'.
// A span slider over more than 20 steps has a tick every twentieth of its range.
Props spanSlider(bool tracking, int maximum, int tickInterval, int width = 120)
{
    // Every position and value starts at 0, and pageStep is 1. As the comment above says, the tick
    // interval is a twentieth of the range: a maximum of 100 gives an interval of 5, and a maximum
    // of 20 gives 1.
    Props p = fixedWidth(width, {{"minimum", 0}, {"maximum", maximum}, {"pageStep", 1}, {"tickInterval", tickInterval},
                               {"tickPosition", int(QSlider::TicksAbove)}, {"orientation", int(Qt::Horizontal)},
                               {"lowerValue", 0}, {"upperValue", 0}, {"lowerPosition", 0}, {"upperPosition", 0}});
    // Only tracking sliders get these three keys. For a non-tracking slider they are left out
    // entirely, so its tracking, mouseTracking and input hints are not checked at all rather than
    // expected to be false.
    if (tracking) {
        p["tracking"] = true;
        p["mouseTracking"] = true;
        p["inputMethodHints"] = int(Qt::ImhDigitsOnly);
    }
    return p;
}

Props geometry(int x, int y, int w, int h, Props extra = {})
{
    // Stored as a QRect so that check_widget compares the whole rectangle with toRect, not piece
    // by piece.
    extra["geometry"] = QRect(x, y, w, h);
    return extra;
}

Props copyrightFont(Props extra = {})
{
    extra["family"] = "aakar";
    extra["pointSize"] = 9;
    extra["bold"] = true;
    extra["italic"] = true;
    extra["underline"] = true;
    return extra;
}

// Checks one widget against its expected properties.
void check_widget(QWidget* window, const QString& name, const QString& className, const Props& props)
{
    // findChild searches every descendant, so a row can name a widget nested inside group boxes
    // and layout widgets. If the name is missing, QVERIFY2 records the failure and returns from
    // this helper.
    QObject* object = window->findChild<QObject*>(name);
    QVERIFY2(object, qPrintable("no widget " + name));
    // The class name must match exactly. A SpanSlider row does not pass for a QSlider, and a
    // subclass of QGroupBox would fail a QGroupBox row.
    QCOMPARE(QString(object->metaObject()->className()), className);
    auto* widget = qobject_cast<QWidget*>(object);
    for (auto it = props.constBegin(); it != props.constEnd(); ++it) {
        const QString key = it.key();
        const QVariant expected = it.value();
        const QString where = name + "." + key;
        // The family, pointSize, bold, italic, underline, items and textContains keys are not Qt
        // properties; they are handled here. Every other key is looked up as a property by name.
        if (key == "family") {
            QCOMPARE(widget->font().family(), expected.toString());
        } else if (key == "pointSize") {
            QCOMPARE(widget->font().pointSize(), expected.toInt());
        } else if (key == "bold" || key == "italic" || key == "underline") {
            const QFont f = widget->font();
            // The nested conditional picks the font flag that matches the key: bold, italic, and
            // otherwise underline.
            const bool actual = key == "bold" ? f.bold() : key == "italic" ? f.italic() : f.underline();
            QVERIFY2(actual == expected.toBool(), qPrintable(where));
        } else if (key == "items") {
            // The whole item list is compared in order, so an added, removed, renamed or reordered
            // entry fails the row. Spacing counts too: "Left Loop  Only" has two spaces.
            auto* combo = qobject_cast<QComboBox*>(widget);
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            QCOMPARE(items, expected.toStringList());
        } else if (key == "textContains") {
            // This is a substring test, used for rich-text labels whose full markup is not pinned.
            // For example, rotation_label only has to contain "0<sup>o</sup>".
            QVERIFY2(widget->property("text").toString().contains(expected.toString()), qPrintable(where));
        } else {
            // A property name the object does not have gives an invalid QVariant. The next line
            // turns that into a failure, so a misspelt key cannot pass silently.
            const QVariant actual = object->property(key.toLatin1());
            QVERIFY2(actual.isValid(), qPrintable("no property " + where));
            // The expected value's type picks the comparison. Ints compare via toInt, which covers
            // enum properties such as orientation, alignment and frameShadow; then come Bool and
            // QRect, and everything else is compared as a string.
            if (expected.typeId() == QMetaType::Int)
                QVERIFY2(actual.toInt() == expected.toInt(),
                         qPrintable(where + ": " + QString::number(actual.toInt()) + " != " + expected.toString()));
            else if (expected.typeId() == QMetaType::Bool)
                QVERIFY2(actual.toBool() == expected.toBool(), qPrintable(where));
            else if (expected.typeId() == QMetaType::QRect)
                QVERIFY2(actual.toRect() == expected.toRect(), qPrintable(where));
            else
                QVERIFY2(actual.toString() == expected.toString(),
                         qPrintable(where + ": '" + actual.toString() + "' != '" + expected.toString() + "'"));
        }
    }
}

// These columns are shared by every widget data function. Their order must match the order in
// which row() streams the values.
void add_columns()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QVariantMap>("props");
}

void row(const char* name, const char* className, const Props& props)
{
    // The object name doubles as the row tag, so a name can appear only once per data function.
    // mainAndAboutWidgets_data supplies its own tags because both windows have label, label_2 and
    // label_9.
    QTest::newRow(name) << QString(name) << QString(className) << props;
}

} // namespace

// The settings of a command-line job without options: the program's defaults with
// its Velkor.conf read over them.
static RunSettingsBlock command_line_job_settings()
{
    // The static lambda runs once per test program, so the command-line program is started at most
    // once however many tests call this. The temporary directory and the job's files are deleted
    // when the lambda returns, after Velkor.conf has been read.
    static const RunSettingsBlock settings = [] {
        QTemporaryDir dir;
        QProcess program;
        // The job asks for one fingerprint and writes into a subdirectory of the temporary
        // directory.
        program.start(VELKOR_PROGRAM, {"-num", "1", "-outdir", dir.filePath("job")});
        // Waits up to 60000 ms; the return value is not checked.
        program.waitForFinished(60000);
        RunSettingsBlock job = command_line_defaults();
        // The job's Velkor.conf is read over command_line_defaults() from the Fingerprint section,
        // with Checked reading. encodeName converts the path to the local file-name encoding.
        read_settings_file(QFile::encodeName(dir.filePath("job/Velkor.conf")).toStdString(), SettingSection::Fingerprint,
                           job, SettingsReading::Checked);
        // OutDir would otherwise be the deleted temporary path. The tests compare the window's
        // directory with "./FingerPrints" on their own and never against this value.
        job.OutDir = "read";
        return job;
    }();
    return settings;
}

static bool write_file(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // Truncate makes a second write replace the earlier content. The result is true only if the
    // open succeeded and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

class WindowsTest : public QObject {
    Q_OBJECT
    QTemporaryDir workDir;
    // The working directory before the tests, restored by cleanupTestCase.
    QString previousDir;

private slots:
    void initTestCase()
    {
        // Settings files are read from the working directory: work in a fresh one.
        QVERIFY(workDir.isValid());
        // Saved before the switch below, so cleanupTestCase can return to it.
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        // The global RunSettings is shared by every test. guiMode is set here, before any window
        // in this file is built, and set_defaults runs after it.
        RunSettings.guiMode = true;
        set_defaults();
    }
    // Restores the directory before workDir's destructor removes the temporary one.
    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    // Each row is checked on a freshly built window, so the expected values are the ones a window
    // has right after construction, and rows cannot affect each other.
    void fingerprintWindowWidgets_data()
    {
        add_columns();
        row("groupBox", "QGroupBox", geometry(20, 6, 581, 101, {{"title", "Basic Settings"}}));
        row("layoutWidget_3", "QWidget", geometry(12, 27, 563, 67));
        row("label", "QLabel", plain("Number of Fingerprints"));
        // The upper limit is the largest int, 2147483647.
        row("NumOfFinger", "QSpinBox", spin(0, 2147483647, 1));
        row("label_3", "QLabel", plain("Class Distribution"));
        row("ClassDistri", "QComboBox",
            {{"currentIndex", 0},
             {"items", QStringList{"Natural", "Arch Only", "Tented Arch Only", "Right Loop Only", "Left Loop  Only",
                                   "Double Loop Only", "Whorl Only"}}});
        row("label_2", "QLabel", plain("Impressions Per Fingerprint"));
        // The command line's defaults (velkor without options).
        row("ImprPerFinger", "QSpinBox", spin(0, 100, 0)); // the settings table's limit
        row("customCheck", "QCheckBox", {{"text", "Custom Seed"}, {"checked", false}});
        // Disabled until customCheck is ticked, as customSeedEnablesSeedValue shows.
        row("seedVal", "QSpinBox", spin(0, 2147483647, 1, {{"enabled", false}}));
        row("groupBox_2", "QGroupBox", geometry(20, 115, 581, 131, {{"title", "Output Settings"}}));
        row("layoutWidget", "QWidget", geometry(10, 25, 561, 64));
        row("label_4", "QLabel", plain("Output Directory", fixedWidth(150)));
        row("OutputDir", "QLineEdit", {{"text", "./FingerPrints"}});
        row("pushButton", "QPushButton", {{"text", "Browse"}});
        row("label_5", "QLabel", plain("Start From Fingerprint", fixedWidth(150)));
        // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
        // in an int, so negating it would not give an int.
        row("StartFinger", "QSpinBox", spin(-2147483647 - 1, 2147483647, 1));
        row("label_6", "QLabel", plain("Fingerprints per Directory"));
        row("FingersPerFolder", "QSpinBox", spin(1, 2147483647, 1000));
        row("layoutWidget1", "QWidget", geometry(10, 90, 261, 33));
        row("label_7", "QLabel", plain("Image Type", fixedWidth(150)));
        row("ImageType", "QComboBox",
            {{"currentIndex", 0}, {"items", QStringList{"jpg", "jpeg", "bmp", "png", "tif", "tiff"}}});
        row("groupBox_3", "QGroupBox", geometry(20, 254, 581, 131, {{"title", "Advanced"}}));
        row("layoutWidget2", "QWidget", geometry(14, 24, 568, 101));
        row("label_9", "QLabel", plain("Number of Threads", fixedWidth(130)));
        row("threads", "QSpinBox", spin(1, 1024, 1, fixedWidth(100)));
        row("label_11", "QLabel", plain("Noise Level", {{"minimumWidth", 130}}));
        // noise_level has a maximum of 20 and so a tick every step. num_scratches has a maximum of
        // 100, and 100 / 20 gives a tick every 5.
        row("noise_level", "SpanSlider", spanSlider(false, 20, 1));
        row("label_17", "QLabel", plain("Number of Scratches", {{"minimumWidth", 130}, {"maximumWidth", 150}}));
        row("num_scratches", "SpanSlider", spanSlider(true, 100, 5));
        // Both value labels start at "0-0", matching the sliders' empty span at zero.
        row("noise_level_value", "QLabel", fixedWidth(34, {{"text", "0-0"}}));
        row("num_scratches_value", "QLabel", fixedWidth(34, {{"text", "0-0"}}));
        row("metaSave", "QCheckBox",
            fixedWidth(230, {{"checked", false}, {"text", "Save Meta Information" + QString(27, ' ')}}));
        row("label_14", "QLabel", plain("Translation", fixedWidth(80)));
        row("trans_slider", "QSlider",
            fixedWidth(155, {{"minimum", 0}, {"maximum", 400}, {"value", 0}, {"tickPosition", int(QSlider::NoTicks)},
                             {"orientation", int(Qt::Horizontal)}}));
        row("translation_label", "QLabel", fixedWidth(45, {{"text", "0"}}));
        row("label_18", "QLabel", plain("Rotation", fixedWidth(80)));
        row("rot_slider", "QSlider",
            fixedWidth(155, {{"minimum", 0}, {"maximum", 180}, {"value", 0}, {"tickPosition", int(QSlider::NoTicks)}}));
        // Only the presence of the plus-minus sign is checked.
        row("label_8", "QLabel", {{"textContains", "±"}});
        row("rotation_label", "QLabel", fixedWidth(30, {{"textContains", "0<sup>o</sup>"}}));
        // The labels' group below "Advanced"; the buttons and the line under them
        // moved down by its height and a gap.
        row("saveLabels", "QGroupBox", geometry(20, 393, 581, 116, {{"title", "Save Labels"}}));
        // The check boxes sit in rows at y 22, 52 and 82 and in columns at x 14, 160, 306 and 452.
        // The third row ends at 82 + 27 = 109, inside the group's height of 116.
        row("saveMinutiae", "QCheckBox", geometry(14, 22, 140, 27, {{"text", "Minutiae (.xyt)"}, {"checked", false}}));
        row("saveMinutiaeIso", "QCheckBox",
            geometry(160, 22, 130, 27, {{"text", "ISO Records"}, {"checked", false}, {"enabled", false}}));
        row("saveMasks", "QCheckBox", geometry(306, 22, 120, 27, {{"text", "Masks"}, {"checked", false}}));
        row("saveManifest", "QCheckBox", geometry(452, 22, 120, 27, {{"text", "Manifest"}, {"checked", false}}));
        row("saveFields", "QCheckBox",
            geometry(14, 52, 240, 27, {{"text", "Orientation and Period"}, {"checked", false}}));
        row("saveClean", "QCheckBox", geometry(306, 52, 140, 27, {{"text", "Clean Targets"}, {"checked", false}}));
        row("packShards", "QCheckBox", geometry(452, 52, 120, 27, {{"text", "Tar Shards"}, {"checked", false}}));
        // A box for each label kind of the label table without a box of its own.
        row("saveSkeleton", "QCheckBox", geometry(14, 82, 140, 27, {{"text", "Skeleton"}, {"checked", false}}));
        // The sensor group, its limits from the settings table.
        row("sensorGroup", "QGroupBox", geometry(20, 517, 581, 86, {{"title", "Sensor"}}));
        row("sensor", "QComboBox", {{"items", QStringList{"none", "optical", "capacitive"}}, {"currentIndex", 0}});
        row("frameWidth", "QSpinBox", {{"minimum", 0}, {"maximum", 1000}, {"value", 0}});
        row("frameHeight", "QSpinBox", {{"minimum", 0}, {"maximum", 1000}, {"value", 0}});
        // Only the range and the two handle positions are checked for pressure and moisture: 5 to
        // 95 and 15 to 85.
        row("pressure", "SpanSlider", {{"minimum", 0}, {"maximum", 100}, {"lowerPosition", 5}, {"upperPosition", 95}});
        row("moisture", "SpanSlider", {{"minimum", 0}, {"maximum", 100}, {"lowerPosition", 15}, {"upperPosition", 85}});
        // The groups stack with 8-pixel gaps: 6 to 107, 115 to 246, 254 to 385, 393 to 509, 517 to
        // 603 and 611 to 663. The button row starts 14 pixels below the last group, at y 677.
        row("Save", "QPushButton", geometry(20, 677, 142, 27, {{"text", "Save Configuration"}}));
        row("load_conf", "QPushButton", geometry(168, 677, 141, 27, {{"text", "Load Configuration"}}));
        row("Default", "QPushButton", geometry(315, 677, 109, 27, {{"text", "Load Defaults"}}));
        row("Generate", "QPushButton", geometry(499, 677, 85, 27, {{"text", "Generate"}, {"enabled", true}}));
        // The masters' group below the sensor's.
        row("masters", "QGroupBox", geometry(20, 611, 581, 52, {{"title", "Masters"}}));
        row("ridges", "QComboBox", geometry(90, 22, 130, 24, {{"items", QStringList{"Classic", "Natural"}},
                                                              {"currentIndex", 0}}));
        // The preview on the right, the job buttons under it on Generate's row.
        row("preview", "PreviewPane", geometry(613, 6, 360, 663, {{"title", "Preview"}}));
        row("resumeJob", "QPushButton", geometry(613, 677, 130, 27, {{"text", "Resume Job..."}}));
        row("verifyJob", "QPushButton", geometry(843, 677, 130, 27, {{"text", "Verify Job..."}}));
        row("label_10", "QLabel", geometry(10, 718, 591, 20, copyrightFont({{"alignment", int(Qt::AlignCenter)}})));
        row("menubar", "QMenuBar", geometry(0, 0, 613, 21));
        // An empty map checks only that the widget exists and has this class.
        row("centralwidget", "QWidget", {});
    }
    void fingerprintWindowWidgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QVariantMap, props);
        // Each row builds its own window, so nothing set by an earlier row is seen.
        Fingerprint_Window window;
        check_widget(&window, name, className, props);
    }

    void impressionWindowWidgets_data()
    {
        add_columns();
        row("layoutWidget_6", "QWidget", geometry(16, 13, 551, 66));
        row("label_11", "QLabel", plain("Fingerprint Directory"));
        // The command line's defaults, one impression, the input where a fingerprint
        // job with the defaults puts its masters.
        row("InputDir", "QLineEdit", {{"text", "./FingerPrints/Fingerprints"}});
        row("InputDir_button", "QPushButton", {{"text", "Browse"}});
        row("label_12", "QLabel", plain("Output Directory"));
        row("OutputDir_2", "QLineEdit", {{"text", "./FingerPrints"}});
        row("OutputDir_button", "QPushButton", {{"text", "Browse"}});
        row("layoutWidget1", "QWidget", geometry(17, 93, 475, 29));
        row("label_10", "QLabel", plain("Impressions Per Fingerprint"));
        row("ImprPerFinger_2", "QSpinBox", spin(0, 100, 1, fixedWidth(75)));
        row("label_13", "QLabel", plain("Number of Threads", {{"minimumWidth", 80}}));
        row("threads_2", "QSpinBox", spin(1, 1024, 1, fixedWidth(75)));
        row("layoutWidget", "QWidget", geometry(16, 130, 566, 62));
        row("label_14", "QLabel", plain("Noise Level", fixedWidth(130)));
        // The sliders give room to their values.
        row("noise_level", "SpanSlider", spanSlider(false, 20, 1, 86));
        row("label_17", "QLabel", plain("Number of Scratches", fixedWidth(130)));
        row("num_scratches", "SpanSlider", spanSlider(true, 100, 5, 86));
        // Unlike the fingerprint window, these labels have only a minimum width and are not
        // pinned.
        row("noise_level_value", "QLabel", {{"text", "0-0"}, {"minimumWidth", 34}});
        row("num_scratches_value", "QLabel", {{"text", "0-0"}, {"minimumWidth", 34}});
        row("label_15", "QLabel", plain("Translation", fixedWidth(80)));
        // Only the range and value are checked here; ticks and orientation are not.
        row("trans_slider", "QSlider", fixedWidth(155, {{"minimum", 0}, {"maximum", 400}, {"value", 0}}));
        row("translation_label", "QLabel", fixedWidth(45, {{"text", "0"}}));
        row("label_18", "QLabel", plain("Rotation", fixedWidth(80)));
        row("rot_slider", "QSlider", fixedWidth(155, {{"minimum", 0}, {"maximum", 180}, {"value", 0}}));
        row("rotation_label", "QLabel", fixedWidth(30, {{"textContains", "0<sup>o</sup>"}}));
        // The sensor group, its limits from the settings table.
        row("sensorGroup", "QGroupBox", geometry(16, 196, 566, 86, {{"title", "Sensor"}}));
        row("sensor", "QComboBox", {{"items", QStringList{"none", "optical", "capacitive"}}, {"currentIndex", 0}});
        row("frameWidth", "QSpinBox", {{"minimum", 0}, {"maximum", 1000}, {"value", 0}});
        row("frameHeight", "QSpinBox", {{"minimum", 0}, {"maximum", 1000}, {"value", 0}});
        row("pressure", "SpanSlider", {{"minimum", 0}, {"maximum", 100}, {"lowerPosition", 5}, {"upperPosition", 95}});
        row("moisture", "SpanSlider", {{"minimum", 0}, {"maximum", 100}, {"lowerPosition", 15}, {"upperPosition", 85}});
        // The preview below the sensor group; the buttons and the line moved down.
        row("preview", "PreviewPane", geometry(16, 288, 566, 250, {{"title", "Preview"}}));
        row("Save", "QPushButton", geometry(21, 548, 142, 27, {{"text", "Save Configuration"}}));
        row("load_conf", "QPushButton", geometry(169, 548, 141, 27, {{"text", "Load Configuration"}}));
        row("Default", "QPushButton", geometry(316, 548, 109, 27, {{"text", "Load Defaults"}}));
        row("Generate", "QPushButton", geometry(480, 548, 85, 27, {{"text", "Generate"}}));
        row("label_9", "QLabel", geometry(10, 591, 561, 20, copyrightFont()));
        // The menu bar spans the window's full width of 584.
        row("menubar", "QMenuBar", geometry(0, 0, 584, 23));
    }
    void impressionWindowWidgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QVariantMap, props);
        Impression_Window window;
        check_widget(&window, name, className, props);
    }

    void mainAndAboutWidgets_data()
    {
        // The extra leading column chooses the window: false for MainWindow, true for
        // about_Window.
        QTest::addColumn<bool>("about");
        add_columns();
        const auto mainRow = [](const char* tag, const char* name, const char* cls, const Props& p) {
            QTest::newRow(tag) << false << QString(name) << QString(cls) << p;
        };
        const auto aboutRow = [](const char* tag, const char* name, const char* cls, const Props& p) {
            QTest::newRow(tag) << true << QString(name) << QString(cls) << p;
        };
        mainRow("main label", "label", "QLabel",
                geometry(10, -32, 461, 201, {{"scaledContents", true}, {"openExternalLinks", true}, {"text", ""}}));
        mainRow("main layoutWidget1", "layoutWidget1", "QWidget", geometry(40, 170, 411, 65));
        mainRow("fingerprints", "fingerprints", "QPushButton", {{"text", "Generate Fingerprints"}, {"family", sans}});
        mainRow("about", "about", "QPushButton", {{"text", "About"}});
        mainRow("impressions", "impressions", "QPushButton", {{"text", "Generate Impressions"}});
        mainRow("exit", "exit", "QPushButton", {{"text", "Exit"}});
        mainRow("main label_2", "label_2", "QLabel", geometry(31, 23, 71, 101, {{"scaledContents", true}}));
        mainRow("main label_3", "label_3", "QLabel", geometry(389, 22, 61, 111, {{"scaledContents", true}}));
        mainRow("main label_9", "label_9", "QLabel",
                geometry(10, 246, 461, 20, copyrightFont({{"alignment", int(Qt::AlignCenter)}})));
        mainRow("menuBar", "menuBar", "QMenuBar", geometry(0, 0, 479, 23));
        mainRow("centralWidget", "centralWidget", "QWidget", {});
        // This label also starts above the window's top edge, at y -19.
        aboutRow("about label", "label", "QLabel", geometry(57, -19, 321, 131, {{"scaledContents", true}}));
        aboutRow("about label_8", "label_8", "QLabel",
                 geometry(22, 119, 391, 81,
                          {{"text", "Velkor is the freely available fingerprint generator software. Velkor is built "
                                    "with an intent to generate large fingerprint database."},
                           {"styleSheet", "color: rgb(0, 85, 0);"}, {"wordWrap", true}, {"family", "LMRomanSlant9"},
                           {"pointSize", 11}, {"bold", true}}));
        aboutRow("about label_9", "label_9", "QLabel", geometry(21, 324, 380, 17, {{"textContains", "Velkor developers"}}));
        // Compile-time string-literal concatenation builds the expected text, so VELKOR_VERSION
        // must expand to a string literal. The version is followed by a space and a middle dot.
        aboutRow("about version", "label_9", "QLabel", {{"textContains", "Velkor " VELKOR_VERSION " \u00b7 "}});
        aboutRow("about label_5", "label_5", "QLabel",
                 geometry(69, 370, 193, 17, {{"textContains", "mailto:"}, {"openExternalLinks", true}}));
        aboutRow("about label_7", "label_7", "QLabel", geometry(22, 370, 41, 17, {{"text", "Email:"}}));
        aboutRow("about layoutWidget", "layoutWidget", "QWidget", geometry(21, 210, 172, 88));
        aboutRow("about label_2", "label_2", "QLabel", {{"text", "Developed by"}});
        aboutRow("about label_3", "label_3", "QLabel", {{"textContains", "example.org"}, {"openExternalLinks", true}});
        aboutRow("about label_6", "label_6", "QLabel", {{"textContains", "example.org"}});
        // Only the widget's existence and class are checked.
        aboutRow("about label_4", "label_4", "QLabel", {});
    }
    void mainAndAboutWidgets()
    {
        QFETCH(bool, about);
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QVariantMap, props);
        if (about) {
            about_Window window;
            // The about window's style sheet is checked again on every about row.
            QCOMPARE(window.styleSheet(), QString("background-color: rgb(225, 217, 255);"));
            check_widget(&window, name, className, props);
        } else {
            MainWindow window;
            check_widget(&window, name, className, props);
        }
    }

    void toolTips_data()
    {
        // The window column picks what to build: 0 for the main window, 1 for the fingerprint
        // window, 2 for the impression window.
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("main fingerprints") << 0 << "fingerprints" << "Generate New Fingerprints Database.";
        QTest::newRow("main impressions") << 0 << "impressions"
                                          << "Generate impressions from existing Fingerprint Database.";
        QTest::newRow("main exit") << 0 << "exit" << "Exit Velkor.";
        QTest::newRow("fp FingersPerFolder")
            << 1 << "FingersPerFolder"
            << "Set the number of fingerprints per directory. Some filesystems \nhave limit on maximum number of files "
               "per directory and \nlisting will be slower if directory contains too many files.";
        QTest::newRow("fp customCheck") << 1 << "customCheck"
                                        << "Check if custom seed value is to be given for \nrandom number generator.";
        QTest::newRow("fp num_scratches") << 1 << "num_scratches"
                                          << "Change the interval for number of scratches per Impression";
        QTest::newRow("fp Generate") << 1 << "Generate" << "Click to start the generation of fingerprints.";
        QTest::newRow("impr InputDir")
            << 2 << "InputDir"
            << "Set the directory which contains the fingerprints   \nwhose impressions are to be generated. "
               "Fingerprints  \nshould be in same directory or in direct subfolders.";
        QTest::newRow("impr threads_2") << 2 << "threads_2"
                                        << "Set the number of threads to run to \ngenerate impressions simultaneously.";
        QTest::newRow("impr Generate") << 2 << "Generate" << "Click to start the generation of impressions.";
    }
    void toolTips()
    {
        QFETCH(int, window);
        QFETCH(QString, name);
        QFETCH(QString, tip);
        // The unique_ptr owns whichever window is built and deletes it when the test ends. Any
        // index other than 0 or 1 builds the impression window.
        std::unique_ptr<QWidget> w;
        if (window == 0)
            w = std::make_unique<MainWindow>();
        else if (window == 1)
            w = std::make_unique<Fingerprint_Window>();
        else
            w = std::make_unique<Impression_Window>();
        auto* widget = w->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->toolTip(), tip);
    }

    void windowSizesAndTitles()
    {
        MainWindow main;
        // Equal minimum and maximum sizes mean the window is fixed at this size and cannot be
        // resized.
        QCOMPARE(main.size(), QSize(479, 270));
        QCOMPARE(main.minimumSize(), main.maximumSize());
        QCOMPARE(main.windowTitle(), QString("Velkor: Synthetic Fingerprint Generator"));
        QCOMPARE(main.windowModality(), Qt::ApplicationModal);
        Fingerprint_Window fingerprint;
        QCOMPARE(fingerprint.size(), QSize(985, 744));
        QCOMPARE(fingerprint.windowTitle(), QString("Velkor: Fingerprint Generation"));
        QCOMPARE(fingerprint.minimumSize(), fingerprint.maximumSize());
        Impression_Window impression;
        QCOMPARE(impression.size(), QSize(584, 616));
        QCOMPARE(impression.windowTitle(), QString("Velkor: Impression Generation"));
        QCOMPARE(impression.minimumSize(), impression.maximumSize());
    }

    void slidersUpdateLabels()
    {
        Fingerprint_Window window;
        auto* rotation = window.findChild<QSlider*>("rot_slider");
        auto* translation = window.findChild<QSlider*>("trans_slider");
        // The label must change within the setValue call itself, since it is read straight after
        // with no event processing. For example, 30 becomes "30<sup>o</sup>".
        rotation->setValue(30);
        QCOMPARE(window.findChild<QLabel*>("rotation_label")->text(), QString("30<sup>o</sup>"));
        translation->setValue(77);
        QCOMPARE(window.findChild<QLabel*>("translation_label")->text(), QString("77"));

        Impression_Window impression;
        impression.findChild<QSlider*>("rot_slider")->setValue(3);
        QCOMPARE(impression.findChild<QLabel*>("rotation_label")->text(), QString("3<sup>o</sup>"));

        // The span sliders' labels follow every way the handles move: a drag (one
        // handle), a settings file (both), Load Defaults.
        auto* noise = window.findChild<QLabel*>("noise_level_value");
        auto* scratches = window.findChild<QLabel*>("num_scratches_value");
        // With the lower handle still at 0, moving the upper handle to 6 gives "0-6".
        window.findChild<SpanSlider*>("noise_level")->setUpperPosition(6);
        QCOMPARE(noise->text(), QString("0-6"));
        RunSettingsBlock settings;
        // First copies every field from the current widgets, so writing the block back changes
        // only the two spans set below.
        window.settings_from_widgets(settings);
        settings.NoiseLevel = {2, 5};
        settings.NumScratches = {1, 9};
        window.widgets_from_settings(settings);
        QCOMPARE(noise->text(), QString("2-5"));
        QCOMPARE(scratches->text(), QString("1-9"));
        // The widest value fits its label.
        window.findChild<SpanSlider*>("num_scratches")->setSpan(20, 20);
        QCOMPARE(scratches->text(), QString("20-20"));
        QVERIFY(scratches->fontMetrics().horizontalAdvance(scratches->text()) <= scratches->width());
        // Load Defaults moves both spans back to zero and their labels back to "0-0".
        window.Finger_load_defaults();
        QCOMPARE(noise->text(), QString("0-0"));
        QCOMPARE(scratches->text(), QString("0-0"));
    }

    void spanChangeShowsTheIntervalAsToolTip()
    {
        Fingerprint_Window window;
        // The window is shown before the spans change.
        window.show();
        window.findChild<SpanSlider*>("noise_level")->setUpperPosition(3);
        // QTRY_COMPARE polls until the text matches or its timeout passes. The tip's format, "low
        // - high" with spaces, differs from the value labels' "low-high".
        QTRY_COMPARE(QToolTip::text(), QString("0 - 3"));
        window.findChild<SpanSlider*>("num_scratches")->setSpan(2, 7);
        QTRY_COMPARE(QToolTip::text(), QString("2 - 7"));
        // Hides the tip so it does not stay up into later tests.
        QToolTip::hideText();
    }

    void customSeedEnablesSeedValue()
    {
        Fingerprint_Window window;
        auto* check = window.findChild<QCheckBox*>("customCheck");
        auto* seed = window.findChild<QSpinBox*>("seedVal");
        QVERIFY(!seed->isEnabled());
        check->setChecked(true);
        QVERIFY(seed->isEnabled());
        // Unticking must disable the seed again, not only enable it once.
        check->setChecked(false);
        QVERIFY(!seed->isEnabled());
    }

    void threadDefaults_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("threads");
        // The three rows agree with one fewer than the processor count, but never fewer than one
        // thread: 1 gives 1, 2 gives 1, 4 gives 3.
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("4") << 4 << 3;
    }
    void threadDefaults()
    {
        QFETCH(int, processors);
        QFETCH(int, threads);
        QCOMPARE(default_thread_count(processors), threads);
    }

    void fingerprintLoadDefaults()
    {
        Fingerprint_Window window;
        // Move every widget away from its default first.
        window.findChild<QSpinBox*>("NumOfFinger")->setValue(9);
        window.findChild<QSpinBox*>("ImprPerFinger")->setValue(4);
        window.findChild<QComboBox*>("ClassDistri")->setCurrentIndex(5);
        window.findChild<QLineEdit*>("OutputDir")->setText("elsewhere");
        window.findChild<QCheckBox*>("metaSave")->setChecked(false);
        window.findChild<QSpinBox*>("FingersPerFolder")->setValue(7);
        window.findChild<QSpinBox*>("StartFinger")->setValue(70);
        window.findChild<QComboBox*>("ImageType")->setCurrentIndex(4);
        window.findChild<SpanSlider*>("noise_level")->setSpan(3, 9);
        window.findChild<SpanSlider*>("num_scratches")->setSpan(1, 2);
        window.findChild<QCheckBox*>("customCheck")->setChecked(true);
        window.findChild<QSpinBox*>("seedVal")->setValue(1234);
        window.findChild<QSpinBox*>("threads")->setValue(40);
        window.findChild<QSlider*>("rot_slider")->setValue(33);
        window.findChild<QSlider*>("trans_slider")->setValue(44);
        window.findChild<QCheckBox*>("packShards")->setChecked(true);
        window.findChild<QComboBox*>("sensor")->setCurrentIndex(1);
        // Load Defaults is checked by reading every widget back into a settings block, not widget
        // by widget.
        window.Finger_load_defaults();
        RunSettingsBlock shown;
        window.settings_from_widgets(shown);
        // Every setting as a command-line job without options has it (its
        // Velkor.conf, read over the defaults it starts from), but the directory the
        // job was given, its clock seed, and the threads, which the window proposes.
        const RunSettingsBlock job = command_line_job_settings();
        // The output directory is compared with the window's fixed default, because the job's
        // OutDir was replaced.
        QCOMPARE(QString::fromStdString(shown.OutDir), QString("./FingerPrints"));
        // Threads are compared with what the window proposes, not with the job's setting.
        QCOMPARE(shown.NumThreads, default_thread_count());
        QCOMPARE(shown.NumFingerprints, job.NumFingerprints);
        QCOMPARE(shown.ImprPerFinger, job.ImprPerFinger);
        QCOMPARE(shown.ClassDistr, job.ClassDistr);
        QCOMPARE(shown.StartFinger, job.StartFinger);
        QCOMPARE(shown.FingerPerDir, job.FingerPerDir);
        QCOMPARE(shown.ImageType, job.ImageType);
        QCOMPARE(shown.SaveMetaInfo, job.SaveMetaInfo);
        QCOMPARE(shown.customSeed, job.customSeed);
        QCOMPARE(shown.NoiseLevel.low, job.NoiseLevel.low);
        QCOMPARE(shown.NoiseLevel.high, job.NoiseLevel.high);
        QCOMPARE(shown.NumScratches.low, job.NumScratches.low);
        QCOMPARE(shown.NumScratches.high, job.NumScratches.high);
        QCOMPARE(shown.Rotation, job.Rotation);
        QCOMPARE(shown.Translation, job.Translation);
        QCOMPARE(shown.SeedMode, job.SeedMode);
        QCOMPARE(shown.SaveMinutiae, job.SaveMinutiae);
        QCOMPARE(shown.SaveMinutiaeIso, job.SaveMinutiaeIso);
        QCOMPARE(shown.SaveMasks, job.SaveMasks);
        QCOMPARE(shown.SaveManifest, job.SaveManifest);
        QCOMPARE(shown.SaveFields, job.SaveFields);
        QCOMPARE(shown.SaveClean, job.SaveClean);
        QCOMPARE(shown.Pack, job.Pack);
        QCOMPARE(shown.Sensor, job.Sensor);
        QCOMPARE(shown.Pressure.low, job.Pressure.low);
        QCOMPARE(shown.Pressure.high, job.Pressure.high);
        QCOMPARE(shown.Moisture.low, job.Moisture.low);
        QCOMPARE(shown.Moisture.high, job.Moisture.high);
        QCOMPARE(shown.FrameWidth, job.FrameWidth);
        QCOMPARE(shown.FrameHeight, job.FrameHeight);
        // The custom seed is unticked again and its spin box disabled, and the seed value returns
        // to 1. The seed itself is not compared with the job, as the comment above explains.
        QVERIFY(!window.findChild<QCheckBox*>("customCheck")->isChecked());
        QVERIFY(!window.findChild<QSpinBox*>("seedVal")->isEnabled());
        QCOMPARE(window.findChild<QSpinBox*>("seedVal")->value(), 1);
    }

    void impressionLoadDefaults()
    {
        Impression_Window window;
        window.findChild<QSpinBox*>("ImprPerFinger_2")->setValue(6);
        window.findChild<SpanSlider*>("noise_level")->setSpan(3, 9);
        window.findChild<SpanSlider*>("num_scratches")->setSpan(2, 4);
        window.findChild<QSpinBox*>("threads_2")->setValue(40);
        window.findChild<QSlider*>("rot_slider")->setValue(33);
        // Only the widgets moved above are sure to show a reset; output, input and translation are
        // checked too.
        window.Impression_load_defaults();
        // The command line's, with one impression and the input where the masters of
        // a fingerprint job with the defaults lie.
        const RunSettingsBlock job = command_line_job_settings();
        QCOMPARE(window.findChild<QLineEdit*>("OutputDir_2")->text(), QString("./FingerPrints"));
        QCOMPARE(window.findChild<QLineEdit*>("InputDir")->text(), QString("./FingerPrints/Fingerprints"));
        // One impression, unlike the fingerprint window's default of 0.
        QCOMPARE(window.findChild<QSpinBox*>("ImprPerFinger_2")->value(), 1);
        QCOMPARE(window.findChild<SpanSlider*>("noise_level")->lowerPosition(), 0);
        QCOMPARE(window.findChild<SpanSlider*>("noise_level")->upperPosition(), 0);
        QCOMPARE(window.findChild<SpanSlider*>("num_scratches")->lowerPosition(), 0);
        QCOMPARE(window.findChild<SpanSlider*>("num_scratches")->upperPosition(), 0);
        // Rotation and translation come from the command-line job; the spans must be back at zero.
        QCOMPARE(window.findChild<QSlider*>("rot_slider")->value(), job.Rotation);
        QCOMPARE(window.findChild<QSlider*>("trans_slider")->value(), job.Translation);
        QCOMPARE(window.findChild<QSpinBox*>("threads_2")->value(), default_thread_count());
    }

    void mainWindowKeepsOneChildOfEachKind()
    {
        MainWindow main;
        main.show();
        // The file is written into the test's working directory before the first click, so the new
        // window reads NumFingerprints 7 from it.
        QVERIFY(write_file("Velkor.conf", "<Velkor><FingerprintGen><NumFingerprints value=\"7\"/></FingerprintGen></Velkor>"));
        // QTest::mouseClick on a widget delivers the event straight to the button, so modality
        // does not apply to these clicks.
        QTest::mouseClick(main.findChild<QPushButton*>("fingerprints"), Qt::LeftButton);
        Fingerprint_Window* first = main.fingerprintWindow;
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowModality(), Qt::WindowModal);
        QCOMPARE(first->windowTitle(), QString("Velkor: Fingerprint Generation"));
        // The child is parented to the main window and shown window-modal.
        QCOMPARE(first->parent(), &main);
        QCOMPARE(first->findChild<QSpinBox*>("NumOfFinger")->value(), 7);
        // An unsaved edit is replaced by the file when the window is opened again.
        first->findChild<QSpinBox*>("NumOfFinger")->setValue(9);
        first->close();
        QTest::mouseClick(main.findChild<QPushButton*>("fingerprints"), Qt::LeftButton);
        // The second click reuses the same object and reloads Velkor.conf, so the unsaved 9
        // becomes 7 again.
        QCOMPARE(main.fingerprintWindow, first);
        QCOMPARE(first->findChild<QSpinBox*>("NumOfFinger")->value(), 7);
        first->close();

        // The impression window keeps its edits: it reads ".Velkor.conf", which
        // nothing writes.
        QTest::mouseClick(main.findChild<QPushButton*>("impressions"), Qt::LeftButton);
        Impression_Window* impression = main.impressionWindow;
        QVERIFY(impression && impression->isVisible());
        // Without .Velkor.conf the reopened window still shows 5.
        impression->findChild<QSpinBox*>("threads_2")->setValue(5);
        impression->close();
        QTest::mouseClick(main.findChild<QPushButton*>("impressions"), Qt::LeftButton);
        QCOMPARE(main.impressionWindow, impression);
        QCOMPARE(impression->findChild<QSpinBox*>("threads_2")->value(), 5);
        // Once .Velkor.conf exists, the next opening reads NumThreads 2 from it.
        QVERIFY(write_file(".Velkor.conf", "<Velkor><ImpressionGen><NumThreads value=\"2\"/></ImpressionGen></Velkor>"));
        impression->close();
        QTest::mouseClick(main.findChild<QPushButton*>("impressions"), Qt::LeftButton);
        QCOMPARE(impression->findChild<QSpinBox*>("threads_2")->value(), 2);

        // The shown window-modal child blocks the main window's buttons (a click
        // through the window system, where modality applies).
        QVERIFY(QTest::qWaitForWindowExposed(impression));
        auto* aboutButton = main.findChild<QPushButton*>("about");
        // The click goes to the main window's QWindow at the About button's centre, mapped into
        // the main window's coordinates, so it passes through modality handling.
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, aboutButton->mapTo(&main, aboutButton->rect().center()));
        // Gives the click time to be processed. The blocked click must not have opened an about
        // window.
        QTest::qWait(50);
        QVERIFY(!main.aboutWindow);
        impression->close();
        QTest::qWait(50);

        // Not quite the same spot, so the two clicks do not make a double click.
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {},
                          aboutButton->mapTo(&main, aboutButton->rect().center()) + QPoint(2, 0));
        // QTRY_VERIFY polls until the about window exists.
        QTRY_VERIFY(main.aboutWindow);
        about_Window* about = main.aboutWindow;
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->size(), QSize(441, 406));
        QCOMPARE(about->minimumSize(), about->maximumSize());
        QCOMPARE(about->windowTitle(), QString("About Velkor"));
        // A second click on About keeps the same about window.
        QTest::mouseClick(main.findChild<QPushButton*>("about"), Qt::LeftButton);
        QCOMPARE(main.aboutWindow, about);
        // Removes both settings files so that no later test in this working directory reads them.
        QFile::remove("Velkor.conf");
        QFile::remove(".Velkor.conf");
    }

    // The windows look for the data where the command line does. The working
    // directory of these tests holds none, nor does the test program's, so without
    // VELKOR_DATA a box with the warning icon names the places tried; with it the
    // data is read from there, and only from there.
    void windowsSearchTheDataLikeTheCommandLine()
    {
        // qgetenv returns a null array when the variable is unset. This is what lets the end of
        // the test tell "unset" from "set but empty".
        const QByteArray previous = qgetenv("VELKOR_DATA");
        qunsetenv("VELKOR_DATA");
        QStringList boxes;
        QTimer closer;
        // The timer fires every 20 ms. It records and accepts any active modal message box, so
        // load_filter_bank's blocking warning box is closed without a user.
        connect(&closer, &QTimer::timeout, this, [&boxes] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The icon and the text go into one string, so a single comparison checks both.
                boxes << QString(box->icon() == QMessageBox::Warning ? "warning|" : "other|") + box->text();
                box->accept();
            }
        });
        closer.start(20);
        QVERIFY(!load_filter_bank(nullptr));
        QCOMPARE(boxes.size(), 1);
        // startsWith is used because the box lists further places after the working directory.
        QVERIFY2(boxes[0].startsWith("warning|Error: Not able to find the data (Filterbank, Densitymaps, "
                                     "noise_blob). Places tried:\n   " + QDir::currentPath() + " (working directory)\n"),
                 qPrintable(boxes[0]));

        // VELKOR_DATA is the one place when it is set: its name, not the working
        // directory's data, is what the box tells.
        for (const char* folder : {"Filterbank", "Densitymaps", "noise_blob"})
            QVERIFY(QDir().mkpath(folder));
        // A relative value is reported against the working directory, as the expected text shows:
        // the current path plus "/no data here".
        qputenv("VELKOR_DATA", "no data here");
        QVERIFY(!load_filter_bank(nullptr));
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1], "warning|Error: Not able to find the data (Filterbank, Densitymaps, noise_blob) in " +
                               QDir::currentPath() + "/no data here (VELKOR_DATA)");
        // rmdir succeeds only on empty directories, and these were created empty.
        for (const char* folder : {"Filterbank", "Densitymaps", "noise_blob"})
            QVERIFY(QDir().rmdir(folder));

        qputenv("VELKOR_DATA", VELKOR_BINARY_DIR);
        // With VELKOR_DATA set to the build directory, loading succeeds and no new box appears, so
        // the count stays at 2.
        QVERIFY(load_filter_bank(nullptr));
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(QString::fromStdString(RunSettings.filterBankDir), QString(VELKOR_BINARY_DIR "/Filterbank"));
        QCOMPARE(QString::fromStdString(RunSettings.noiseBlobDir), QString(VELKOR_BINARY_DIR "/noise_blob"));
        // The loaded resources are released and set_defaults is called again, as in initTestCase.
        release_program_resources();
        set_defaults();
        // Restores the variable exactly: unset if it was unset before, otherwise its old value.
        if (previous.isNull())
            qunsetenv("VELKOR_DATA");
        else
            qputenv("VELKOR_DATA", previous);
    }

    void startUpSettings()
    {
        // The whole style sheet is compared, including its runs of spaces.
        QCOMPARE(QString(toolTipStyleSheet),
                 QString("QToolTip {            border: 1px solid darkgray;            padding: 2px;            "
                         "border-radius: 5px;            opacity: 200;            background-color: gray;       "
                         "     color: white;         }"));
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WindowsTest)
#include "test_windows.moc"
