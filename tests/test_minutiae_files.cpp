// The minutiae files: the .xyt lines and the ISO/IEC 19794-2:2005 record, byte for
// byte, and writing them whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fingerprint_writer.h"
#include "minutiae_files.h"

using minutiae::Minutia;
using minutiae::MinutiaType;

namespace {

constexpr double degree = 3.141592653589793 / 180;

Minutia minutia(int x, int y, double degrees, MinutiaType type, int quality)
{
    return {x, y, degrees * degree, type, quality};
}

} // namespace

// x stays, y counts up from the bottom, theta is turned half a turn and kept in
// 0..359 after rounding.
TEST(MinutiaeFiles, XytLinesFollowTheNistConventions)
{
    const std::vector<Minutia> found = {
        minutia(10, 20, 90, MinutiaType::RidgeEnding, 80),
        minutia(100, 399, 0, MinutiaType::Bifurcation, 100),
        minutia(5, 0, 350, MinutiaType::RidgeEnding, 1),
        minutia(7, 100, 359.6, MinutiaType::RidgeEnding, 55),
        minutia(8, 101, 179.6, MinutiaType::RidgeEnding, 55),
    };
    EXPECT_EQ(minutiae::xyt_text(found, 400), "10 380 270 80\n"
                                              "100 1 180 100\n"
                                              "5 400 170 1\n"
                                              "7 300 180 55\n"
                                              "8 299 0 55\n");
    EXPECT_EQ(minutiae::xyt_text({}, 400), "");
}

TEST(MinutiaeFiles, IsoRecordHoldsHeaderViewAndMinutiae)
{
    const std::vector<Minutia> found = {
        minutia(10, 20, 90, MinutiaType::RidgeEnding, 80),
        minutia(100, 399, 0, MinutiaType::Bifurcation, 100),
    };
    const std::vector<uint8_t> expected = {
        'F', 'M', 'R', 0, ' ', '2', '0', 0, // format and version
        0, 0, 0, 42,                        // record length
        0, 0,                               // capture equipment
        0x01, 0x13, 0x01, 0x90,             // 275 x 400
        0, 197, 0, 197,                     // pixels per centimetre
        1, 0,                               // one view, reserved
        0, 0, 100, 2,                       // finger unknown, view 0 plain live-scan, quality, count
        0x40, 10, 0, 20, 64, 80,            // ending at (10, 20), 90 degrees
        0x80, 100, 0x01, 0x8F, 0, 100,      // bifurcation at (100, 399), 0 degrees
        0, 0,                               // no extended data
    };
    EXPECT_EQ(minutiae::iso_record(found, 275, 400), expected);

    // Angles in units of 1.40625 degrees, a full turn wrapping to 0.
    const std::vector<uint8_t> turned =
        minutiae::iso_record({minutia(1, 1, 359.4, MinutiaType::RidgeEnding, 1),
                              minutia(1, 1, 180, MinutiaType::RidgeEnding, 1)}, 275, 400);
    EXPECT_EQ(turned[28 + 4], 0);
    EXPECT_EQ(turned[34 + 4], 128);
}

// The layouts of ISO/IEC 19794-2:2011 and ANSI INCITS 378-2004, byte by byte, with a
// view number and a finger position given: the same two minutiae as above.
TEST(MinutiaeFiles, Iso2011AndAnsiRecordsFollowTheirLayouts)
{
    const std::vector<Minutia> found = {
        minutia(10, 20, 90, MinutiaType::RidgeEnding, 80),
        minutia(100, 399, 0, MinutiaType::Bifurcation, 100),
    };
    minutiae::RecordView view;
    view.viewNumber = 3;
    view.fingerPosition = 2;
    const std::vector<uint8_t> iso2011 = {
        'F', 'M', 'R', 0, '0', '3', '0', 0,  // format and version 030
        0, 0, 0, 61,                         // record length: 15 + 46
        0, 1,                                // one finger representation
        0,                                   // no device certification blocks
        0, 0, 0, 46,                         // representation length: 32 + 2 x 6 + 2
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // capture date and time not given
        0,                                   // capture device technology unknown
        0, 0, 0, 0,                          // vendor and device type unknown
        0,                                   // no quality blocks
        2,                                   // finger position
        3,                                   // representation number (the view)
        0, 197, 0, 197,                      // pixels per centimetre
        0,                                   // impression type: live-scan plain
        0x01, 0x13, 0x01, 0x90,              // 275 x 400
        0x60,                                // 6-byte minutiae, ridge ending type 0
        2,                                   // minutiae
        0x40, 10, 0, 20, 64, 80,             // ending at (10, 20), 90 degrees in 360/256
        0x80, 100, 0x01, 0x8F, 0, 100,       // bifurcation at (100, 399), 0 degrees
        0, 0,                                // no extended data
    };
    EXPECT_EQ(minutiae::iso2011_record(found, 275, 400, view), iso2011);
    const std::vector<uint8_t> ansi = {
        'F', 'M', 'R', 0, ' ', '2', '0', 0, // format and version
        0, 44,                              // record length in 2 bytes
        0, 0, 0, 0,                         // CBEFF product identifier
        0, 0,                               // capture equipment
        0x01, 0x13, 0x01, 0x90,             // 275 x 400
        0, 197, 0, 197,                     // pixels per centimetre
        1, 0,                               // one view, reserved
        2, 0x30, 100, 2,                    // finger 2, view 3 over type 0, quality, count
        0x40, 10, 0, 20, 45, 80,            // ending, 90 degrees in units of 2
        0x80, 100, 0x01, 0x8F, 0, 100,      // bifurcation, 0 degrees
        0, 0,                               // no extended data
    };
    EXPECT_EQ(minutiae::ansi378_record(found, 275, 400, view), ansi);
    // ISO 2005 with the view: the view byte alone changes.
    std::vector<uint8_t> iso2005 = minutiae::iso_record(found, 275, 400);
    iso2005[24] = 2;
    iso2005[25] = 0x30;
    EXPECT_EQ(minutiae::iso_record(found, 275, 400, view), iso2005);
    // ANSI angles: 359 degrees rounds to 180 units, a full turn, so 0; 181 to 91.
    const std::vector<uint8_t> turned = minutiae::ansi378_record(
        {minutia(1, 1, 359, MinutiaType::RidgeEnding, 1), minutia(1, 1, 181, MinutiaType::RidgeEnding, 1)}, 275, 400, {});
    EXPECT_EQ(turned[30 + 4], 0);
    EXPECT_EQ(turned[36 + 4], 91);
}

// A record longer than 65535 bytes (the limit of a 2-byte length) is not possible
// with 255 minutiae; the ANSI header's long form is the one the length needs:
// checked on the length alone, with the largest record.
TEST(MinutiaeFiles, AnsiRecordOfTheMostMinutiaeKeepsTheShortLength)
{
    std::vector<Minutia> found(300, minutia(3, 4, 10, MinutiaType::Bifurcation, 60));
    const std::vector<uint8_t> record = minutiae::ansi378_record(found, 275, 400, {});
    ASSERT_EQ(record.size(), 26u + 4 + 255 * 6 + 2);
    EXPECT_EQ(record[8] << 8 | record[9], int(record.size()));
}

// A view holds 255 minutiae: of 300, the 45 of the lowest quality (spread over the
// list) are left out, the others stay in their order.
TEST(MinutiaeFiles, IsoRecordKeepsTheBest255Minutiae)
{
    std::vector<Minutia> found;
    for (int k = 0; k < 300; ++k)
        found.push_back(minutia(k, 5, 0, MinutiaType::RidgeEnding, k % 20 < 3 ? 1 : 50));
    const std::vector<uint8_t> record = minutiae::iso_record(found, 275, 400);
    ASSERT_EQ(record.size(), 24u + 4 + 255 * 6 + 2);
    EXPECT_EQ(record[11], (record.size() & 0xFF));
    EXPECT_EQ(record[10], (record.size() >> 8));
    EXPECT_EQ(record[27], 255);
    int previousX = -1;
    for (int k = 0; k < 255; ++k) {
        const size_t at = 28 + 6 * size_t(k);
        const int x = (record[at] & 0x3F) << 8 | record[at + 1];
        EXPECT_GT(x, previousX);
        previousX = x;
        EXPECT_EQ(record[at + 5], 50) << "minutia " << k;
    }
}

TEST(MinutiaeFiles, WritesWholeFilesOrReportsTheFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<Minutia> found = {minutia(10, 20, 90, MinutiaType::RidgeEnding, 80)};

    const QString xyt = dir.filePath("1.xyt");
    const QString iso = dir.filePath("1.iso");
    std::vector<std::string> failed;
    write_minutiae_files(found, xyt.toStdString(), iso.toStdString(), 275, 400, failed);
    EXPECT_TRUE(failed.empty());
    QFile text(xyt);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll().toStdString(), "10 380 270 80\n");

    QFile record(iso);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray bytes = record.readAll();
    const std::vector<uint8_t> expected = minutiae::iso_record(found, 275, 400);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    const std::string missing = dir.filePath("no such directory/1").toStdString();
    write_minutiae_files(found, missing + ".xyt", missing + ".fmr", 275, 400, failed);
    EXPECT_EQ(failed, (std::vector<std::string>{missing + ".xyt", missing + ".fmr"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
}
