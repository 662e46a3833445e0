// The product's main road, in process and on the real clock: the central state listens to a capture
// that plays speech into the cloud stand-in's speech-to-text stream; detected questions are answered into
// the chat. The stand-in runs on a thread of its own, so the process's event loop and CPU time are the
// client's.
//   latency [questions]  our latency from the stand-in's final line to the first answer text in the chat,
//                        stage by stage, the stand-in answering at once
//   listening [seconds]  share of one core and resident memory while listening to continuous speech
//   meeting [minutes]    resident memory before and after a synthetic meeting fed as fast as possible
// Prints its details, and "@row" lines that bench/run.sh gathers into its table.

#include "AccountFixture.h"
#include "AppStateServices.h"
#include "BenchSupport.h"
#include "MeetingStart.h"
#include "WavFileCapture.h"

#include "app/AppState.h"
#include "devcloud/AssistRoutes.h"
#include "devcloud/STTRoutes.h"
#include "records/LiveMeetingNotes.h"
#include "rendering/AnswerBodyModel.h"
#include "rendering/CodeHighlightCache.h"
#include "rendering/ProseLineCache.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "transcription/SileroGate.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// These sentences are only what the synthetic voice says. The text of the final lines is scripted
// separately through `startListening`: runLatency passes numbered questions while this same audio
// plays, and only runListening passes these sentences as the script too.
const QStringList spokenLines = {
    QStringLiteral("Thanks for joining, let's get started with a few questions about your background."),
    QStringLiteral("What is your greatest strength?"),
    QStringLiteral("We run a small platform team and ship every week."),
    QStringLiteral("How would you design a rate limiter for our public API?"),
    QStringLiteral("Most of our services are written in Go and TypeScript."),
    QStringLiteral("Tell me about a time you disagreed with your manager."),
};

// The order matters to runMeeting, which scripts its k-th answer from the same index that
// `question(k)` uses, so answer and question share a topic.
const QStringList topics = {
    QStringLiteral("caching"),        QStringLiteral("testing"),    QStringLiteral("code review"),
    QStringLiteral("on-call"),        QStringLiteral("hiring"),     QStringLiteral("design documents"),
    QStringLiteral("deadlines"),      QStringLiteral("mentoring"),  QStringLiteral("refactoring"),
    QStringLiteral("security"),       QStringLiteral("logging"),    QStringLiteral("performance"),
    QStringLiteral("migrations"),     QStringLiteral("estimates"),  QStringLiteral("incidents"),
    QStringLiteral("releases"),       QStringLiteral("feedback"),   QStringLiteral("priorities"),
    QStringLiteral("accessibility"),  QStringLiteral("onboarding"), QStringLiteral("monitoring"),
    QStringLiteral("databases"),      QStringLiteral("API design"), QStringLiteral("pairing"),
    QStringLiteral("retrospectives"), QStringLiteral("tech debt"),  QStringLiteral("scaling"),
    QStringLiteral("documentation"),  QStringLiteral("interviews"), QStringLiteral("roadmaps"),
};

// A distinct question per number, so that none counts as already answered.
QString question(int n)
{
    // The remainder picks the topic and the quotient the wording, which gives 60 distinct texts
    // for the numbers 0 to 59. With 30 topics, 5 asks how the team approaches design documents,
    // and 35 (35 % 30 = 5, 35 / 30 = 1) asks about experience with design documents at scale.
    const QString topic = topics.at(n % topics.size());
    return n / topics.size() % 2 == 0 ? QStringLiteral("How do you approach %1 in your team?").arg(topic)
                                      : QStringLiteral("What is your experience with %1 at scale?").arg(topic);
}

// Speech as a desktop capture delivers it (48 kHz stereo, 16-bit): espeak-ng's voice, resampled, with
// short pauses, repeated to at least `seconds`. Absent without espeak-ng.
std::optional<PCMBuffer> desktopSpeech(const QString &folder, int seconds)
{
    const auto spoken = spokenSentences(folder, spokenLines, 300);
    // The interpolation below reads frame k and frame k + 1, so at least two frames are needed. A
    // missing voice and a too short one look the same to the callers, which then report the run as
    // skipped.
    if (!spoken || spoken->frameCount() < 2) return std::nullopt;
    const auto *in = reinterpret_cast<const qint16 *>(spoken->data.constData());
    const qsizetype inFrames = spoken->frameCount();
    // Multiplying before dividing keeps the precision. Each output frame takes 4 bytes: two
    // channels of 16 bits.
    const qsizetype outFrames = inFrames * 48000 / spoken->sampleRate;
    QByteArray once(outFrames * 4, '\0');
    auto *out = reinterpret_cast<qint16 *>(once.data());
    for (qsizetype i = 0; i < outFrames; ++i) {
        // Linear interpolation: `at` is the output frame's position in the input. From a 24000 Hz
        // input, i = 3 gives at = 1.5, so k = 1 and the sample lies halfway between input frames 1
        // and 2.
        const double at = double(i) * spoken->sampleRate / 48000.0;
        // The cap keeps k + 1 inside the input for the last output frames, whose position can lie
        // past the second to last input frame.
        const qsizetype k = std::min(qsizetype(at), inFrames - 2);
        const double a = in[k * spoken->channels];
        const double b = in[(k + 1) * spoken->channels];
        // Only the first input channel is read, and both output channels get the same value.
        out[2 * i] = out[2 * i + 1] = qint16(a + (b - a) * (at - double(k)));
    }
    PCMBuffer speech{48000, 2, PCMBuffer::SampleType::int16, {}};
    // Whole copies are appended, so the result is usually longer than asked, by less than one
    // copy. `seconds` is widened first because 192000 bytes per second would overflow an int after
    // about three hours.
    while (speech.data.size() < qsizetype(seconds) * 48000 * 4)
        speech.data.append(once);
    return speech;
}

// The central state over a signed-in account, with a timing network access and a capture that plays
// `audio` in real time once listening has started. The services run on the system clock, or on the
// account's virtual clock when `time` says so (a meeting's hours pass at once, its timers still fire).
enum class Time { system, virtualMeeting };
// Members are built in this order and destroyed in reverse, and the order carries dependencies:
// the network holds the clock, the account takes the network, the services take the account, and
// the state takes the services. `standIn` comes last so that it is destroyed before the account
// whose cloud it was made from.
struct Road {
    QElapsedTimer clock;
    bench::TimingNetwork network{clock};
    AccountFixture account;
    std::shared_ptr<WavFileCapture> capture;
    // The capture is looked up through `this` each time the services ask for one, so they share
    // the very object that `startListening` later tells to play.
    AppStateServices services{account, [this] { return capture; }};
    AppState state{services.services};
    // Found by type among the cloud's children, so either pointer is null when there is no such
    // child; `startListening` checks both before using them.
    devcloud::STTStreamState *stt = account.cloud.findChild<devcloud::STTStreamState *>();
    devcloud::AssistState *assist = account.cloud.findChild<devcloud::AssistState *>();
    std::unique_ptr<bench::OwnThread> standIn;

    explicit Road(PCMBuffer audio, Time time = Time::system)
        : account(AccountFixture::Options{time == Time::system ? &Clock::system() : nullptr, &network})
        , capture(std::make_shared<WavFileCapture>(std::move(audio)))
    {
        clock.start();
        // runLatency reads the network's request and first byte times as those of the answer, so
        // requests to other paths must not replace them.
        network.onlyPath = QStringLiteral("/v1/assist");
    }

    // Signs in, scripts the stand-in, moves it to its own thread and starts listening.
    bool startListening(int framesPerFinal, const QStringList &lines)
    {
        if (!stt || !assist || !account.signIn()) return false;
        account.settings->setRecordingConsentAcknowledged(true);
        account.settings->setCaptureSystemAudio(true);
        account.settings->setLiveTranscriptionEnabled(true);
        stt->framesPerFinal = framesPerFinal;
        stt->lines = lines;
        assist->deltaIntervalMs = 0;
        standIn = std::make_unique<bench::OwnThread>(account.cloud);
        // On the virtual clock, waiting in real time would not fire the services' timers, so that
        // clock is advanced until the condition holds. On the system clock the event loop runs for
        // up to 20 s.
        const auto until = [this](const std::function<bool()> &done) {
            return &account.serviceClock == &account.clock ? account.advanceUntil(done) : QTest::qWaitFor(done, 20000);
        };
        const auto listening = [this] {
            return state.listening().meetingListening() && state.listening().systemAudioActive();
        };
        if (!startMeetingThroughSetup(services.interviews, until) || !until(listening)) return false;
        // Playback starts only once the meeting listens and system audio is active, so the
        // beginning of the speech is not spent on the setup.
        capture->playInRealTime();
        return true;
    }

    // Lets the event loop run for `ms` while the capture plays.
    static void wait(qint64 ms)
    {
        // A nested event loop: signals, timers and queued calls are handled inside this call, so
        // the handlers that runLatency connects run while it waits. A sleep would stop the client
        // being measured.
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    double ms(qint64 fromNs, qint64 toNs) const { return double(toNs - fromNs) / 1e6; }
};

// Notes when the meeting service's queued calls (the committed-line callback is one) start; the first one
// after a call that is under way starts once that call has returned.
class ServiceCalls : public QObject {
public:
    // The clock is kept by reference and must outlive this object. In runLatency it belongs to the
    // `Road` declared earlier, which is destroyed later.
    explicit ServiceCalls(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }
    qint64 lastStartNs = -1;
    // Stays -1 until a queued call starts after `watchNext` was set, so -1 means that none has
    // come yet.
    qint64 nextStartNs = -1;
    bool watchNext = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A filter sees an event before its receiver does, so the time taken here is the start of
        // the call. Returning false in every case lets the service still get the event.
        if (event->type() != QEvent::MetaCall) return false;
        lastStartNs = m_clock.nsecsElapsed();
        // The exchange clears the request while reading it, so only the first call after it sets
        // `nextStartNs`; later ones move `lastStartNs` alone.
        if (std::exchange(watchNext, false)) nextStartNs = lastStartNs;
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

// One question's way from final line to visible text, in nanoseconds of the road's clock. -1 marks
// a moment that was not seen; runLatency drops samples whose final, commit, request and first byte
// times are missing or out of order.
struct Sample {
    qint64 finalNs = -1;  // the stand-in sent the final line
    qint64 commitNs = -1; // the committed-line callback started
    qint64 pillNs = -1;   // the question pill is shown
    // Taken from the start of the service's next queued call, an upper bound for when the callback
    // returned. It stays -1 when no such call came before the click, and `pillNs` is used instead.
    qint64 returnedNs = -1;
    qint64 submitNs = -1;
    qint64 requestNs = -1;
    qint64 firstBytesNs = -1;
    qint64 flushNs = -1; // the first text is in the chat entry
    double renderMs = 0;
    bool streaming = false;
};

int runLatency(int questions)
{
    QTemporaryDir folder;
    // A third of the questions, but at least two, are measured again with the answer still
    // streaming: 24 questions add 8.
    const int streamed = std::max(2, questions / 3);
    const int framesPerFinal = 60; // about 1.9 s of speech frames per line
    // Allows 2 s of speech for each line of about 1.9 s and 10 s to spare: 24 + 8 questions need
    // 74 s.
    const auto speech = desktopSpeech(folder.path(), (questions + streamed) * 2 + 10);
    if (!speech) {
        bench::tableRow("(a) latency", "skipped", "", "espeak-ng is not installed");
        return 0;
    }
    Road road(std::move(*speech));
    QStringList lines;
    for (int n = 0; n < questions + streamed + 4; ++n)
        lines << question(n);
    if (!road.startListening(framesPerFinal, lines)) qFatal("listening did not start");

    ServiceCalls calls(road.clock);
    road.services.meeting.installEventFilter(&calls);
    std::atomic<qint64> finalNs = -1;
    QObject::connect(
        road.stt, &devcloud::STTStreamState::finalSent, road.stt,
        [&](const QString &) { finalNs = road.clock.nsecsElapsed(); }, Qt::DirectConnection);

    QList<Sample> samples;
    std::optional<Sample> current;
    bool streaming = false;
    CodeHighlightCache codes;
    ProseLineCache prose;

    // Opens a sample when the pill appears and plays the user's part by submitting the question.
    // One sample is in progress at a time, held in `current`, from here until `answered` resets
    // it.
    QObject::connect(&road.state.questions(), &QuestionsState::detectedQuestionChanged, &road.state, [&] {
        if (!road.state.questions().showQuestionDetected()) return;
        const qint64 now = road.clock.nsecsElapsed();
        // The signal can come again before the click is handled. The first pill time is kept,
        // since a new sample here would shorten the measured detection.
        if (current && current->pillNs >= 0 && current->returnedNs < 0) return; // the same callback
        // Questions detected while an answer is under way are left unmeasured; their pills must
        // not overwrite the times of the sample in progress.
        if (current && current->submitNs >= 0) return;                          // still answering
        current = Sample{};
        current->finalNs = finalNs;
        current->commitNs = calls.lastStartNs;
        current->pillNs = now;
        current->streaming = streaming;
        // Clearing the old time before asking for a new one keeps the previous question's value
        // from being taken for this one. The call that is running now has already passed the
        // filter, so the next time belongs to a later call.
        calls.nextStartNs = -1;
        calls.watchNext = true;
        // The user's click, after the callback has returned.
        QTimer::singleShot(0, &road.state, [&] {
            if (!current) return;
            current->returnedNs = calls.nextStartNs;
            current->submitNs = road.clock.nsecsElapsed();
            road.state.questions().submitDisplayedQuestion();
        });
    });
    QObject::connect(&road.state.chat(), &ChatSession::messagesChanged, &road.state, [&] {
        // The chat reports changes for the user's message and for later pieces of text too. Only
        // the first change after the click with text in an assistant entry counts, and `flushNs`
        // being set shuts out the rest.
        if (!current || current->submitNs < 0 || current->flushNs >= 0) return;
        const auto &messages = road.state.chat().messages();
        if (messages.isEmpty() || messages.last().role != ChatMessage::Role::assistant ||
            messages.last().text.isEmpty())
            return;
        current->flushNs = road.clock.nsecsElapsed();
        // Copied now because the network object holds a single pair of times, which the next
        // answer request replaces.
        current->requestNs = road.network.requestNs;
        current->firstBytesNs = road.network.firstBytesNs;
        // What the streaming view builds from that text.
        AnswerBodyModel body(codes, prose);
        // The model is built after `flushNs` was taken and timed on its own, then added back in
        // the evaluation. The two caches outlive the model and are shared by all samples, as the
        // caches are warm in a running chat.
        QElapsedTimer render;
        render.start();
        body.setText(messages.last().text);
        current->renderMs = double(render.nsecsElapsed()) / 1e6;
        samples.append(*current);
    });

    // The text being visible is not enough: the chat must also have stopped loading, or the next
    // question would be submitted into an unfinished answer.
    const auto finished = [&] { return current && current->flushNs >= 0 && !road.state.chat().isLoading(); };
    // Runs the event loop until `samples` holds `wanted` entries in total, not that many more.
    // Resetting `current` after each finished answer is what lets the next pill open a sample.
    const auto answered = [&](int wanted) {
        while (samples.size() < wanted) {
            const qsizetype before = samples.size();
            QElapsedTimer waited;
            waited.start();
            while (samples.size() == before && waited.elapsed() < 15000)
                road.wait(200);
            if (samples.size() == before) qFatal("no answer within 15 s");
            while (!finished())
                road.wait(20);
            current.reset();
        }
    };
    answered(questions);
    road.standIn->run([&road] { road.assist->deltaIntervalMs = 250; });
    streaming = true;
    answered(questions + int(streamed));

    QList<double> commit, detection, request, firstByte, rendered, total, streamedRendered;
    std::optional<double> coldTotal; // the first question: lazy loads, first connection
    for (const Sample &s : samples) {
        // Each pair must be in order as well as present. A newer final line sent before the pill
        // appeared makes `finalNs` later than `commitNs`, and a request time left from the
        // previous question lies before `submitNs`.
        if (s.finalNs < 0 || s.commitNs < s.finalNs || s.requestNs < s.submitNs || s.firstBytesNs < s.requestNs)
            continue; // a sample the hooks did not see whole
        const qint64 returned = s.returnedNs >= 0 ? s.returnedNs : s.pillNs;
        // From the first bytes to the text in the chat entry, plus the separately timed model: 1
        // ms and 0.5 ms give 1.5 ms.
        const double renderedMs = road.ms(s.firstBytesNs, s.flushNs) + s.renderMs;
        if (s.streaming) {
            streamedRendered << renderedMs;
            continue;
        }
        // The first complete sample is reported apart, so its one-time costs do not distort the
        // median and p90 of the others.
        if (!coldTotal) {
            coldTotal = road.ms(s.finalNs, s.commitNs) + road.ms(s.commitNs, returned) +
                        road.ms(s.submitNs, s.requestNs) + road.ms(s.requestNs, s.firstBytesNs) + renderedMs;
            continue;
        }
        commit << road.ms(s.finalNs, s.commitNs);
        detection << road.ms(s.commitNs, returned);
        request << road.ms(s.submitNs, s.requestNs);
        firstByte << road.ms(s.requestNs, s.firstBytesNs);
        rendered << renderedMs;
        // The sum of the five stages leaves out the wait between the callback's return and the
        // simulated click. Final at 0, commit at 1, return at 4, submit at 6, request at 7, first
        // bytes at 8 and text at 9 ms with 0.5 ms of model give 1 + 3 + 1 + 1 + 1.5 = 7.5 ms; the
        // 2 ms from 4 to 6 are not counted.
        total << commit.last() + detection.last() + request.last() + firstByte.last() + rendered.last();
    }
    // At least two complete samples with instant answers are needed, as the first goes to
    // `coldTotal`.
    if (total.isEmpty()) qFatal("no sample was seen whole");

    std::printf("latency: %lld questions answered at once after a first one (%.2f ms), %lld while the answer kept "
                "streaming (gate: %s)\n",
                qlonglong(total.size()), coldTotal.value_or(0), qlonglong(streamedRendered.size()),
                road.services.meeting.gateUsesModel() ? "voice-activity model" : "loudness fallback");
    std::printf("%-34s %9s %9s %9s\n", "stage (ms)", "median", "p90", "max");
    // Prints the detail line and hands back the spread, so that one call feeds both the details
    // and the table row.
    const auto show = [](const char *name, const QList<double> &values) {
        const bench::Spread s = bench::spreadOf(values);
        std::printf("%-34s %9.3f %9.3f %9.3f\n", name, s.median, s.p90, s.max);
        return s;
    };
    const auto cell = [](const bench::Spread &s) {
        return QStringLiteral("%1 ms (p90 %2)").arg(s.median, 0, 'f', 2).arg(s.p90, 0, 'f', 2);
    };
    const double tailMs = (SileroGate::tailWindows + 1) * 32.0;
    bench::tableRow(
        "(a) VAD tail (speech gate)", QStringLiteral("%1 ms").arg(tailMs), "by design",
        QStringLiteral("the gate's fixed tail, %1 windows of 32 ms after the last speech window; not ours, not "
                       "measured")
            .arg(SileroGate::tailWindows + 1));
    bench::tableRow("(a) stream commit", cell(show("stream commit", commit)), "",
                    "stand-in sends the final line -> committed-line callback starts (socket, session, service)");
    bench::tableRow("(a) detection", cell(show("detection", detection)), "",
                    "committed-line callback: question analysis, queue, pill, quick actions (no QML bound)");
    bench::tableRow("(a) request sent", cell(show("request sent", request)), "",
                    "submitDisplayedQuestion() -> request handed to the network stack");
    bench::tableRow("(a) first byte", cell(show("first byte", firstByte)), "",
                    "request handed over -> first body bytes readable; loopback and the instant stand-in");
    bench::tableRow("(a) first delta rendered", cell(show("first delta rendered", rendered)), "",
                    "first bytes -> text in the chat entry + the streaming view's model of it (no QML scene)");
    // The spread is taken over each question's own sum, so this median need not equal the sum of
    // the stage medians above.
    const bench::Spread sum = show("our total", total);
    bench::tableRow("(a) our total", cell(sum), "< 30 ms",
                    QStringLiteral("%1 (median; the tail, service and model excluded); the first question, left "
                                   "out above: %2 ms")
                        .arg(sum.median < 30 ? QStringLiteral("goal met") : QStringLiteral("goal missed"))
                        .arg(coldTotal.value_or(0), 0, 'f', 2));
    const bench::Spread flushed = show("first delta, stream still open", streamedRendered);
    bench::tableRow("(a) first delta rendered, stream still open", cell(flushed), "",
                    "the stand-in streaming a piece every 250 ms: the chat's 100 ms flush by design, on a coarse timer "
                    "(it fires 95 to 105 ms after the first delta)");
    return 0;
}

int runListening(int seconds)
{
    QTemporaryDir folder;
    const int warmUpMs = 3000;
    // The audio covers the warm-up and the measured time with 5 s to spare, so the capture does
    // not run out of speech before the last reading: 25 s need 33 s of audio.
    const auto speech = desktopSpeech(folder.path(), seconds + warmUpMs / 1000 + 5);
    if (!speech) {
        bench::tableRow("(b) CPU while listening", "skipped", "< 3 % of one core", "espeak-ng is not installed");
        return 0;
    }
    // Must be read before the buffer is moved into the road. The memory row subtracts it, since
    // the prepared audio is the harness's own.
    const double audioMB = double(speech->data.size()) / 1024.0 / 1024.0;
    Road road(std::move(*speech));
    QStringList lines;
    // One line per measured second is more than gets used, because 50 frames last about 1.6 s at
    // the rate noted in runLatency.
    for (int n = 0; n < seconds; ++n)
        lines << spokenLines.at(n % spokenLines.size());
    if (!road.startListening(50, lines)) qFatal("listening did not start");
    // First loads and the start of the meeting fall into this wait and stay out of the CPU share.
    road.wait(warmUpMs);

    // Readings taken before and after the measured time are subtracted, so whatever the process
    // spent earlier does not count.
    const qint64 wall0 = road.clock.nsecsElapsed();
    const qint64 cpu0 = bench::processCpuNs();
    const qint64 standIn0 = road.standIn->cpuNs();
    const QHash<qint64, bench::ThreadTime> threads0 = bench::threadTimes();
    qsizetype frames0 = 0;
    road.standIn->run([&] { frames0 = road.stt->allFrames().size(); });
    road.wait(qint64(seconds) * 1000);
    const double wall = double(road.clock.nsecsElapsed() - wall0);
    const double standIn = double(road.standIn->cpuNs() - standIn0);
    const double ours = double(bench::processCpuNs() - cpu0) - standIn;
    const qint64 rss = bench::residentKiB();
    const QHash<qint64, bench::ThreadTime> threads1 = bench::threadTimes();
    qsizetype frames = 0;
    road.standIn->run([&] { frames = road.stt->allFrames().size() - frames0; });

    const double share = ours / wall * 100.0;
    std::printf("listening: %.1f s of speech in real time, %lld frames sent, %lld lines committed (gate: %s)\n",
                wall / 1e9, qlonglong(frames), qlonglong(road.services.meeting.committedLines().size()),
                road.services.meeting.gateUsesModel() ? "voice-activity model" : "loudness fallback");
    std::printf("  our CPU %.2f %% of one core; the stand-in's thread %.2f %% (left out); resident %.1f MB\n", share,
                standIn / wall * 100.0, double(rss) / 1024.0);
    // Where the time went, by thread; threads that ended (the file capture starts one per delivery) are
    // the rest of the process's time.
    double live = 0;
    for (auto it = threads1.cbegin(); it != threads1.cend(); ++it) {
        // A thread started during the measurement has no earlier entry; `value()` then supplies a
        // default one instead of failing.
        const double ns = double(it->ns - threads0.value(it.key()).ns);
        live += ns;
        // On Linux the main thread's id equals the process id, which tells it from the others.
        const QString name = it.key() == QCoreApplication::applicationPid() ? QStringLiteral("main") : it->name;
        // Threads below 0.05 % are not printed, but their time is already in `live`, so it does
        // not turn up under the ended threads.
        if (ns / wall >= 0.0005) std::printf("    thread %-16s %6.2f %%\n", qPrintable(name), ns / wall * 100.0);
    }
    std::printf("    %-23s %6.2f %%\n", "ended threads", (ours + standIn - live) / wall * 100.0);
    bench::tableRow("(b) CPU while listening", QStringLiteral("%1 % of one core").arg(share, 0, 'f', 2), "< 3 %",
                    QStringLiteral("%1 s of speech: capture thread, converter, gate (%2), spool, stream, state; file "
                                   "capture in place of PulseAudio so runs repeat (the real server's path: "
                                   "bench_capture_pipeline); stand-in's thread left out")
                        .arg(qRound(wall / 1e9))
                        .arg(road.services.meeting.gateUsesModel() ? "model" : "loudness fallback"));
    bench::tableRow("(c) resident memory while listening (in-process)",
                    QStringLiteral("%1 MB (%2 MB without the prepared audio)")
                        .arg(double(rss) / 1024.0, 0, 'f', 1)
                        .arg(double(rss) / 1024.0 - audioMB, 0, 'f', 1),
                    "< 100 MB",
                    QStringLiteral("this harness: state and services, no windows or QML; the stand-in and %1 MB of "
                                   "audio the file capture holds included")
                        .arg(audioMB, 0, 'f', 1));
    return 0;
}

// An answer of a usual length (about 1 kB of Markdown with a code block), streamed in pieces.
devcloud::ScriptedReply answerOfUsualLength(const QString &topic)
{
    // `arg` fills both places marked %1 with the topic.
    const QString answer =
        QStringLiteral("For **%1**, I start from what the team needs this quarter and work back to the smallest change "
                       "that proves it.\n\n"
                       "- Write down the goal and how we will measure it\n"
                       "- Agree on an owner and a date, and keep the scope small\n"
                       "- Review the result with the people who use it\n\n"
                       "On my last team this cut our lead time from two weeks to four days. The change that mattered "
                       "most was making the check automatic:\n\n"
                       "```python\n"
                       "def ready(change):\n"
                       "    # every change carries its own measure\n"
                       "    return change.tests_pass and change.metric is not None and change.owner\n"
                       "```\n\n"
                       "What I learned is that %1 works when it is routine rather than a project: small steps, visible "
                       "numbers, and a short feedback loop. If I joined your team, I would spend the first weeks "
                       "listening, then propose one concrete improvement and measure it before suggesting the next. "
                       "I would also write down what we decided and why, so that the next person does not have to "
                       "rediscover it, and I would keep the review short enough that people actually attend it.")
            .arg(topic);
    devcloud::ScriptedReply reply{.method = "POST", .path = QStringLiteral("/v1/assist"), .status = 200};
    // `mid` returns what is left at the end, so a text of 200 characters becomes pieces of 80, 80
    // and 40.
    for (qsizetype at = 0; at < answer.size(); at += 80)
        reply.events.append({QJsonDocument(QJsonObject{{"delta", answer.mid(at, 80)}}).toJson(QJsonDocument::Compact)});
    // The closing event repeats the whole answer, and the end marker follows it as the last event.
    const QJsonObject done{{"done", true},         {"model", "devcloud"},  {"input_tokens", 900},
                           {"output_tokens", 320}, {"text_final", answer}, {"response_text", answer}};
    reply.events.append({QJsonDocument(done).toJson(QJsonDocument::Compact)});
    reply.events.append({"[DONE]"});
    return reply;
}

int runMeeting(int minutes)
{
    // Meeting time is virtual: every line moves it 4 s on, so the live notes' ticks fire as in a real
    // meeting and batches of the transcript become notes; the answers stream from the stand-in for real.
    Road road(PCMBuffer{48000, 2, PCMBuffer::SampleType::int16, {}}, Time::virtualMeeting);
    if (!road.startListening(0, {})) qFatal("listening did not start");
    LiveMeetingNotes &notes = *road.state.liveNotes();
    const qint64 before = bench::residentKiB();
    const int lineEveryMs = 4000;
    const int lines = minutes * 60 * 1000 / lineEveryMs;
    // With a line every 4 s this is every 30th line. A 30-minute meeting has 450 lines and 15
    // questions; a one-minute meeting has 15 lines and no question.
    const int questionEvery = 2 * 60 * 1000 / lineEveryMs; // a question every 2 minutes
    // All answers are scripted ahead, one per question and in the order in which they will be
    // asked.
    road.standIn->run([&] {
        for (int n = 1; n <= lines / questionEvery; ++n)
            road.account.cloud.script(answerOfUsualLength(topics.at(n % topics.size())));
    });

    const QStringList remarks = {
        QStringLiteral("So the service we are talking about handles about two thousand requests a second."),
        QStringLiteral("We moved the billing jobs to a queue last spring and it took a while to settle."),
        QStringLiteral("The team is five engineers, a designer and a product manager who joined recently."),
        QStringLiteral("Most of the incidents last quarter came from the deploy pipeline, not the code."),
        QStringLiteral("I think that matches what we saw in the logs when the cache went cold."),
        QStringLiteral("Right, and the mobile clients still call the old endpoints for the feed."),
    };
    QElapsedTimer fed;
    fed.start();
    int answers = 0;
    qint64 peak = before;
    for (int n = 1; n <= lines; ++n) {
        road.account.clock.advance(lineEveryMs);
        // A batch of notes under way is answered before the meeting goes on.
        if (!QTest::qWaitFor([&] { return !notes.isGenerating(); }, 10000)) qFatal("the notes did not come back");
        if (n % questionEvery != 0) {
            // The line number makes each remark a different text although six sentences are
            // repeated.
            road.state.questions().handleCommittedTranscriptLine(
                QStringLiteral("%1 That was in week %2.").arg(remarks.at(n % remarks.size())).arg(n));
            continue;
        }
        road.state.questions().handleCommittedTranscriptLine(question(n / questionEvery));
        // Counted before submitting, because a finished exchange adds exactly two entries: the
        // question and its answer. The question is submitted with no event loop in between, so
        // this relies on the line above having put it on display already.
        const qsizetype count = road.state.chat().messageCount();
        road.state.questions().submitDisplayedQuestion();
        if (!QTest::qWaitFor(
                [&] {
                    return !road.state.chat().isLoading() && road.state.chat().messageCount() == count + 2 &&
                           !road.state.chat().messages().last().text.isEmpty();
                },
                10000))
            qFatal("question %d was not answered", n / questionEvery);
        ++answers;
        // The stand-in records every request it serves; that record is the harness's, not the app's.
        road.standIn->run([&] { road.account.cloud.clearRequests(); });
        // Reached only on question lines, as remarks continue the loop earlier, so the peak is
        // sampled once per answer.
        peak = std::max(peak, bench::residentKiB());
    }
    // Gives timers and queued work left from the last answer time to run before the final reading.
    QTest::qWait(500);
    const qint64 after = bench::residentKiB();
    peak = std::max(peak, after);
    std::printf("meeting: %d minutes, %d lines and %d answered questions fed in %.1f s (chat: %d entries, the last "
                "answer %lld characters; notes: %d, transcript kept %lld characters; still listening: %s); "
                "resident %.1f MB -> %.1f MB (peak %.1f MB)\n",
                minutes, lines, answers, double(fed.elapsed()) / 1000.0, road.state.chat().messageCount(),
                qlonglong(road.state.chat().lastAnswerText().size()), notes.count(), qlonglong(notes.lineChars()),
                road.state.listening().meetingListening() ? "yes" : "no", double(before) / 1024.0,
                double(after) / 1024.0, double(peak) / 1024.0);
    // Can be negative when memory was given back; the table adds a plus sign only for zero and
    // above, as a negative number brings its own.
    const double grownMB = double(after - before) / 1024.0;
    bench::tableRow(
        QStringLiteral("(c) growth over a %1 meeting (in-process)")
            .arg(minutes % 60 == 0 ? QStringLiteral("%1-hour").arg(minutes / 60)
                                   : QStringLiteral("%1-minute").arg(minutes)),
        QStringLiteral("%1%2 MB (%3 MB -> %4 MB)")
            .arg(grownMB >= 0 ? "+" : "")
            .arg(grownMB, 0, 'f', 1)
            .arg(double(before) / 1024.0, 0, 'f', 1)
            .arg(double(after) / 1024.0, 0, 'f', 1),
        "<= 10 MB",
        QStringLiteral("%1 committed lines, %2 questions answered (1 kB of Markdown each), %3 notes from the "
                       "transcript; before = listening, nothing said yet")
            .arg(lines)
            .arg(answers)
            .arg(notes.count()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object exists, because Qt picks its platform plugin while
    // constructing it. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("latency");
    // 0 stands for an amount that was not given and selects each mode's default. A given amount is
    // at least 1, also for text that `atoi` reads as 0.
    const int amount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 0;
    if (mode == u"latency") return runLatency(amount ? amount : 24);
    // Shorter runs are raised to 20 s: `listening 5` measures 20 s, and `listening` alone 25 s.
    if (mode == u"listening") return runListening(amount ? std::max(amount, 20) : 25);
    if (mode == u"meeting") return runMeeting(amount ? amount : 30);
    std::fprintf(stderr, "usage: bench_main_road latency [questions] | listening [seconds] | meeting [minutes]\n");
    return 2;
}
