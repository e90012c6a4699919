#pragma once
// Work handed from one thread to another. Qt's event queue carries it, and its locks live in the Qt
// libraries, which the race checker does not see into; so every hand-over here marks its own
// happens-before edge. A checked build then judges what our code does on both sides, and a real race
// (data touched outside the hand-over) still shows.
#include <functional>

class QObject;

#if defined(__SANITIZE_THREAD__)
#define VELK_RACE_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELK_RACE_CHECKED 1
#endif
#endif

#ifdef VELK_RACE_CHECKED
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

// Everything this thread wrote before HandoverRelease(token) is seen by a thread after its
// HandoverAcquire(token). Nothing outside a race-checked build.
inline void HandoverRelease(const void *token)
{
#ifdef VELK_RACE_CHECKED
    __tsan_release(const_cast<void *>(token));
#else
    (void)token;
#endif
}

inline void HandoverAcquire(const void *token)
{
#ifdef VELK_RACE_CHECKED
    __tsan_acquire(const_cast<void *>(token));
#else
    (void)token;
#endif
}

// Runs fn on context's thread after the events already queued there, unless context is gone by then.
// From context's own thread it is queued too.
void PostCall(QObject *context, std::function<void()> fn);

// Runs fn on context's thread and waits until it ran; at once when called on that thread. False when
// fn did not run (no context, or it went away first). The caller must not hold what fn needs.
bool SendCall(QObject *context, std::function<void()> fn);
