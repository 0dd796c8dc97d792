// Writes the fuzzers' seed corpora into the directory given:
//   <dir>/input_image   275 x 400 gray pictures in the four input formats, cut
//                       short copies of them, one of another size
//   <dir>/settings_parse settings files of both sections, as the writers make
//                        them, and a few damaged ones
//   <dir>/settings_merge the same files, each after each of the four bytes that
//                        choose the section and the writer
//   <dir>/command_line  argument vectors (arguments separated by zero bytes)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes the bytes exactly as given, in binary mode, so encoded images and zero-separated
// arguments keep every byte; an existing file of that name is replaced.
void put(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Ridges of a sort: concentric rings, dark on white.
cv::Mat picture(int cols, int rows)
{
    // The picture starts all white (255), then gets 22 rings of grey level 40 and thickness 3,
    // with radii 10, 19, ... 199, round the centre; on a 40 x 30 picture most rings fall outside
    // and are clipped.
    cv::Mat image(rows, cols, CV_8UC1, cv::Scalar(255));
    for (int r = 10; r < 200; r += 9)
        cv::circle(image, {cols / 2, rows / 2}, r, cv::Scalar(40), 3);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("Usage: make_corpus <directory>\n");
        return 2;
    }
    const fs::path top = argv[1];
    for (const char* sub : {"input_image", "settings_parse", "settings_merge", "command_line"})
        fs::create_directories(top / sub);

    // Each of the four formats gives three files: a whole 275 x 400 picture, the first half of its
    // encoded bytes, and a whole 40 x 30 picture whose declared size the input reader must refuse.
    for (const char* type : {"png", "jpg", "bmp", "tif"}) {
        std::vector<uchar> bytes;
        cv::imencode(std::string(".") + type, picture(275, 400), bytes);
        const std::string whole(bytes.begin(), bytes.end());
        put(top / "input_image" / (std::string("whole.") + type), whole);
        // Integer halving rounds down: an encoding of 1001 bytes keeps its first 500.
        put(top / "input_image" / (std::string("half.") + type), whole.substr(0, whole.size() / 2));
        std::vector<uchar> other;
        cv::imencode(std::string(".") + type, picture(40, 30), other);
        put(top / "input_image" / (std::string("small.") + type), std::string(other.begin(), other.end()));
    }

    // This text opens the root element but does not close it, so every file below adds
    // "</Velkor>\n" or the impression section; cut.conf uses it alone and stays unclosed.
    const std::string fingerprint =
        "<Velkor>\n <FingerprintGen>\n  <NumFingerprints value=\"12\"/>\n  <ClassDistr value=\"3\"/>\n"
        "  <StartFinger value=\"1\"/>\n  <FingerPerDir value=\"4\"/>\n  <ImageType value=\"3\"/>\n"
        "  <SaveMetaInfo value=\"1\"/>\n  <customSeed value=\"1\" seedValue=\"123\"/>\n"
        "  <ImprPerFinger value=\"2\"/>\n  <OutDir value=\"./out\"/>\n  <NumThreads value=\"2\"/>\n"
        "  <NoiseLevel low=\"0\" high=\"3\"/>\n  <NumScratches low=\"1\" high=\"4\"/>\n"
        "  <Rotation value=\"8\"/>\n  <Translation value=\"4\"/>\n  <SeedMode value=\"index\"/>\n"
        "  <SaveMinutiae value=\"1\" iso=\"1\"/>\n  <SaveMasks value=\"0\"/>\n  <SaveManifest value=\"1\"/>\n"
        "  <Pack value=\"tar\"/>\n </FingerprintGen>\n";
    const std::string impression =
        " <ImpressionGen>\n  <ImprPerFinger value=\"2\"/>\n  <OutDir value=\"./Impressions\"/>\n"
        "  <NumThreads value=\"1\"/>\n  <NoiseLevel low=\"0\" high=\"0\"/>\n  <NumScratches low=\"1\" high=\"4\"/>\n"
        "  <Rotation value=\"0\"/>\n  <Translation value=\"0\"/>\n  <customSeed value=\"0\" seedValue=\"2000\"/>\n"
        " </ImpressionGen>\n";
    // nested.conf holds NumFingerprints twice, once inside an extra element, and neither root is
    // Velkor; out_of_range.conf gives ClassDistr 7, past the 0 .. 6 classes the library's settings
    // list.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"both.conf", fingerprint + impression + "</Velkor>\n"},
        {"fingerprint.conf", fingerprint + "</Velkor>\n"},
        {"impression.conf", "<Velkor>\n" + impression + "</Velkor>\n"},
        {"nested.conf", "<a><b><FingerprintGen><group><NumFingerprints value=\"3\"/></group>"
                        "<NumFingerprints value=\"5\"/></FingerprintGen></b></a>"},
        {"cut.conf", fingerprint.substr(0, fingerprint.size() / 2)},
        {"out_of_range.conf",
         "<Velkor><FingerprintGen><ClassDistr value=\"7\"/><NumThreads value=\"100000\"/></FingerprintGen></Velkor>"},
    };
    for (const auto& [name, text] : files) {
        put(top / "settings_parse" / name, text);
        // The prefix byte is read by the merge fuzzer, where bit 0 picks ImpressionGen and bit 1 a
        // window's writer, so 0 .. 3 covers every pairing; for example "3-both.conf" starts with
        // byte 3.
        for (char choice = 0; choice < 4; ++choice)
            put(top / "settings_merge" / (std::to_string(int(choice)) + "-" + name), std::string(1, choice) + text);
    }

    const std::vector<std::vector<std::string>> commands = {
        {"-num", "3", "-npd", "2", "-ni", "2", "-outdir", "out", "-numT", "2", "-seed", "7"},
        {"-noise", "0 3", "-scratch", "1 4", "-rot", "8", "-trans", "4", "-itype", "png", "-cdist", "whirl"},
        {"-impr", "-indir", "in", "-ni", "1", "-outdir", "out"},
        {"-start", "5", "-num", "4", "-seedmode", "index", "-pack", "tar", "-npd", "4"},
        {"-minutiae", "iso", "-masks", "-manifest", "-keep", "-seedmode", "index", "-setup"},
        {"-h"},
        {"-num", "abc"},
        {"-cfg", "/dev/null", "-num", "2"},
    };
    int n = 0;
    for (const auto& words : commands) {
        std::string bytes;
        // Zero bytes go only between words, never after the last, because the command-line fuzzer
        // splits at each zero and keeps the final word too; {"-h"} becomes just the two bytes
        // "-h".
        for (size_t i = 0; i < words.size(); ++i)
            bytes += (i ? std::string(1, '\0') : std::string()) + words[i];
        // The counter is incremented before use, so the files are named args1 through args8.
        put(top / "command_line" / ("args" + std::to_string(++n)), bytes);
    }
    return 0;
}
