#pragma once
// Where the hot loops choose their fast forms, by one rule, and the one reader of
// the environment switches that force the plain reference forms:
//   VELKOR_NO_SIMD               the loops' forms without vector instructions
//   VELKOR_REFERENCE_FILTER      the ridge growth's reference passes
//   VELKOR_REFERENCE_IMPRESSIONS the impression steps' reference conversions
//   VELKOR_REFERENCE_MINUTIAE    the minutiae's reference thinning
// Every form of a loop gives the same output; the switches are for debugging and
// for the tests and benchmarks that compare the forms.

#include <initializer_list>

// Whether the environment switch `name` is on: set to anything but nothing or "0".
bool environment_switch(const char* name);
// The same rule for a value already read ("1", "0", nullptr).
bool switch_value_on(const char* value);

enum class InstructionSet { Plain, Avx2, Avx512Vnni };

// Whether this processor runs the instruction set (Plain always).
bool processor_has(InstructionSet set);

// The form a loop runs, of those it has, listed from its plain form up: the last
// whose instruction set the processor has, or the first (the plain one) when
// VELKOR_NO_SIMD is on. The index in the list.
int chosen_form(std::initializer_list<InstructionSet> forms);
// The same with the switch's value given ("1": the plain form).
int chosen_form(std::initializer_list<InstructionSet> forms, const char* noSimd);
