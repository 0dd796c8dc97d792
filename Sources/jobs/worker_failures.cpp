/*
 * Keeps a worker's spare memory, puts an exception's reason into words, and holds workers at a
 * gate the coordinator opens or closes.
 */
#include "worker_failures.h"

#include <cstring>
#include <new>
#include <opencv2/core.hpp>

memory_reserve::memory_reserve(size_t bytes) : block(new char[bytes])
{
    // Touched, so that the pages are really the process's.
    std::memset(block.get(), 0, bytes);
}

std::string exception_reason(const std::exception_ptr& exception)
{
    try {
        // Rethrowing sorts the exception by type; std::bad_alloc and cv::Exception must be caught
        // before std::exception, which both derive from.
        std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const cv::Exception& e) {
        return e.code == cv::Error::StsNoMem ? "out of memory" : e.err;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

bool start_gate::wait()
{
    std::unique_lock<std::mutex> guard(lock);
    // Either open or close ends the wait, including one that came before the wait started.
    changed.wait(guard, [this] { return state != State::Waiting; });
    return state == State::Open;
}

void start_gate::open()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        state = State::Open;
    }
    changed.notify_all();
}

void start_gate::close()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        state = State::Closed;
    }
    changed.notify_all();
}
