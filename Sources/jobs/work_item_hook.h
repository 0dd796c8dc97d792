#pragma once
// Tests make a worker fail on a chosen item: the hook sees the number of each item
// (a fingerprint's number, or an input file's place in an impressions-only job)
// just before a worker makes it, and may throw as the synthesis could (bad_alloc).
// A test that runs the program sets VELKOR_TEST_SIGNAL_AT_ITEM=<item>:<signal>
// instead: the process sends itself the signal just before that item.

#include <cstdint>
#include <functional>

void set_work_item_hook(std::function<void(int64_t item)> hook);
void run_work_item_hook(int64_t item);
