#pragma once
// Concurrent-perform loops: run a function once per index on a worker pool and return when
// every iteration has finished.
#include <cstddef>
#include <functional>

namespace k58 {

// Calls fn(i) for every i in 0…count − 1, spread over the pool, each index its own task (the
// loops this serves have from a few dozen to a few thousand iterations of tens of
// microseconds or more, such as one row or slice of a colour cube).
// maxConcurrency > 0 caps the number of threads taking part; 1 runs every iteration on the
// calling thread in ascending order. An exception thrown by fn reaches the caller once the
// loop has stopped.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& fn, int maxConcurrency = 0);
// Runs fn so that a thread waiting inside it for fn's own parallel loops takes up no other
// work of the pool meanwhile: a short job beside a long one (the colour cloud beside a
// preview render) would otherwise wait for a piece of the long one it picked up.
void isolated(const std::function<void()>& fn);
// The same for long background work (whole photos): on threads of its own, a core fewer, at a
// lower scheduling priority than the window's threads and pausing while the window renders
// (InteractiveScope), so the pool stays free for the window's parallel work (a render it waits
// for) and the window's threads get the cores first. What an iteration runs in parallel inside
// stays on its thread.
void parallelForInBackground(std::size_t count, const std::function<void(std::size_t)>& fn);
// How many threads background loops run on.
int backgroundConcurrency();
// The cores this process may run on (taskset, a container's set), not the machine's count.
int usableCores();
// Photos a batch works on at once: half of those cores, at least two.
int batchWidth();

// While one lives, the window is drawing what the user looks at (a preview render, a drag's
// frames): background work holds back at its next pause until none has lived for a moment
// (the next frame of a drag follows within it). Safe from any thread; scopes nest.
class InteractiveScope {
public:
    InteractiveScope();
    ~InteractiveScope();
    InteractiveScope(const InteractiveScope&) = delete;
    InteractiveScope& operator=(const InteractiveScope&) = delete;
};
// Whether interactive work runs or has just ended.
bool interactiveWorkRunning();
// A pause of background work (between photos, between networks): on a background thread it
// waits while interactive work runs, at most about a second at a time and then not again for a
// tenth of one, so background work still moves during a long drag and a wait for it ends; on
// any other thread it returns at once.
void yieldToInteractive();
// Runs fn; on a background thread while interactive work runs, on the calling thread alone,
// none of the pool's workers taking part, so a long step of background work started during a
// drag leaves the pool to the window's frames.
void aloneWhileInteractive(const std::function<void()>& fn);
// The pause at the start of a tile of a pass over a picture: yieldToInteractive's, so a render on
// a background thread holds back between its tiles while the window draws, not only between
// its stages; on the pool's threads and the window's it costs a thread-local read.
inline void pauseBetweenTiles() { yieldToInteractive(); }
// Lowers the calling thread for good (a higher nice value) and makes its pauses wait for
// interactive work: the threads of background loops and of the scheduler's utility jobs.
void becomeBackgroundThread();
// Whether the calling thread is one of those.
bool onBackgroundThread();
// Names the calling thread as the system's tools show it (per-thread traces, `top -H`, a
// debugger); at most 15 characters, a longer name leaves the thread as it was.
void nameThisThread(const char* name);

}  // namespace k58
