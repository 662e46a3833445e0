// The paced reads of the audio server's socket, on a plain libpulse mainloop and a pipe standing in for
// the socket: packets written while a descriptor is held are read together once its period ends, and
// nothing that ends the connection waits for the period.
#include "transcription/PulseReadPacer.h"

#include <QElapsedTimer>
#include <QTest>

#include <pulse/mainloop.h>

#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <utility>

namespace {

// Long enough that a loaded machine runs the test's few steps well inside one period.
constexpr pa_usec_t periodUs = 2'000'000;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        closeWrite();
        if (read >= 0) ::close(read);
    }
    void send(const QByteArray &bytes)
    {
        QCOMPARE(::write(write, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    void closeWrite()
    {
        if (write >= 0) ::close(std::exchange(write, -1));
    }
};

// What a libpulse reader does: reads what the descriptor holds on each call; frees its event on a hang-up.
struct Reader {
    pa_mainloop_api *api = nullptr;
    pa_io_event *event = nullptr;
    QList<QByteArray> reads;
    bool hungUp = false;
    bool destroyed = false;

    static void ready(pa_mainloop_api *api, pa_io_event *event, int fd, pa_io_event_flags_t flags, void *userdata)
    {
        auto *self = static_cast<Reader *>(userdata);
        QVERIFY(api == self->api);
        QVERIFY(event == self->event);
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) self->reads.append(QByteArray(buffer, qsizetype(got)));
        if ((flags & PA_IO_EVENT_HANGUP) || got == 0) {
            self->hungUp = true;
            api->io_free(event);
            self->event = nullptr;
        }
    }
};

// A plain mainloop wrapped by a pacer, freed before the pacer as the pacer needs.
struct Paced {
    pa_mainloop *loop = pa_mainloop_new();
    PulseReadPacer pacer{pa_mainloop_get_api(loop), periodUs};
    Pipe pipe;
    Reader reader{pacer.api()};

    Paced() { reader.event = pacer.api()->io_new(pacer.api(), pipe.read, PA_IO_EVENT_INPUT, &Reader::ready, &reader); }
    ~Paced() { pa_mainloop_free(loop); }

    // Runs what is due now, without waiting.
    void runDue()
    {
        for (int i = 0; i < 10; ++i)
            pa_mainloop_iterate(loop, 0, nullptr);
    }
    // Waits for the loop's events until the condition holds (4 periods at most).
    bool runUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < qint64(4 * periodUs / 1000))
            pa_mainloop_iterate(loop, 1, nullptr);
        return done();
    }
};

} // namespace

class TestPulseReadPacer : public QObject {
    Q_OBJECT

private slots:
    void packetsWhileHeldAreReadTogether();
    void heldInputIsGivenBackWhenPacingStops();
    void hangUpIsNotHeld();
};

void TestPulseReadPacer::packetsWhileHeldAreReadTogether()
{
    Paced paced;
    Pipe &pipe = paced.pipe;
    Reader &reader = paced.reader;

    // A descriptor that has been quiet is read as soon as data comes.
    pipe.send("a");
    paced.runDue();
    QCOMPARE(reader.reads, QList<QByteArray>{"a"});

    // Read dry, it is held: three packets wait for the period's end and come in one read.
    pipe.send("b");
    pipe.send("c");
    paced.runDue();
    pipe.send("d");
    paced.runDue();
    QCOMPARE(reader.reads.size(), 1);
    QVERIFY(paced.runUntil([&] { return reader.reads.size() == 2; }));
    QCOMPARE(reader.reads.last(), QByteArray("bcd"));
}

void TestPulseReadPacer::heldInputIsGivenBackWhenPacingStops()
{
    Paced paced;
    PulseReadPacer &pacer = paced.pacer;
    Pipe &pipe = paced.pipe;
    Reader &reader = paced.reader;
    pipe.send("a");
    paced.runDue();
    pipe.send("answer");
    paced.runDue();
    QCOMPARE(reader.reads.size(), 1);

    // A caller waiting for the server's answer stops pacing: it is read at once, and stays unheld.
    pacer.setPaced(false);
    paced.runDue();
    QCOMPARE(reader.reads, (QList<QByteArray>{"a", "answer"}));
    pipe.send("next");
    paced.runDue();
    QCOMPARE(reader.reads.last(), QByteArray("next"));

    // The caller's own switch counts while held: input it turned off stays off when the hold ends.
    pacer.setPaced(true);
    pipe.send("x");
    paced.runDue();
    QCOMPARE(reader.reads.last(), QByteArray("x"));
    pacer.api()->io_enable(reader.event, PA_IO_EVENT_NULL);
    pipe.send("y");
    pacer.setPaced(false);
    paced.runDue();
    QCOMPARE(reader.reads.last(), QByteArray("x"));
    pacer.api()->io_enable(reader.event, PA_IO_EVENT_INPUT);
    paced.runDue();
    QCOMPARE(reader.reads.last(), QByteArray("y"));
}

void TestPulseReadPacer::hangUpIsNotHeld()
{
    Paced paced;
    Pipe &pipe = paced.pipe;
    Reader &reader = paced.reader;
    paced.pacer.api()->io_set_destroy(reader.event, [](pa_mainloop_api *, pa_io_event *, void *userdata) {
        static_cast<Reader *>(userdata)->destroyed = true;
    });
    pipe.send("a");
    paced.runDue();
    QCOMPARE(reader.reads.size(), 1);

    // The server goes away while the input is held: the reader hears of it now, not a period later, and
    // frees its event inside the callback.
    pipe.closeWrite();
    paced.runDue();
    QVERIFY(reader.hungUp);
    QVERIFY(!reader.event);
    QVERIFY(reader.destroyed);
}

QTEST_GUILESS_MAIN(TestPulseReadPacer)
#include "tst_pulse_read_pacer.moc"
