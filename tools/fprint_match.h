#pragma once
// bozorth3 scores between fingerprint images, through the Debian fingerprint
// library's virtual image device: the device is opened on a private socket, an
// image is enrolled by handing it to the device for every enrolment stage, and a
// probe image is verified against an enrolled print. The library decides a match
// at its own threshold; the score it logs is read as well, so a caller can apply
// any threshold.

#include <memory>
#include <opencv2/core.hpp>
#include <string>

struct MatchResult {
    bool completed = false; // false: the device asked for another scan or failed
    bool matched = false;   // the library's own decision
    int score = -1;         // highest bozorth3 score logged for this verification
    int threshold = -1;     // the threshold the library logged with it
    std::string problem;    // the library's message when not completed
};

class FprintMatcher {
public:
    FprintMatcher();
    ~FprintMatcher();
    FprintMatcher(const FprintMatcher&) = delete;
    FprintMatcher& operator=(const FprintMatcher&) = delete;

    // Opens the device; false with a message in `problem` when it cannot.
    bool open(std::string& problem);
    // Enrols an 8-bit image (dark ridges on light) and returns its handle, or -1.
    int enrol(const cv::Mat& gray8);
    // Verifies `probe` against enrolled print `handle`.
    MatchResult verify(int handle, const cv::Mat& probe);

private:
    struct State;
    std::unique_ptr<State> state;
};
