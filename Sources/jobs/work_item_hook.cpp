#include "work_item_hook.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace {
// Set by a test before a job starts, read by the workers.
std::shared_ptr<const std::function<void(int64_t)>> itemHook;
} // namespace

void set_work_item_hook(std::function<void(int64_t item)> hook)
{
    std::atomic_store(&itemHook, hook ? std::make_shared<const std::function<void(int64_t)>>(std::move(hook))
                                      : std::shared_ptr<const std::function<void(int64_t)>>());
}

// Tests of interrupted jobs in a process of their own set
// VELKOR_TEST_SIGNAL_AT_ITEM=<item>:<signal>: the process sends itself the signal
// just before a worker makes that item.
struct SignalAtItem {
    int64_t item = 0;
    int signal = 0;
};

const SignalAtItem& signal_at_item()
{
    static const SignalAtItem wanted = [] {
        SignalAtItem w;
        if (const char* text = std::getenv("VELKOR_TEST_SIGNAL_AT_ITEM")) {
            char* end = nullptr;
            w.item = std::strtoll(text, &end, 10);
            if (end && *end == ':')
                w.signal = std::atoi(end + 1);
        }
        return w;
    }();
    return wanted;
}

void run_work_item_hook(int64_t item)
{
    if (signal_at_item().signal > 0 && item == signal_at_item().item)
        std::raise(signal_at_item().signal);
    const auto hook = std::atomic_load(&itemHook);
    if (hook)
        (*hook)(item);
}
