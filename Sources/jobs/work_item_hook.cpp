#include "work_item_hook.h"

#include <atomic>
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

void run_work_item_hook(int64_t item)
{
    const auto hook = std::atomic_load(&itemHook);
    if (hook)
        (*hook)(item);
}
