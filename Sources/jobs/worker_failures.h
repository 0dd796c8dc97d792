#pragma once
// What a worker does when something fails outside one work item: memory that runs
// out while it reports or hands on its files must not end the process (an
// exception that leaves a thread's event loop aborts it). Each worker keeps a small
// reserve of memory that it gives back when memory has run out, so that it can
// still say why it stopped and end.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

// The gate a job's workers wait at before their first item: the coordinator opens
// it once every worker has its running thread, or closes it for good when some
// could not be had, and the workers then end without making anything.
class start_gate {
public:
    // Worker side: true once the gate is open, false once it is closed.
    bool wait();
    void open();
    void close();

private:
    enum class State { Waiting, Open, Closed };
    std::mutex lock;
    std::condition_variable changed;
    State state = State::Waiting;
};

class memory_reserve {
public:
    explicit memory_reserve(size_t bytes = size_t(4) << 20);
    // Gives the reserve back (once).
    void release() { block.reset(); }

private:
    std::unique_ptr<char[]> block;
};

// The reason of an exception in our words: "out of memory" for std::bad_alloc and
// for the image library's own out-of-memory error, its message otherwise.
std::string exception_reason(const std::exception_ptr& exception);
