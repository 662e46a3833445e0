/*
 * Carries one capture attempt from region picker to answer. startCaptureSolveFlow checks that an
 * attempt may begin, awaits the picker and hands the rectangle to solveSelectedRegion, which
 * captures the image, recognises its text and sends both to the chat. Each attempt holds a
 * generation id; a dismissal or a newer start replaces the stored one, and a coroutine that comes
 * back from picker, capture or recognition with an old id stops without touching phase or status.
 * After an await the QPointer is tested before any member, since the object may be gone by then.
 */
#include "app/CaptureSolveState.h"

#include "app/AppState.h"

#include "account/UsageSessionReporter.h"
#include "app/CaptureSolveServices.h"
#include "support/Logging.h"
#include "support/Text.h"

namespace {

// Goes out as the question's text; the recognised text travels apart from it, in selectedContent.
const QString regionPrompt = QStringLiteral(
    "Respond to the selected screen content. Solve, explain, correct or assess it according to its nature. If "
    "insufficient or unreadable, identify what is missing rather than guessing.");
const QString unreadable = QStringLiteral("Couldn't read your screen. Try again.");
// Trying again cannot help here: the desktop's portal runs but has no screenshot service to ask.
const QString noScreenshotService =
    QStringLiteral("Couldn't read your screen: the desktop’s portal offers no screenshot service "
                   "(org.freedesktop.portal.Screenshot). Install your desktop’s portal or log in to an X11 session.");
// Counted in graphemes, not in QString's UTF-16 units: 16000 pass, 16001 are refused.
constexpr qsizetype maxRecognisedCharacters = 16000;
constexpr int imageMaxPixelWidth = 1568;
constexpr double imageQuality = 0.72;

// The recognised lines in reading order, trimmed of spaces and tabs, without the empty ones.
QString joinedLines(const QStringList &lines)
{
    // The lines "  a ", "" and "b" give "a\nb". Without any visible text the result is empty,
    // which solveSelectedRegion tests to learn whether there is text to send.
    QStringList kept;
    for (const QString &line : lines)
        if (const QString trimmed = Text::trimmed(line, Text::Trim::whitespaces); !trimmed.isEmpty()) kept << trimmed;
    return kept.join(QLatin1Char('\n'));
}

} // namespace

CaptureSolveState::CaptureSolveState(AppState &app, AppServices services, ChatSession &chat, ListeningState &listening)
    : QObject(&app)
    , m_app(app)
    , m_services(services)
    , m_chat(chat)
    , m_listening(listening)
{
}

QByteArray CaptureSolveState::phaseName(CaptureSolvePhase phase)
{
    // There is no default label, so a compiler that checks switches can point out an enumerator
    // left out here.
    switch (phase) {
    case CaptureSolvePhase::Idle:
        return "idle";
    case CaptureSolvePhase::Capturing:
        return "capturing";
    case CaptureSolvePhase::Reading:
        return "reading";
    case CaptureSolvePhase::Detected:
        return "detected";
    case CaptureSolvePhase::Empty:
        return "empty";
    case CaptureSolvePhase::Solving:
        return "solving";
    }
    return {};
}

void CaptureSolveState::setCaptureSolvePhase(CaptureSolvePhase phase)
{
    // The equality test also guards the usage count: setting Capturing twice in a row notes one
    // start, not two.
    if (m_captureSolvePhase == phase) return;
    m_captureSolvePhase = phase;
    if (phase == CaptureSolvePhase::Capturing) m_services.usage.noteCaptureSolveStarted();
    emit captureSolvePhaseChanged();
}

void CaptureSolveState::setCaptureSolveEditedText(const QString &text)
{
    if (m_captureSolveEditedText == text) return;
    m_captureSolveEditedText = text;
    emit captureSolveEditedTextChanged();
}

void CaptureSolveState::setCaptureSolveError(const std::optional<QString> &error)
{
    // No error and an empty error text differ here, so a change between them is signalled although
    // captureSolveErrorText() gives "" for both.
    if (m_captureSolveError == error) return;
    m_captureSolveError = error;
    emit captureSolveErrorChanged();
}

void CaptureSolveState::setCapturingScreen(bool capturing)
{
    if (m_isCapturingScreen == capturing) return;
    m_isCapturingScreen = capturing;
    emit isCapturingScreenChanged();
}

void CaptureSolveState::setLastAssistViewedScreen(bool viewed)
{
    if (m_lastAssistViewedScreen == viewed) return;
    m_lastAssistViewedScreen = viewed;
    emit lastAssistViewedScreenChanged();
}

QString CaptureSolveState::idleStatus() const
{
    return m_listening.meetingListening() ? QStringLiteral("Listening…") : QStringLiteral("Ready");
}

QCoro::Task<> CaptureSolveState::startCaptureSolveFlow()
{
    // Lives in the coroutine frame, so it can still be asked after the object has been destroyed.
    QPointer self(this);
    if (m_chat.isLoading() || m_chat.pendingSubmission()) co_return;
    qCInfo(lcCaptureSolve, "start: phase=%s", phaseName(m_captureSolvePhase).constData());
    // Idle, Detected and Empty let a new attempt begin; the phases with work under way refuse it.
    if (m_captureSolvePhase == CaptureSolvePhase::Capturing || m_captureSolvePhase == CaptureSolvePhase::Reading ||
        m_captureSolvePhase == CaptureSolvePhase::Solving) {
        qCInfo(lcCaptureSolve, "start ignored: capture already in progress");
        co_return;
    }
    if (!m_app.requireAppFeatures(AppFeature::assist)) {
        qCInfo(lcCaptureSolve, "start blocked: app features unavailable");
        co_return;
    }
    // Replaced only after the checks above, so an ignored start leaves the running attempt's id
    // valid.
    const QUuid generation = QUuid::createUuid();
    m_captureSolveGeneration = generation;
    // Asked before the picker opens, so the user does not drag out a region that cannot be
    // captured.
    if (const std::optional<ScreenCaptureError> refused = m_services.screen.unavailability()) {
        qCInfo(lcCaptureSolve, "start blocked: screen capture unavailable: %s", qPrintable(refused->description()));
        m_listening.setNeedsScreenRecording(true);
        setCaptureSolveEditedText(QString());
        setCaptureSolvePhase(CaptureSolvePhase::Empty);
        setCaptureSolveError(QStringLiteral("Screen access required."));
        m_app.setStatus(*m_captureSolveError);
        m_app.bringOverlayToFront();
        co_return;
    }
    m_listening.clearScreenRecordingHint();
    setCaptureSolveError(std::nullopt);
    setCaptureSolvePhase(CaptureSolvePhase::Capturing);
    m_app.setStatus(pickingStatus);

    // The picker gives the focus back to where the user was when it closes.
    const RegionSelectionResult picked = co_await m_services.screen.selectRegion();
    if (!self) co_return;
    // Without this test a late result of a dismissed attempt would set the phase and status over
    // those of a newer one.
    if (m_captureSolveGeneration != generation) {
        qCInfo(lcCaptureSolve, "selection result dropped: capture was dismissed meanwhile");
        co_return;
    }
    // A click without a drag ends the attempt like Escape: only what the user dragged over leaves the machine.
    if (picked.kind != RegionSelectionResult::Kind::region || !picked.screen) {
        setCaptureSolvePhase(CaptureSolvePhase::Idle);
        m_app.setRestingStatus(idleStatus());
        co_return;
    }
    m_app.bringOverlayToFront();
    // The screen is turned into a geometry value here; solveSelectedRegion works with that through
    // its awaits and does not go back to picked.screen.
    co_await solveSelectedRegion(picked.rect, ScreenCaptureService::DisplayGeometry::of(*picked.screen), generation);
}

// The parameters are taken by value because the coroutine frame must own them across its awaits.
// The caller passes the generation it has just found to be current.
QCoro::Task<> CaptureSolveState::solveSelectedRegion(QRect rect, ScreenCaptureService::DisplayGeometry display,
                                                     QUuid generation)
{
    QPointer self(this);
    setCaptureSolvePhase(CaptureSolvePhase::Reading);
    m_app.setStatus(readingStatus);
    // Logs each failure, but shows it only while the attempt is current. It uses members, so self
    // must be tested before it is called.
    const auto fail = [this, &generation](const QString &why, const QString &shown = unreadable) {
        qCCritical(lcCaptureSolve, "region capture/OCR failed: %s", qPrintable(why));
        if (m_captureSolveGeneration != generation) return;
        setCaptureSolvePhase(CaptureSolvePhase::Empty);
        setCaptureSolveError(shown);
        m_app.setStatus(shown);
    };

    const std::expected<QImage, ScreenCaptureError> captured = co_await m_services.screen.captureRegion(rect, display);
    if (!self) co_return;
    // A missing screenshot service gets its own text, as the usual advice to try again would not
    // help.
    if (!captured)
        co_return fail(captured.error().description(),
                       captured.error().kind == ScreenCaptureError::Kind::noScreenshotService ? noScreenshotService
                                                                                              : unreadable);
    qCInfo(lcCaptureSolve, "region captured: %dx%d px", captured->width(), captured->height());
    if (m_captureSolveGeneration != generation) co_return;

    const std::expected<OCRStructuredResult, OCRError> read = co_await m_services.screen.recognize(*captured);
    if (!self) co_return;
    if (!read) co_return fail(read.error().description());
    // The phase must also still be Reading, as the steps below move it on from there.
    if (m_captureSolveGeneration != generation || m_captureSolvePhase != CaptureSolvePhase::Reading) {
        qCInfo(lcCaptureSolve, "region OCR result dropped: phase=%s", phaseName(m_captureSolvePhase).constData());
        co_return;
    }
    const QString text = joinedLines(read->lines);
    qCInfo(lcCaptureSolve, "region OCR: lines=%lld chars=%lld", static_cast<long long>(read->lines.size()),
           static_cast<long long>(text.size()));
    // Recognition gets the capture as it came; the width limit and the JPEG quality apply only to
    // the copy for the chat.
    const std::expected<QByteArray, ScreenCaptureError> jpeg =
        ScreenCaptureService::jpegData(*captured, imageMaxPixelWidth, imageQuality);
    const std::optional<QByteArray> image = jpeg ? std::optional(*jpeg) : std::nullopt; // text alone will do

    // Either part is enough to go on: an image without text is still sent, and so is text whose
    // image could not be encoded.
    if (text.isEmpty() && !image) {
        setCaptureSolvePhase(CaptureSolvePhase::Empty);
        setCaptureSolveError(unreadable);
        m_app.setStatus(unreadable);
        co_return;
    }
    if (Text::graphemeCount(text) > maxRecognisedCharacters) {
        setCaptureSolvePhase(CaptureSolvePhase::Empty);
        m_app.setStatus(QStringLiteral("Selection is too large. Select a smaller complete section."));
        co_return;
    }
    // Stored before the next check, so the recognised text is kept even when the question cannot
    // be sent now.
    setCaptureSolveEditedText(text);
    // Tested again because the check at the start of the flow is several awaits old.
    // submitTypedQuestion holds back during Capturing and Reading, but reviseAnswerFlow does not
    // look at the phase.
    if (m_chat.isLoading()) {
        setCaptureSolvePhase(CaptureSolvePhase::Idle);
        m_app.setStatus(QStringLiteral("An answer is still generating. Select again when it finishes."));
        co_return;
    }
    setCaptureSolvePhase(CaptureSolvePhase::Solving);
    ChatSession::Question asked;
    asked.text = regionPrompt;
    asked.displayUserText = text.isEmpty() ? QStringLiteral("Selected screen content") : text;
    // The question text is the same regionPrompt for every capture, so it cannot tell one
    // selection from another.
    asked.skipCache = true;
    // Left unset, not empty, when only the image is available.
    if (!text.isEmpty()) asked.selectedContent = text;
    asked.selectedImage = image;
    asked.inputSource = QStringLiteral("capture");
    asked.source = QStringLiteral("quick_action");
    co_await m_chat.sendUserMessage(asked);
    if (self) setCaptureSolvePhase(CaptureSolvePhase::Idle);
}

void CaptureSolveState::captureSolveDismiss()
{
    m_services.screen.cancelSelection();
    // Outdates the attempt under way: its coroutine compares its own copy of the id after the
    // picker, the capture and the recognition, and quits there.
    m_captureSolveGeneration = QUuid::createUuid();
    setCaptureSolveEditedText(QString());
    setCaptureSolveError(std::nullopt);
    setCaptureSolvePhase(CaptureSolvePhase::Idle);
    // The attempt's own lines under way come to rest; another writer's line stays.
    for (const QString &prefix :
         {pickingStatus, readingStatus, QStringLiteral("Found a question"), QStringLiteral("No question")})
        if (m_app.status().startsWith(prefix)) {
            // One match is enough; going on would test the remaining prefixes against the line
            // just set.
            m_app.setRestingStatus(idleStatus());
            break;
        }
}
