#pragma once
// The one reader of whole numbers in settings text (options, configuration files,
// windows): leading white space, an optional sign, decimal digits. Anything after
// the digits ends the number; text without digits has no number. Values beyond
// the range of long long saturate.

#include <cstdint>
#include <optional>

// The number at the start of text and where it ends, or nullopt (end = text).
std::optional<long long> leading_integer(const char* text, const char** end = nullptr);

// The number at the start of text, 0 when there is none (the rule of the C
// library's atoi), saturated to the int range.
int leading_int(const char* text);

// The same number taken as an unsigned 32-bit seed: a negative number wraps to its
// unsigned form.
uint32_t leading_seed(const char* text);

// The number when the whole text is one: white space around it is allowed, nothing
// else (no trailing letters, no decimal point, no second number). nullopt
// otherwise, and for numbers beyond the range of long long.
std::optional<long long> whole_number(const char* text);
