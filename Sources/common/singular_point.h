#pragma once

struct SingularPoint {
    float x = 0.0f; // column, fingerprint-area coordinates
    float y = 0.0f; // row
};
