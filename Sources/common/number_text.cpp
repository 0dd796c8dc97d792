/*
 * Parses a decimal integer after C white space and an optional sign, clamping large magnitudes to
 * the range of long long. leading_int and leading_seed narrow that value, and whole_number turns
 * away trailing text and clamped values.
 */
#include "number_text.h"

#include <climits>

std::optional<long long> leading_integer(const char* text, const char** end)
{
    if (end)
        *end = text;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return std::nullopt;
    unsigned long long magnitude = 0;
    // A negative number may reach one past LLONG_MAX, so "-9223372036854775808" gives LLONG_MIN
    // itself.
    const unsigned long long limit = negative ? 1ull + LLONG_MAX : LLONG_MAX;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + unsigned(*p - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    if (end)
        *end = p;
    if (negative)
        return magnitude > LLONG_MAX ? LLONG_MIN : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

int leading_int(const char* text)
{
    // Text without a number counts as 0, as in atoi, and the long long is clamped again, so
    // "-99999999999" gives INT_MIN.
    const long long value = leading_integer(text).value_or(0);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

uint32_t leading_seed(const char* text) { return uint32_t(leading_integer(text).value_or(0)); }

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
} // namespace

std::optional<long long> whole_number(const char* text)
{
    const char* end = text;
    const std::optional<long long> value = leading_integer(text, &end);
    if (!value || *value == LLONG_MAX || *value == LLONG_MIN) // saturated: too large to tell
        return std::nullopt;
    while (is_space(*end))
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return value;
}
