/*
 * Puts a layer between a libpulse context and the mainloop it runs on. For every event the context
 * creates, a heap record here is paired with an event of the inner interface, and the record's
 * address is handed out as the opaque event pointer. Inner callbacks reach the record first and
 * are forwarded with this object's own interface. After a forwarded read, ioReady() may call
 * hold(), which turns input off and arms one timer shared by the descriptors; periodEnded() or
 * setPaced(false) turns it on again through releaseAll(). Records handed out are deleted in the
 * inner destroy callbacks, not in the free calls.
 */
#include "transcription/PulseReadPacer.h"

#include <pulse/timeval.h>

#include <algorithm>
#include <poll.h>

// The inner event's mask is `wanted`, less the input flag while `held`. Keeping the two apart lets
// the caller change its mask during a hold without ending the hold or losing the change.
struct PulseReadPacer::Io {
    PulseReadPacer *owner;
    pa_io_event *inner = nullptr;
    int fd;
    pa_io_event_flags_t wanted; // what the caller asked for
    pa_io_event_cb_t callback;
    void *userdata;
    pa_io_event_destroy_cb_t destroy = nullptr;
    bool held = false;  // input is off until the period ends
    bool freed = false; // the caller has let go; the inner event goes with the mainloop's next clean-up
};

namespace {

// A timer or deferred event of the wrapped interface, whose callbacks get this interface.
template <typename Event, typename Callback, typename Destroy> struct Wrapped {
    PulseReadPacer *owner;
    Event *inner = nullptr;
    Callback callback;
    void *userdata;
    Destroy destroy = nullptr;
};

} // namespace

// Structs of their own, not aliases of the template, because the header forward-declares them as
// nested structs.
struct PulseReadPacer::Time : Wrapped<pa_time_event, pa_time_event_cb_t, pa_time_event_destroy_cb_t> {};
struct PulseReadPacer::Defer : Wrapped<pa_defer_event, pa_defer_event_cb_t, pa_defer_event_destroy_cb_t> {};

namespace {

// Undoes the cast of event(): valid only for a pointer that ioNew() returned, not for an event of
// the inner interface.
PulseReadPacer::Io &io(pa_io_event *event)
{
    return *reinterpret_cast<PulseReadPacer::Io *>(event);
}

pa_io_event *event(PulseReadPacer::Io *io)
{
    return reinterpret_cast<pa_io_event *>(io);
}

PulseReadPacer::Time &time(pa_time_event *event)
{
    return *reinterpret_cast<PulseReadPacer::Time *>(event);
}

PulseReadPacer::Defer &defer(pa_defer_event *event)
{
    return *reinterpret_cast<PulseReadPacer::Defer *>(event);
}

// Asks without blocking (zero timeout). A failed poll counts as nothing to read.
bool readable(int fd)
{
    pollfd descriptor{fd, POLLIN, 0};
    return ::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & POLLIN);
}

} // namespace

// The list follows the field order of pa_mainloop_api, with this object first as userdata; the
// static functions that create events, and quit(), find the pacer through it.
PulseReadPacer::PulseReadPacer(const pa_mainloop_api *inner, pa_usec_t periodUs)
    : m_api{this,      &ioNew,          &ioEnable, &ioFree,      &ioSetDestroy, &timeNew,         &timeRestart,
            &timeFree, &timeSetDestroy, &deferNew, &deferEnable, &deferFree,    &deferSetDestroy, &quit}
    , m_inner(const_cast<pa_mainloop_api *>(inner))
    , m_periodUs(periodUs)
{
}

pa_io_event *PulseReadPacer::ioNew(pa_mainloop_api *api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb,
                                   void *userdata)
{
    auto *self = static_cast<PulseReadPacer *>(api->userdata);
    // Made before the inner event because its address is that event's userdata; `inner` is filled
    // in once the event exists.
    auto *io = new Io{self, nullptr, fd, events, cb, userdata};
    io->inner = self->m_inner->io_new(self->m_inner, fd, events, &ioReady, io);
    if (!io->inner) {
        delete io;
        return nullptr;
    }
    self->m_inner->io_set_destroy(io->inner, &ioDestroyed);
    self->m_ios.push_back(io);
    return event(io);
}

void PulseReadPacer::ioEnable(pa_io_event *e, pa_io_event_flags_t events)
{
    Io &io = ::io(e);
    io.wanted = events;
    // Changes to output, hang-up and error flags take effect at once even during a hold; only
    // input waits for releaseAll().
    io.owner->m_inner->io_enable(io.inner, io.held ? pa_io_event_flags_t(events & ~PA_IO_EVENT_INPUT) : events);
}

void PulseReadPacer::ioFree(pa_io_event *e)
{
    Io &io = ::io(e);
    // Only a mark: the record stays in m_ios until the inner event is destroyed, and the flag
    // keeps releaseAll() from enabling an event already freed.
    io.freed = true;
    io.owner->m_inner->io_free(io.inner);
}

void PulseReadPacer::ioSetDestroy(pa_io_event *e, pa_io_event_destroy_cb_t cb)
{
    io(e).destroy = cb;
}

void PulseReadPacer::ioReady(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t events, void *userdata)
{
    auto *io = static_cast<Io *>(userdata);
    PulseReadPacer *self = io->owner;
    // The caller reads first, and the conditions are tested afterwards, since the callback may
    // free the event, change its mask or turn pacing off.
    io->callback(&self->m_api, event(io), fd, events, io->userdata);
    // Freed in the callback, the record stays until the mainloop destroys the inner event.
    if (io->freed || !self->m_paced || !(events & PA_IO_EVENT_INPUT) || !(io->wanted & PA_IO_EVENT_INPUT)) return;
    // Data still waiting means no hold, so the loop calls again at once. With two packets queued
    // and one taken per call, the first call leaves input on and the second, finding the socket
    // empty, starts the hold.
    if (!readable(fd)) self->hold(*io);
}

void PulseReadPacer::ioDestroyed(pa_mainloop_api *, pa_io_event *, void *userdata)
{
    auto *io = static_cast<Io *>(userdata);
    PulseReadPacer *self = io->owner;
    // The caller's destroy callback still needs the record, so it runs first; the record then
    // leaves m_ios before it is deleted, or releaseAll() would follow a dangling pointer.
    if (io->destroy) io->destroy(&self->m_api, event(io), io->userdata);
    std::erase(self->m_ios, io);
    delete io;
}

pa_time_event *PulseReadPacer::timeNew(pa_mainloop_api *api, const struct timeval *tv, pa_time_event_cb_t cb,
                                       void *userdata)
{
    auto *self = static_cast<PulseReadPacer *>(api->userdata);
    auto *time = new Time{{self, nullptr, cb, userdata}};
    time->inner = self->m_inner->time_new(
        self->m_inner, tv,
        [](pa_mainloop_api *, pa_time_event *, const struct timeval *tv, void *userdata) {
            auto *time = static_cast<Time *>(userdata);
            time->callback(&time->owner->m_api, reinterpret_cast<pa_time_event *>(time), tv, time->userdata);
        },
        time);
    // The inner loop passes the userdata given to time_new, so the same record arrives here. This
    // is where a timer's record ends, after the caller's own destroy callback has seen it.
    self->m_inner->time_set_destroy(time->inner, [](pa_mainloop_api *, pa_time_event *, void *userdata) {
        auto *time = static_cast<Time *>(userdata);
        if (time->destroy) time->destroy(&time->owner->m_api, reinterpret_cast<pa_time_event *>(time), time->userdata);
        delete time;
    });
    return reinterpret_cast<pa_time_event *>(time);
}

void PulseReadPacer::timeRestart(pa_time_event *e, const struct timeval *tv)
{
    time(e).owner->m_inner->time_restart(time(e).inner, tv);
}

void PulseReadPacer::timeFree(pa_time_event *e)
{
    // Does not delete the record; the destroy callback set in timeNew() does, so a timer may be
    // freed from inside its own callback.
    time(e).owner->m_inner->time_free(time(e).inner);
}

void PulseReadPacer::timeSetDestroy(pa_time_event *e, pa_time_event_destroy_cb_t cb)
{
    time(e).destroy = cb;
}

pa_defer_event *PulseReadPacer::deferNew(pa_mainloop_api *api, pa_defer_event_cb_t cb, void *userdata)
{
    auto *self = static_cast<PulseReadPacer *>(api->userdata);
    auto *defer = new Defer{{self, nullptr, cb, userdata}};
    defer->inner = self->m_inner->defer_new(
        self->m_inner,
        [](pa_mainloop_api *, pa_defer_event *, void *userdata) {
            auto *defer = static_cast<Defer *>(userdata);
            defer->callback(&defer->owner->m_api, reinterpret_cast<pa_defer_event *>(defer), defer->userdata);
        },
        defer);
    // Same ownership as for timers: the record lives until the inner deferred event is destroyed.
    self->m_inner->defer_set_destroy(defer->inner, [](pa_mainloop_api *, pa_defer_event *, void *userdata) {
        auto *defer = static_cast<Defer *>(userdata);
        if (defer->destroy)
            defer->destroy(&defer->owner->m_api, reinterpret_cast<pa_defer_event *>(defer), defer->userdata);
        delete defer;
    });
    return reinterpret_cast<pa_defer_event *>(defer);
}

void PulseReadPacer::deferEnable(pa_defer_event *e, int enabled)
{
    defer(e).owner->m_inner->defer_enable(defer(e).inner, enabled);
}

void PulseReadPacer::deferFree(pa_defer_event *e)
{
    defer(e).owner->m_inner->defer_free(defer(e).inner);
}

void PulseReadPacer::deferSetDestroy(pa_defer_event *e, pa_defer_event_destroy_cb_t cb)
{
    defer(e).destroy = cb;
}

void PulseReadPacer::quit(pa_mainloop_api *api, int retval)
{
    auto *self = static_cast<PulseReadPacer *>(api->userdata);
    self->m_inner->quit(self->m_inner, retval);
}

void PulseReadPacer::hold(Io &io)
{
    io.held = true;
    m_inner->io_enable(io.inner, pa_io_event_flags_t(io.wanted & ~PA_IO_EVENT_INPUT));
    // A descriptor held while the timer runs shares its end. With a period of 100 ms armed at 0,
    // one held at 70 gets its input back at 100, after 30 ms.
    if (m_periodArmed) return;
    timeval end{};
    // The timer takes an absolute time, so the period is added to the current time of day.
    pa_timeval_add(pa_gettimeofday(&end), m_periodUs);
    // One timer event is created on the first hold and restarted for later ones.
    if (m_period)
        m_inner->time_restart(m_period, &end);
    else
        m_period = m_inner->time_new(m_inner, &end, &periodEnded, this);
    m_periodArmed = m_period != nullptr;
    if (!m_periodArmed) releaseAll(); // no timer to end the hold: read as libpulse would
}

void PulseReadPacer::periodEnded(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *self = static_cast<PulseReadPacer *>(userdata);
    // Cleared before the release so that the next hold arms the timer again.
    self->m_periodArmed = false;
    self->releaseAll();
}

void PulseReadPacer::releaseAll()
{
    for (Io *io : m_ios) {
        if (!io->held) continue;
        io->held = false;
        // Data that came during the hold is reported on the loop's next pass, as the descriptor is
        // still readable.
        if (!io->freed) m_inner->io_enable(io->inner, io->wanted);
    }
}

void PulseReadPacer::setPaced(bool paced)
{
    // Set before the release, so reads from here on start no new hold. Turning pacing on holds
    // nothing by itself; the next dry read does.
    m_paced = paced;
    if (paced) return;
    if (m_periodArmed) {
        // A null time disarms the timer but keeps the event for the next hold.
        m_inner->time_restart(m_period, nullptr);
        m_periodArmed = false;
    }
    releaseAll();
}
