#pragma once

#include <pulse/mainloop-api.h>
#include <pulse/sample.h>

#include <vector>

// A mainloop interface for a libpulse context that reads the server's socket on a cadence of its own
// instead of on every packet. The server forwards a record stream in the blocks its output renders (a
// few milliseconds each), and libpulse would wake its thread for every one. Once a descriptor has been
// read dry, its input is held for one period, so a whole period's packets are read in one wake-up;
// a descriptor that has been quiet for longer is read as soon as data comes. Hang-ups and errors are
// never held. Timer and deferred events are the wrapped interface's, seen through this one (libpulse
// checks that its callbacks come with the interface it was given).
//
// Every call comes with the mainloop's lock held, as libpulse's own; setPaced() too. The pacer must
// outlive the mainloop it wraps: freeing the mainloop ends the descriptors' events, which call back here.
class PulseReadPacer {
public:
    PulseReadPacer(const pa_mainloop_api *inner, pa_usec_t periodUs);
    PulseReadPacer(const PulseReadPacer &) = delete;
    PulseReadPacer &operator=(const PulseReadPacer &) = delete;

    pa_mainloop_api *api() { return &m_api; }

    // Off: every held input is given back at once and nothing is held until it is on again (a caller
    // waiting for the server's answer gets it without the period's delay).
    void setPaced(bool paced);
    bool paced() const { return m_paced; }
    // How long input is held from the next hold on.
    void setPeriod(pa_usec_t periodUs) { m_periodUs = periodUs; }
    pa_usec_t period() const { return m_periodUs; }

    struct Io;
    struct Time;
    struct Defer;

private:
    static pa_io_event *ioNew(pa_mainloop_api *api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb,
                              void *userdata);
    static void ioEnable(pa_io_event *event, pa_io_event_flags_t events);
    static void ioFree(pa_io_event *event);
    static void ioSetDestroy(pa_io_event *event, pa_io_event_destroy_cb_t cb);
    static void ioReady(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t events, void *userdata);
    static void ioDestroyed(pa_mainloop_api *, pa_io_event *, void *userdata);
    static pa_time_event *timeNew(pa_mainloop_api *api, const struct timeval *tv, pa_time_event_cb_t cb,
                                  void *userdata);
    static void timeRestart(pa_time_event *event, const struct timeval *tv);
    static void timeFree(pa_time_event *event);
    static void timeSetDestroy(pa_time_event *event, pa_time_event_destroy_cb_t cb);
    static pa_defer_event *deferNew(pa_mainloop_api *api, pa_defer_event_cb_t cb, void *userdata);
    static void deferEnable(pa_defer_event *event, int enabled);
    static void deferFree(pa_defer_event *event);
    static void deferSetDestroy(pa_defer_event *event, pa_defer_event_destroy_cb_t cb);
    static void quit(pa_mainloop_api *api, int retval);
    static void periodEnded(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata);

    void hold(Io &io);
    void releaseAll();

    pa_mainloop_api m_api;
    pa_mainloop_api *m_inner;
    pa_usec_t m_periodUs;
    bool m_paced = true;
    std::vector<Io *> m_ios;           // every descriptor not yet destroyed
    pa_time_event *m_period = nullptr; // the hold's end
    bool m_periodArmed = false;
};
