/*
 * Picks, for each hot loop, the highest listed instruction-set form the processor supports, with
 * VELKOR_NO_SIMD forcing index 0; every environment switch shares one on/off rule.
 */
#include "fast_forms.h"

#include <cstdlib>

// Off only for null, empty or exactly "0", so "00" and "false" both count as on.
bool switch_value_on(const char* value) { return value && *value && !(value[0] == '0' && value[1] == 0); }

bool environment_switch(const char* name) { return switch_value_on(std::getenv(name)); }

bool processor_has(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Plain:
        return true;
#if defined(__x86_64__) || defined(__i386__)
    case InstructionSet::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case InstructionSet::Avx512Vnni:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vnni");
#endif
    default:
        return false;
    }
}

int chosen_form(std::initializer_list<InstructionSet> forms, const char* noSimd)
{
    if (switch_value_on(noSimd))
        return 0;
    int chosen = 0, index = 0;
    for (InstructionSet set : forms) {
        // Later entries overwrite earlier ones, so a supported entry is not lost to an unsupported
        // one listed before it.
        if (processor_has(set))
            chosen = index;
        ++index;
    }
    return chosen;
}

int chosen_form(std::initializer_list<InstructionSet> forms) { return chosen_form(forms, std::getenv("VELKOR_NO_SIMD")); }
