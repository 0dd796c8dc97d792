#pragma once

// A closed interval of whole numbers, low first (noise levels, scratch counts).
struct IntPair {
    int low = 0;
    int high = 0;
};
