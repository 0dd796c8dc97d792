#include <cstdio>

#include "threaded_app.h"

// Impressions-only jobs land with the impression synthesis.
void threaded_app::noise_start()
{
    std::printf("Impressions-only jobs are not available yet.\n");
    emit finish();
}
