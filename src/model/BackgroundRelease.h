#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace velmora
{
/** Lets go of `object` on a thread kept for that. Freeing a long song's analysis (hundreds of thousands
    of small buffers and some large ones) takes tens of milliseconds that the message thread should
    spend answering; what is handed over must be reachable from nothing else and must not call back
    into the program when destroyed. Objects still waiting when the program ends are freed then.
    [any thread] */
void releaseSharedInBackground (std::shared_ptr<void> object);

/** Moves `object` into the background release (see releaseSharedInBackground). */
template <typename T>
void releaseInBackground (T&& object)
{
    releaseSharedInBackground (std::make_shared<std::decay_t<T>> (std::forward<T> (object)));
}

/** Waits until everything handed over so far has been freed (for tests and for measuring memory). */
void waitForBackgroundReleases();
} // namespace velmora
