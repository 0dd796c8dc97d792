#pragma once
// A packed copy of the filter bank, kept next to its image files as
// <bank directory>/bank.pack, so that a start-up reads one file instead of decoding
// 18,000 images. The image files stay the source of truth: the pack records the
// size and modification time of every one of them, and is used only while all of
// them still match; otherwise it is ignored and the images are decoded as usual.
//
// The pack holds the weights the image loader computed (they lie in -46..54, so a
// byte each), made by tools/pack_bank at build time. It belongs to this machine's
// build: the byte order and the layout version are checked, nothing is converted.
// A checksum of its contents, checked at every start-up, keeps a damaged or edited
// pack from giving other masters: such a pack is not used, the images are.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velkor {

constexpr const char* kBankPackName = "bank.pack";

class FilterBank;

// Writes directory/bank.pack from the bank, which must have been loaded from the
// image files in directory just before, with each file's size and time. The file
// is written to a temporary name and renamed, so it appears whole or not at all.
// Returns an empty string, or what went wrong.
std::string write_filter_bank_pack(const std::string& directory, const FilterBank& bank);

// Fills the bank (reset to its dimensions, every filter of side 0) from
// directory/bank.pack if it exists, is whole, has the bank's dimensions and every
// image file still has the recorded size and time. False, with no filter set,
// otherwise.
bool read_filter_bank_pack(const std::string& directory, FilterBank& bank);

// The pack's checksum of size bytes.
uint64_t pack_checksum(const char* data, size_t size);

} // namespace velkor
