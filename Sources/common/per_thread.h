#pragma once
// One T per thread, for buffers a function keeps from call to call, without the
// C library's list of per-thread destructors: a `thread_local` object with a
// destructor is entered in that list when a thread first uses it, and an entry
// that cannot be allocated (memory has run out) ends the process on the spot. Here
// the thread's T is made with new, whose failure throws as any allocation does, and
// deleted when the thread ends through one process-wide key per T.
//
// Each T is its own slot: give each use a type of its own (a struct of the
// function's buffers).

#include <pthread.h>

template <typename T>
T& per_thread()
{
    static const pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, [](void* value) { delete static_cast<T*>(value); });
        return k;
    }();
    thread_local T* value = nullptr; // trivially destructible: no entry in the list
    if (!value) {
        value = new T();
        pthread_setspecific(key, value);
    }
    return *value;
}
