#pragma once
// Minutiae files: the NIST .xyt text that the bozorth3 matcher reads, and an
// ISO/IEC 19794-2:2005 finger minutiae record with one finger view.
//
// .xyt: one minutia a line, "x y theta quality", whole numbers separated by single
// blanks, ended by a newline. x is the column; y counts rows up from the bottom of
// the image (image height - row); theta is in degrees 0..359, counter-clockwise from
// the +x axis, pointing away from the ridge of an ending (out of a bifurcation's
// valley), the opposite of our direction; quality is 1..100.
//
// ISO record (all numbers big-endian): a 24-byte header ("FMR\0", " 20\0", the
// record length in 4 bytes, capture equipment 0, the image width and height, 197 x
// 197 pixels per centimetre for 500 ppi, one finger view, a reserved 0), the view
// header (finger position 0 unknown, view 0 and impression type 0 live-scan plain,
// the finger quality, the minutia count), 6 bytes a minutia (type in the top two
// bits over a 14-bit x: 01 ending, 10 bifurcation; a 14-bit y, row from the top;
// (00 for a minutia of unknown type); the angle in units of 360/256 degrees
// counter-clockwise from the +x axis, our
// direction; the quality) and no extended data (a 2-byte length of 0). A view
// holds at most 255 minutiae: when there are more, the best of them by quality are
// written.

#include <cstdint>
#include <string>
#include <vector>

#include "minutiae.h"

namespace minutiae {

constexpr int isoPixelsPerCentimetre = 197; // 500 ppi
constexpr int isoMaximumMinutiae = 255;

// The .xyt text of minutiae found in an image imageHeight rows high.
std::string xyt_text(const std::vector<Minutia>& found, int imageHeight);

// What a record says of its one finger view: the finger's position (0 unknown,
// which it always is for a synthetic finger), the view's number (impression k has
// view k - 1, modulo 16: the field has four bits; the master view 0) and the
// finger's quality (0 .. 100).
struct RecordView {
    int fingerPosition = 0;
    int viewNumber = 0;
    int fingerQuality = 100;
};

// The ISO/IEC 19794-2:2005 record of minutiae found in an image of imageWidth x
// imageHeight pixels.
std::vector<uint8_t> iso_record(const std::vector<Minutia>& found, int imageWidth, int imageHeight,
                                const RecordView& view = {});

// The ISO/IEC 19794-2:2011 record (format version "030"): a 15-byte general header
// ("FMR\0", "030\0", the record length in 4 bytes, 1 representation, no device
// certification blocks), then the representation: its length in 4 bytes, the
// capture date and time not given (9 bytes of 0xFF), capture device technology,
// vendor and type unknown (1 + 2 + 2 bytes of 0), no quality blocks (1 byte 0), the
// finger position, the representation number (the view number), 197 x 197 pixels
// per centimetre, impression type 0 (live-scan plain), the image's width and
// height, one byte with the minutia field length 6 in its high half and ridge
// ending type 0 in its low half, the minutia count, 6 bytes a minutia as in the
// 2005 record, and no extended data (2 bytes of 0).
std::vector<uint8_t> iso2011_record(const std::vector<Minutia>& found, int imageWidth, int imageHeight,
                                    const RecordView& view);

// The ANSI INCITS 378-2004 record: "FMR\0", " 20\0", the record length in 2 bytes
// (or 2 bytes of 0 and the length in 4 beyond 65535), the CBEFF product identifier
// (4 bytes of 0: not registered), capture equipment 0, the image's width and
// height, 197 x 197 pixels per centimetre, one finger view, a reserved 0; the view
// header (finger position, view number over impression type 0, the finger quality,
// the minutia count) and 6 bytes a minutia as in the ISO records but for the angle,
// in units of 2 degrees (0 .. 179); no extended data (2 bytes of 0).
std::vector<uint8_t> ansi378_record(const std::vector<Minutia>& found, int imageWidth, int imageHeight,
                                    const RecordView& view);

// The ids beside the .xyt text (the .ids file of a job with a protocol): one line
// per minutia, in the .xyt file's order, the master's number of the minutia
// (Minutia::id).
std::string ids_text(const std::vector<Minutia>& found);

// Minutiae from .xyt text of an image imageHeight rows high: every line that is not
// blank holds four whole numbers; the type is Other (the text does not give it),
// the direction is the line's theta turned back by 180 degrees; the id is the
// line's number (0 the first). False (and nothing
// in found) when a line is not of that form.
bool read_xyt(const std::string& text, int imageHeight, std::vector<Minutia>& found);

} // namespace minutiae

// Minutiae files of an image of width x height pixels: the .xyt text at xytPath
// and, when recordPath is not empty, the ISO record; paths that could not be
// written are appended to failed.
void write_minutiae_files(const std::vector<minutiae::Minutia>& found, const std::string& xytPath,
                          const std::string& recordPath, int width, int height, std::vector<std::string>& failed);
