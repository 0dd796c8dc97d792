// The impressions-only reader on arbitrary bytes as an input file. Promises
// checked: it decodes a picture only of exactly 275 x 400 8-bit gray pixels, and
// otherwise names a reason; a file that declares another size is never decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "input_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const InputImage input = decode_input_image(data, size);
    if (input.image.empty() == input.problem.empty())
        std::abort();
    if (!input.image.empty() &&
        (input.image.rows != 400 || input.image.cols != 275 || input.image.type() != CV_8UC1))
        std::abort();
    const std::optional<DeclaredSize> declared = declared_image_size(data, size);
    if (!input.image.empty() && (!declared || declared->width != 275 || declared->height != 400))
        std::abort();
    return 0;
}
