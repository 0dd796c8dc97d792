// A step for the tests of the step list alone, on only with VELKOR_TEST_STEP: it
// draws one value of a stream of its own per impression and records it as
// test_mark, and changes nothing else, so the other steps' draws stay as they are.
#include "fast_forms.h"
#include "impression_pipeline.h"

namespace noise {

namespace {

bool switched_on(const ImpressionSettings&)
{
    static const bool on = environment_switch("VELKOR_TEST_STEP");
    return on;
}

void draw_mark(ImpressionWork& work) { work.result.stepValues["test_mark"] = impression_random_unit(work.stream); }

void record_mark(const velkor::ImpressionResult& result, DrawnValues& out)
{
    out.number("test_mark", result.step_value("test_mark"), 3);
}

} // namespace

extern const ImpressionStep testMarkStep = {"test mark", Stream::TestMark, switched_on, draw_mark, record_mark};

} // namespace noise
