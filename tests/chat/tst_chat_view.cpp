#include "AccountFixture.h"
#include "AppStateServices.h"
#include "FullDisk.h"
#include "InspectionServer.h"
#include "MeetingStart.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "WavFileCapture.h"
#include "X11Properties.h"

#include "app/AnswerWatchdog.h"
#include "app/AppShortcutTarget.h"
#include "app/AppState.h"
#include "app/ListeningState.h"
#include "app/QuestionsState.h"
#include "chat/DynamicActionsModel.h"
#include "chat/LiveTranscriptModel.h"
#include "chat/OverlayRootController.h"
#include "chat/OverlayViewState.h"
#include "devcloud/STTRoutes.h"
#include "interview/InterviewCoordinator.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "overlay/OverlayTheme.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "permissions/PermissionProbe.h"
#include "permissions/PermissionSetupResolver.h"
#include "records/InterviewFileStore.h"
#include "records/InterviewRepository.h"
#include "records/LiveMeetingNotes.h"

#include <QCoroSignal>
#include <QCoroTask>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <thread>

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (QQuickItem *shown = findItem(root, name, true)) return shown;
    return findItem(root, name, false);
}

// The real overlay over the central state, signed in to the in-process cloud stand-in.
// Meeting audio comes from `capture`, which plays what a test gives it.
struct OverlayFixture {
    AccountFixture account;
    std::shared_ptr<WavFileCapture> capture = std::make_shared<WavFileCapture>(PCMBuffer{});
    AppStateServices appServices{account, [this] { return capture; }};
    AppState appState{appServices.services};
    MainWindowController controller{*account.settings, *account.auth, account.clock};
    OverlayNavigation navigation{controller, *account.settings};

    enum class Start { signedIn, signedOut };
    explicit OverlayFixture(Start start = Start::signedIn)
    {
        controller.setNavigation(&navigation);
        controller.setInterviews(&appServices.interviews, [this] { return appServices.interviews.isActive(); });
        controller.installOverlay(QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Chat/OverlayPanel.qml")), appState);
        if (start == Start::signedIn) account.signIn();
    }
    QQuickWindow &window() { return *controller.mainWindow(); }
    // Shown, in a meeting that listens (its recording consent given).
    bool showListeningMeeting()
    {
        account.settings->setRecordingConsentAcknowledged(true);
        return show() && startMeetingThroughSetup(appServices.interviews, account) &&
               account.advanceUntil([this] { return appState.listening().meetingListening(); });
    }
    // Shown, in a meeting that waits for its recording consent (not given yet) before it listens.
    bool showMeetingAskingConsent()
    {
        account.settings->setCaptureSystemAudio(true);
        account.settings->setLiveTranscriptionEnabled(true);
        return show() && startMeetingThroughSetup(appServices.interviews, account) &&
               QTest::qWaitFor([this] { return appState.listening().showRecordingConsentAlert(); });
    }
    // The live meeting's notice line as shown, empty while none shows.
    QString noticeLine()
    {
        QQuickItem *line = item(QStringLiteral("interviewNoticeLine"));
        return isShown(line) && isShown(item(QStringLiteral("interviewNotices"))) ? line->property("text").toString()
                                                                                  : QString();
    }
    // Brings the panel up and waits for its first appearance to end (it lays the panel out, then focuses
    // it for typing, a turn or two after the window shows).
    bool show()
    {
        auto *rootController = window().findChild<OverlayRootController *>();
        if (!rootController) return false;
        QSignalSpy focused(rootController, &OverlayRootController::inputFocusRequested);
        controller.bringToFront();
        return QTest::qWaitForWindowExposed(&window()) && (!focused.isEmpty() || focused.wait(10000));
    }
    // The first item of that name in the scene, shown ones first (items that views make for a model are
    // not QObject children of the window).
    // The overlay's alerts are windows of their own: every window of the app is searched, the panel first.
    QQuickItem *item(const QString &name)
    {
        for (QQuickItem *content : contentItems())
            if (QQuickItem *shown = findItem(content, name, true)) return shown;
        for (QQuickItem *content : contentItems())
            if (QQuickItem *found = findItem(content, name, false)) return found;
        return nullptr;
    }
    QList<QQuickItem *> shownItems(const QString &name)
    {
        QList<QQuickItem *> found;
        for (QQuickItem *content : contentItems())
            collectShown(content, name, found);
        return found;
    }
    QList<QQuickItem *> contentItems()
    {
        QList<QQuickItem *> items{window().contentItem()};
        for (QWindow *other : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(other); quick && quick != &window())
                items.append(quick->contentItem());
        return items;
    }
    // The presentation state the overlay's views share.
    QVariant viewValue(const char *name) { return window().findChild<OverlayViewState *>()->property(name); }
};

void saveScreenshot(QQuickWindow &window, const QString &name)
{
    QVERIFY(window.grabWindow().save(screenshotPath(name)));
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Types ASCII text with the keyboard into the focused item.
void typeText(QQuickWindow &window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&window, c.toLatin1());
}

QByteArray delta(const QString &text)
{
    return QJsonDocument(QJsonObject{{"delta", text}}).toJson(QJsonDocument::Compact);
}

QByteArray finalEvent(const QString &answer)
{
    return QJsonDocument(QJsonObject{{"done", true},
                                     {"model", "devcloud"},
                                     {"text_final", answer},
                                     {"response_text", answer},
                                     {"capabilities", QJsonValue::fromVariant(QStringList{"revision"})}})
        .toJson(QJsonDocument::Compact);
}

// A long answer streamed in small pieces, so the view can be watched while it grows.
QString scriptLongAnswer(devcloud::DevCloudServer &cloud, int paragraphs, int delayMs)
{
    QList<devcloud::ScriptedEvent> events;
    QString answer;
    for (int i = 1; i <= paragraphs; ++i) {
        const QString piece = QStringLiteral("Paragraph %1 explains one more part of the answer in a full sentence "
                                             "that wraps across the column.\n\n")
                                  .arg(i);
        answer += piece;
        events.append({delta(piece), delayMs});
    }
    answer = answer.trimmed();
    events.append({finalEvent(answer), delayMs});
    events.append({"[DONE]", 0});
    cloud.script({.method = "POST", .path = QStringLiteral("/v1/assist"), .events = events});
    return answer;
}

} // namespace

// The overlay's chat view on a real X display: typed question, streamed answer, answer actions,
// history, and the window layouts its controls ask for.
class TestChatView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void miniFromTheWorkspaceEndsAsThePill();
    void typedQuestionStreamsWithTheQuestionPinned();
    void longAnswerKeepsOnlyItsVisibleRowsInTheScene();
    void earlierMessagesOfAMeetingKeepNoBubbles();
    void showingMoreOfTheChatMakesOnlyWhatIsInSight();
    void endedMeetingKeepsNoBubblesBehindItsHome();
    void showEarlierKeepsTheReadingInPlace();
    void inspectionWheelScrollsTheChat();
    void listeningKeepsTheLastExchangeInView_data();
    void listeningKeepsTheLastExchangeInView();
    void cutOffAnswerIsRetried();
    void resumedMeetingShowsItsLatestQuestionAtTheTop();
    void retryOfferCoversNoneOfTheChat();
    void olderAnswerIsRevisedUnderItsQuestion_data();
    void olderAnswerIsRevisedUnderItsQuestion();
    void failedRevisionKeepsItsExchangeInFocus();
    void failedRevisionsErrorGoesWithTheNextTry();
    void historyOpensFromTheToolbar();
    void historyListsTheMeetingsPastADamagedProfile();
    void historySaysWhyItIsEmptyWhenSignedOut();
    void endedMeetingsAreListedAndTheChosenOneDeleted();
    void meetingNotesShowAsTheyArriveAndExport();
    void exportedNotesOpenInLibreOffice();
    void consentAlertShowsOverTheMiniPill();
    void narrowPanelInAMeetingKeepsEverythingReadable();
    void fullMeetingColumnKeepsTheChatReadable();
    void hideHidesAndNoPillIsLeft();
    void meetingAudioBannerOpensThePermissionSetup();
    void featureWithoutAMeetingOpensTheMeetingsPage_data();
    void featureWithoutAMeetingOpensTheMeetingsPage();
    void homeShowsTheStatusLine_data();
    void homeShowsTheStatusLine();
    void consentQuestionLeavesTheMeetingUnpaused();
    void failedEndStaysOnTheStatusLineAfterAnAnswer();
    void consentQuestionLeavesThePanelHeaderInSight();
    void silenceNoticeGoesWhenTheMeetingIsHeard();
    void silenceCountsFromWhenListeningBegan();
    void refusedListeningSaysItsCauseOnce();
    void composerFollowsThePicker();
    void transcriptLinesArriveAsRows();
    void chipsChangeOnlyWithWhatTheyShow();
    void transcriptPageFollowsOrKeepsItsPlace();

private:
    TestEnvironment m_exports;  // the Documents folder the notes export writes into
    QString m_exportedDocument; // the Word-compatible document the notes test exported
};

void TestChatView::initTestCase()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X display with a window manager");
}

void TestChatView::miniFromTheWorkspaceEndsAsThePill()
{
    OverlayFixture overlay;
    QVERIFY(overlay.show());
    overlay.navigation.show(OverlayNavigation::Destination::History);
    QTRY_VERIFY(overlay.window().width() > 600);

    // "Mini" in the workspace goes back to the assistant first; the window must still end as the pill.
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("miniButton"))));
    QQuickItem *mini = overlay.item(QStringLiteral("miniButton"));
    const QRect before = overlay.window().geometry();
    click(mini);
    // The window manager moves and sizes the window after the request: wait for the frame it ends with.
    const auto isPill = [&] { return overlay.window().size() == QSize(48, 48) && overlay.window().y() == before.y(); };
    QTRY_VERIFY(isPill());
    QVERIFY(!overlay.navigation.isExpanded());
    QVERIFY(overlay.account.settings->overlayMiniMode());
    QTRY_VERIFY(!overlay.navigation.isRestoring()); // the return's last step ran and left the pill alone
    QVERIFY(isPill());
    QVERIFY(isShown(overlay.item(QStringLiteral("miniPill"))));
    saveScreenshot(overlay.window(), QStringLiteral("chat-mini-pill"));

    // Under the pointer the pill shows the kit's hover fill and the pointing hand.
    QQuickItem *handle = overlay.item(QStringLiteral("miniPillHandle"));
    QCOMPARE(handle->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&overlay.window(), QPoint(24, 24));
    QQuickItem *highlight = overlay.item(QStringLiteral("miniPillHighlight"));
    QTRY_VERIFY(highlight->property("hovering").toBool());
    QVERIFY(qAbs(highlight->property("color").value<QColor>().alphaF() - 0.12) < 0.002);

    // A click on the pill opens the panel again.
    click(overlay.item(QStringLiteral("miniPillHandle")));
    QTRY_VERIFY(overlay.window().width() >= 600);
    QVERIFY(!overlay.account.settings->overlayMiniMode());
}

void TestChatView::typedQuestionStreamsWithTheQuestionPinned()
{
    OverlayFixture overlay;
    overlay.account.settings->setOverlayWidth(640);
    overlay.account.settings->setRecordingConsentAcknowledged(true);
    QVERIFY(overlay.show());
    QQuickWindow &window = overlay.window();
    // Questions are typed in a meeting's composer: the home stands in its place before one starts.
    QVERIFY(startMeetingThroughSetup(overlay.appServices.interviews, overlay.account));
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.appState.listening().meetingListening(); }));

    const QString answer = scriptLongAnswer(overlay.account.cloud, 14, 120);
    QQuickItem *field = overlay.item(QStringLiteral("questionField"));
    QVERIFY(isShown(field));
    click(field);
    typeText(window, QStringLiteral("How does the pinning work?"));
    QVERIFY(overlay.item(QStringLiteral("sendButton"))->isEnabled());
    QTest::keyClick(&window, Qt::Key_Return);

    // The question sits at the top of the view while the answer grows below it.
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().streamingAssistantIDText().isEmpty(), 10000);
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    QVERIFY(flick);
    QTRY_VERIFY(qAbs(overlay.viewValue("latestQuestionTop").toReal() - 8) < 2);
    saveScreenshot(window, QStringLiteral("chat-question-pinned"));

    // Once the answer runs more than 24 points below the view, "Scroll to latest" is offered, and the
    // question has not moved: streamed text never scrolls by itself.
    QTRY_VERIFY_WITH_TIMEOUT(overlay.viewValue("showScrollToBottom").toBool(), 10000);
    QVERIFY(overlay.viewValue("chatBottomOffset").toReal() > overlay.viewValue("chatViewportHeight").toReal() + 24);
    QVERIFY(qAbs(overlay.viewValue("latestQuestionTop").toReal() - 8) < 2);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("scrollToLatestButton"))));
    saveScreenshot(window, QStringLiteral("chat-scroll-to-latest"));

    QTRY_VERIFY_WITH_TIMEOUT(overlay.appState.chat().streamingAssistantIDText().isEmpty(), 15000);
    QTRY_VERIFY(!overlay.appState.chat().property("isLoading").toBool());
    click(overlay.item(QStringLiteral("scrollToLatestButton")));
    QTRY_VERIFY(!overlay.viewValue("showScrollToBottom").toBool());
    QTRY_VERIFY(overlay.viewValue("chatBottomOffset").toReal() <= overlay.viewValue("chatViewportHeight").toReal() + 1);

    // The finished answer offers Copy, which puts the answer's text on the clipboard.
    QQuickItem *latest = overlay.item(QStringLiteral("latestAnswer"));
    QVERIFY(latest);
    QQuickItem *copy = findItem(latest, QStringLiteral("copyAnswerButton"));
    QTRY_VERIFY(isShown(copy));
    QGuiApplication::clipboard()->clear();
    click(copy);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), answer);
    saveScreenshot(window, QStringLiteral("chat-finished-answer"));

    // "Regenerate" in the answer's menu asks the same question again.
    const qsizetype asked = overlay.account.cloud.requests("POST", "/v1/assist").size();
    QVERIFY(QMetaObject::invokeMethod(latest, "revise", Q_ARG(QVariant, QStringLiteral("regenerate"))));
    QTRY_COMPARE_WITH_TIMEOUT(overlay.account.cloud.requests("POST", "/v1/assist").size(), asked + 1, 10000);
}

namespace {

// How many items of that name the scene holds, shown or not.
int countItems(QQuickItem *root, const QString &name)
{
    int count = root->objectName() == name ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        count += countItems(child, name);
    return count;
}

} // namespace

void TestChatView::longAnswerKeepsOnlyItsVisibleRowsInTheScene()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();

    // Some 900 kB of paragraphs, lists and code blocks in 90 pieces, some 15,000 rows in all.
    QString piece;
    for (int i = 0; piece.size() < 10'000; ++i)
        piece += QStringLiteral("Step %1 keeps a **running total** and returns early on `[]`.\n- validate the input\n"
                                "  - copy before changing\n\n```py\ntotal = step(%1)\n```\n")
                     .arg(i);
    QList<devcloud::ScriptedEvent> events;
    QString answer;
    for (int i = 0; i < 90; ++i) {
        answer += piece;
        events.append({delta(piece), 20});
    }
    const QString ending = QStringLiteral("That is the whole answer.");
    answer += ending;
    events.append({delta(ending), 20});
    events.append({finalEvent(answer), 20});
    events.append({"[DONE]", 0});
    overlay.account.cloud.script({.method = "POST", .path = QStringLiteral("/v1/assist"), .events = events});

    click(overlay.item(QStringLiteral("questionField")));
    typeText(window, QStringLiteral("Walk me through it"));
    QTest::keyClick(&window, Qt::Key_Return);

    // While the answer streams and once it is finished, the scene holds only the rows near the view.
    const auto rowItems = [&] {
        return countItems(window.contentItem(), QStringLiteral("proseRow")) +
               countItems(window.contentItem(), QStringLiteral("codeBlock"));
    };
    constexpr int fewRows = 120;
    QTRY_VERIFY_WITH_TIMEOUT(overlay.item(QStringLiteral("streamingAnswer")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(overlay.item(QStringLiteral("streamingAnswer"))->height() > 100'000, 20000);
    QVERIFY(rowItems() > 0);
    QVERIFY2(rowItems() < fewRows, qPrintable(QString::number(rowItems())));
    QTRY_VERIFY_WITH_TIMEOUT(overlay.appState.chat().streamingAssistantIDText().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(overlay.item(QStringLiteral("finishedAnswer")), 20000);
    QTRY_VERIFY(rowItems() > 0);
    QVERIFY2(rowItems() < fewRows, qPrintable(QString::number(rowItems())));
    QVERIFY(qAbs(overlay.viewValue("latestQuestionTop").toReal() - 8) < 2);

    // "Scroll to latest" brings the end into view: the last row is made there, the first ones are gone.
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("scrollToLatestButton"))));
    click(overlay.item(QStringLiteral("scrollToLatestButton")));
    QTRY_VERIFY(!overlay.viewValue("showScrollToBottom").toBool());
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    const auto lastLineShown = [&] {
        QList<QQuickItem *> lines = overlay.shownItems(QStringLiteral("proseLine"));
        return std::any_of(lines.cbegin(), lines.cend(), [&](QQuickItem *line) {
            return line->property("text").toString().contains(ending) && sceneRect(flick).intersects(sceneRect(line));
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(lastLineShown(), 10000);
    QVERIFY2(rowItems() < fewRows, qPrintable(QString::number(rowItems())));
    saveScreenshot(window, QStringLiteral("chat-long-answer-end"));
}

namespace {

// A chat of "Question 1?" to "Question <count>?", each with the answer `answer` gives for its number.
void restoreExchanges(OverlayFixture &overlay, int count, const std::function<QString(int)> &answer)
{
    QList<ChatMessage> messages;
    for (int i = 1; i <= count; ++i)
        messages << ChatMessage{QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("Question %1?").arg(i)}
                 << ChatMessage{QUuid::createUuid(), ChatMessage::Role::assistant, answer(i)};
    overlay.appState.chat().restoreSession(QStringLiteral("session-1"), messages);
}

void restoreFiveExchanges(OverlayFixture &overlay)
{
    restoreExchanges(overlay, 5, [](int i) { return QStringLiteral("Answer %1.").arg(i); });
}

// From the meetings page, the recovered or last meeting resumed without its audio, through its setup.
bool resumeWithoutAudio(OverlayFixture &overlay)
{
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    QQuickItem *resume = nullptr;
    if (!QTest::qWaitFor([&] { return isShown(overlay.item(QStringLiteral("resumeMeetingButton"))); })) return false;
    // Placed, the toolbar may take its other form, whose Resume is another button.
    if (!laidOut(&overlay.window()) || !isShown(resume = overlay.item(QStringLiteral("resumeMeetingButton"))))
        return false;
    click(resume);
    if (!QTest::qWaitFor([&] { return interviews.showSetup(); })) return false;
    InterviewSetup setup = interviews.setup();
    setup.audioEnabled = false;
    interviews.setSetup(setup);
    interviews.runReadiness(false);
    if (!overlay.account.advanceUntil([&] { return interviews.canStart(); })) return false;
    interviews.start();
    return overlay.account.advanceUntil([&] { return interviews.isActive() && !interviews.transitioning(); });
}

// How far below the chat view's top edge the bubble of that question starts; -1000 while none shows it.
qreal questionOffset(OverlayFixture &overlay, const QString &question)
{
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    for (QQuickItem *text : overlay.shownItems(QStringLiteral("questionText")))
        if (text->property("text").toString() == question)
            return sceneRect(text->parentItem()).top() - sceneRect(flick).top();
    return -1000;
}

// The message bubbles made, shown or not.
int bubbleCount(OverlayFixture &overlay)
{
    QQuickItem *root = overlay.window().contentItem();
    return countItems(root, QStringLiteral("messageBubble")) + countItems(root, QStringLiteral("latestAnswer"));
}

// The messages the chat lists, made or keeping only their place.
int listedCount(OverlayFixture &overlay)
{
    return int(overlay.shownItems(QStringLiteral("chatRow")).size());
}

} // namespace

void TestChatView::earlierMessagesOfAMeetingKeepNoBubbles()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    restoreFiveExchanges(overlay);
    const auto bubbles = [&] { return bubbleCount(overlay); };

    // A meeting shows its latest question and answer: only they are made, the earlier ones wait unmade.
    QTRY_COMPARE(bubbles(), 2);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("latestAnswer"))));
    const auto shownTexts = [&] {
        QStringList texts;
        for (QQuickItem *text : overlay.shownItems(QStringLiteral("questionText")))
            texts << text->property("text").toString();
        return texts;
    };
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("Question 5?")});

    // "Show earlier messages" lists them all, in order: at the top the first ones are made, at the end the
    // last one (those far from the view keep only their place).
    click(overlay.item(QStringLiteral("showEarlierButton")));
    QTRY_COMPARE(listedCount(overlay), 10);
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    flick->setProperty("contentY", 0);
    QTRY_VERIFY(!shownTexts().isEmpty() && shownTexts().first() == QStringLiteral("Question 1?"));
    QStringList inOrder;
    for (int i = 1; i <= shownTexts().size(); ++i)
        inOrder << QStringLiteral("Question %1?").arg(i);
    QCOMPARE(shownTexts(), inOrder);
    flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
    QTRY_VERIFY(shownTexts().contains(QStringLiteral("Question 5?")));
}

// The ended meeting's chat stays for Resume, hidden behind the meeting home: none of its answers keeps a
// view meanwhile (each would hold its whole text laid out), and Resume shows it again.
void TestChatView::endedMeetingKeepsNoBubblesBehindItsHome()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    restoreFiveExchanges(overlay);
    const auto bubbles = [&] { return bubbleCount(overlay); };
    QTRY_COMPARE(bubbles(), 2);

    InterviewCoordinator &interviews = overlay.appServices.interviews;
    click(overlay.item(QStringLiteral("endMeetingButton")));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("confirmEndMeetingButton"))));
    click(overlay.item(QStringLiteral("confirmEndMeetingButton")));
    QVERIFY(overlay.account.advanceUntil([&] { return !interviews.isActive() && !interviews.transitioning(); }));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("meetingHomeSurface"))));
    QCOMPARE(overlay.appState.chat().messageCount(), 10);
    QTRY_COMPARE(bubbles(), 0);

    // Resumed, the meeting shows its chat again, the latest question at the top of the view.
    QVERIFY(resumeWithoutAudio(overlay));
    QTRY_COMPARE(listedCount(overlay), 10); // without its audio the meeting is not listening: every message is listed
    const auto offset = [&] { return questionOffset(overlay, QStringLiteral("Question 5?")); };
    QTRY_VERIFY2(qAbs(offset()) <= 1, qPrintable(QStringLiteral("question at %1").arg(offset())));
    saveScreenshot(overlay.window(), QStringLiteral("chat-resumed-after-its-end"));
}

namespace {

// The shown items of that name whose area lies at least partly inside the item `view` shows.
QList<QQuickItem *> inView(OverlayFixture &overlay, QQuickItem *view, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *item : overlay.shownItems(name))
        if (sceneRect(view).intersects(sceneRect(item))) found << item;
    return found;
}

} // namespace

// Pausing a meeting after long answers lists every earlier message above the last exchange: only what
// comes into sight is made (bubbles, and their rows), never every answer the meeting had; scrolling up
// makes the earlier ones as they come and gives up those left behind.
void TestChatView::showingMoreOfTheChatMakesOnlyWhatIsInSight()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    restoreExchanges(overlay, 4, [](int i) {
        QString answer;
        for (int part = 0; answer.size() < 200'000; ++part)
            answer += QStringLiteral("Answer %1, step %2, keeps the **cache** warm.\n\n- one item\n- another item\n\n"
                                     "```python\ndef handler_%2(request):\n    return %2\n```\n\n")
                          .arg(i)
                          .arg(part);
        return answer.trimmed();
    });
    const auto bubbles = [&] { return bubbleCount(overlay); };
    QTRY_COMPARE(listedCount(overlay), 2);
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    const auto rowItems = [&] {
        QQuickItem *root = overlay.window().contentItem();
        return countItems(root, QStringLiteral("proseRow")) + countItems(root, QStringLiteral("codeBlock"));
    };
    const auto inSight = [&](const char *name) {
        QStringList texts;
        for (QQuickItem *text : inView(overlay, flick, QString::fromLatin1(name)))
            texts << text->property("text").toString();
        return texts;
    };
    const auto answerInSight = [&] { return inSight("proseLine") + inSight("codeLine"); };
    QTRY_VERIFY(!answerInSight().isEmpty());
    const QStringList shownBefore = answerInSight();

    click(overlay.item(QStringLiteral("listenButton")));
    QVERIFY(overlay.account.advanceUntil([&] { return !overlay.appState.listening().meetingListening(); }));
    QTRY_COMPARE(listedCount(overlay), 8);
    QVERIFY(laidOut(&overlay.window()));
    // The view stays on the end of the last answer (the panel may give the chat more room); the three answers
    // above it, each far taller than the view, are not made.
    QTRY_VERIFY(answerInSight().contains(shownBefore.last()));
    QVERIFY2(bubbles() <= 3, qPrintable(QStringLiteral("%1 bubbles made").arg(bubbles())));
    QVERIFY2(rowItems() < 120, qPrintable(QStringLiteral("%1 rows made").arg(rowItems())));

    // At the top, the first exchange is made and the last one is given up.
    flick->setProperty("contentY", 0);
    QTRY_COMPARE(inSight("questionText"), QStringList{QStringLiteral("Question 1?")});
    QTRY_VERIFY(bubbles() <= 3);
    QVERIFY2(rowItems() < 120, qPrintable(QStringLiteral("%1 rows made").arg(rowItems())));
    saveScreenshot(overlay.window(), QStringLiteral("chat-paused-after-long-answers-top"));
}

namespace {

// Exchanges whose answers are twelve paragraphs each, "Answer <i>, paragraph <p>, …", far taller than the view.
void restoreLongExchanges(OverlayFixture &overlay, int count)
{
    restoreExchanges(overlay, count, [](int i) {
        QStringList paragraphs;
        for (int p = 1; p <= 12; ++p)
            paragraphs << QStringLiteral("Answer %1, paragraph %2, explains one more step in a sentence that wraps "
                                         "across the column.")
                              .arg(i)
                              .arg(p);
        return paragraphs.join(QStringLiteral("\n\n"));
    });
}

} // namespace

// A long meeting read at the end of its last answer: "Show earlier messages" lists every earlier message
// above it, and the line the user was reading stays where it was on screen.
void TestChatView::showEarlierKeepsTheReadingInPlace()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();
    restoreLongExchanges(overlay, 16);
    QTRY_COMPARE(listedCount(overlay), 2);
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    const auto paragraphOf = [](QQuickItem *line) {
        static const QRegularExpression name(QStringLiteral("Answer \\d+, paragraph \\d+,"));
        return name.match(line->property("text").toString()).captured();
    };
    const auto lineInSight = [&](const QString &paragraph) -> std::optional<qreal> {
        for (QQuickItem *line : inView(overlay, flick, QStringLiteral("proseLine")))
            if (paragraphOf(line) == paragraph && sceneRect(flick).contains(sceneRect(line)))
                return sceneRect(line).top();
        return std::nullopt;
    };
    QQuickItem *scrollToLatest = nullptr;
    QTRY_VERIFY(isShown(scrollToLatest = overlay.item(QStringLiteral("scrollToLatestButton"))));
    click(scrollToLatest);
    QTRY_VERIFY(lineInSight(QStringLiteral("Answer 16, paragraph 12,")));
    // Where the view comes to rest: the scroll's animation and the rows made on its way settle over frames,
    // and "Scroll to latest" ends with the end of the chat at the bottom of the view.
    QVariantList last;
    const auto still = [&] {
        QVariantList now{flick->property("contentY"), flick->property("contentHeight"), flick->height()};
        const bool same = now == last;
        last = now;
        return same && laidOut(&window);
    };
    QQuickItem *column = overlay.item(QStringLiteral("chatColumn"));
    QTRY_VERIFY(qAbs(column->property("endMarkerBottom").toReal() - flick->height()) <= 1 && still());

    // The reading: the lowest paragraph of the last answer wholly in sight, and where it stands.
    QString read;
    for (QQuickItem *line : inView(overlay, flick, QStringLiteral("proseLine")))
        if (sceneRect(flick).contains(sceneRect(line))) read = paragraphOf(line);
    QVERIFY2(read.startsWith(QStringLiteral("Answer 16, paragraph")), qPrintable(read));
    const qreal at = *lineInSight(read);

    QQuickItem *earlier = overlay.item(QStringLiteral("showEarlierButton"));
    QTRY_VERIFY(isShown(earlier) && sceneRect(flick).contains(sceneRect(earlier)));
    // The button goes with the click: at the end of the chat the view follows the end up by at most the
    // room it took.
    const qreal buttonRoom = earlier->height() + 12;
    click(earlier);
    QTRY_COMPARE(listedCount(overlay), 32);
    const auto stays = [&] {
        const std::optional<qreal> now = lineInSight(read);
        const qreal end = flick->property("contentHeight").toReal() - flick->height();
        const bool atEnd = qAbs(flick->property("contentY").toReal() - end) <= 1;
        return now && (qAbs(*now - at) <= 1 || (atEnd && *now > at && *now <= at + buttonRoom));
    };
    QTRY_VERIFY2(
        stays(),
        qPrintable(QStringLiteral("\"%1\" at %2, was %3").arg(read).arg(lineInSight(read).value_or(-1)).arg(at)));
    // Rows above it made or given up as the view settles leave it where it is.
    QTRY_VERIFY(still());
    QVERIFY(stays());
    QVERIFY(!isShown(overlay.item(QStringLiteral("showEarlierButton"))));
    saveScreenshot(window, QStringLiteral("chat-show-earlier-keeps-the-reading"));
}

// The inspection socket's "wheel" turns the wheel over the chat as a user would, and says so only when the
// chat took it; an item it cannot find is an error, not a quiet answer.
void TestChatView::inspectionWheelScrollsTheChat()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    restoreLongExchanges(overlay, 2);
    QQuickItem *scrollToLatest = nullptr;
    QTRY_VERIFY(isShown(scrollToLatest = overlay.item(QStringLiteral("scrollToLatestButton"))));
    click(scrollToLatest);
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    QQuickItem *column = overlay.item(QStringLiteral("chatColumn"));
    QTRY_VERIFY(qAbs(column->property("endMarkerBottom").toReal() - flick->height()) <= 1);
    QVERIFY(laidOut(&overlay.window()));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("inspect.sock"));
    InspectionServer server(path);
    QLocalSocket socket;
    socket.connectToServer(path);
    QTRY_COMPARE(socket.state(), QLocalSocket::ConnectedState);
    const auto ask = [&](const QByteArray &command) {
        socket.write(command + '\n');
        return QTest::qWaitFor([&] { return socket.canReadLine(); }, scaledWaitMs(10000)) ? socket.readLine().trimmed()
                                                                                          : QByteArray("no answer");
    };
    const qreal end = flick->property("contentY").toReal();
    QCOMPARE(ask("wheel chatScroll 6"), QByteArray("ok"));
    QTRY_VERIFY(flick->property("contentY").toReal() < end - 100);
    QVERIFY(!overlay.viewValue("showScrollToBottom").toBool() || isShown(scrollToLatest));

    const QByteArray missing = ask("wheel noSuchItem 2");
    QVERIFY2(missing.startsWith("error: ") && missing.contains("noSuchItem"), missing.constData());
    QVERIFY(ask("wheel chatScroll").startsWith("error: "));
}

void TestChatView::listeningKeepsTheLastExchangeInView_data()
{
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("exchanges");
    QTest::newRow("short answers") << 1 << 3;
    QTest::newRow("long answers") << 6 << 3;
    QTest::newRow("two short exchanges") << 1 << 2;
}

// Starting or pausing listening shows or hides the earlier messages above the last exchange: the view
// stays on that exchange, with its text drawn, and "Show earlier messages" stands in sight under it.
void TestChatView::listeningKeepsTheLastExchangeInView()
{
    QFETCH(int, paragraphs);
    QFETCH(int, exchanges);
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();

    restoreExchanges(overlay, exchanges, [paragraphs](int i) {
        QString answer;
        for (int p = 1; p <= paragraphs; ++p)
            answer += QStringLiteral("Answer %1, part %2, explains one more step in a sentence that wraps across the "
                                     "column.\n\n")
                          .arg(i)
                          .arg(p);
        return answer.trimmed();
    });
    click(overlay.item(QStringLiteral("listenButton")));
    QVERIFY(overlay.account.advanceUntil([&] { return !overlay.appState.listening().meetingListening(); }));
    QTRY_COMPARE(listedCount(overlay), 2 * exchanges);
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    const auto lastAnswerDrawn = [&] {
        for (QQuickItem *line : inView(overlay, flick, QStringLiteral("proseLine")))
            if (line->property("text").toString().contains(
                    QStringLiteral("Answer %1, part %2").arg(exchanges).arg(paragraphs)))
                return true;
        return false;
    };
    // Scrolled to the end of the conversation.
    QQuickItem *scrollToLatest = overlay.item(QStringLiteral("scrollToLatestButton"));
    QTRY_VERIFY(lastAnswerDrawn() || isShown(scrollToLatest));
    if (isShown(scrollToLatest)) click(scrollToLatest);
    QTRY_VERIFY(lastAnswerDrawn());
    QTRY_VERIFY(!overlay.viewValue("showScrollToBottom").toBool());

    // Resumed: the earlier messages give way above, and the end of the last answer stays where it was.
    click(overlay.item(QStringLiteral("listenButton")));
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.appState.listening().meetingListening(); }));
    QQuickItem *earlier = nullptr;
    QTRY_VERIFY(isShown(earlier = overlay.item(QStringLiteral("showEarlierButton"))));
    QTRY_VERIFY(lastAnswerDrawn());
    QTRY_VERIFY(!isShown(scrollToLatest));
    // Every copy button in sight sits under the text of its own answer. The rows that the mode hides or
    // shows are placed in the next layout pass, which a loaded machine may give late: the checks of
    // places wait for it.
    const auto copyButtonsUnderTheirAnswers = [&] {
        for (QQuickItem *copy : inView(overlay, flick, QStringLiteral("copyAnswerButton"))) {
            QQuickItem *answer = copy;
            while (answer && answer->objectName() != QStringLiteral("latestAnswer") &&
                   answer->objectName() != QStringLiteral("messageBubble"))
                answer = answer->parentItem();
            if (!answer || inView(overlay, answer, QStringLiteral("proseLine")).isEmpty()) return false;
        }
        return true;
    };
    QTRY_VERIFY(copyButtonsUnderTheirAnswers());
    // "Show earlier messages" stands under the last exchange, within reach once its answer has been read.
    QList<QQuickItem *> questions = overlay.shownItems(QStringLiteral("questionText"));
    QCOMPARE(questions.size(), 1);
    QTRY_VERIFY(sceneRect(earlier).top() >= sceneRect(questions.first()).bottom());
    if (paragraphs == 1) {
        // A short last exchange is pinned as a question just asked: its pill whole at the top, the button in
        // reach (the pin, too, comes with that layout pass).
        QTRY_VERIFY(sceneRect(questions.first()->parentItem()).top() >= sceneRect(flick).top());
        QTRY_VERIFY(centreReachable(earlier));
    }
    saveScreenshot(window,
                   QStringLiteral("chat-resumed-last-exchange-%1").arg(QTest::currentDataTag()).replace(' ', '-'));

    // Paused again: all messages are listed, and the view is still on the last exchange.
    click(overlay.item(QStringLiteral("listenButton")));
    QVERIFY(overlay.account.advanceUntil([&] { return !overlay.appState.listening().meetingListening(); }));
    QTRY_COMPARE(listedCount(overlay), 2 * exchanges);
    QTRY_VERIFY(lastAnswerDrawn());
    QTRY_VERIFY(!isShown(scrollToLatest));
}

namespace {

// The answers on screen, top to bottom.
QList<QQuickItem *> answerBubbles(OverlayFixture &overlay)
{
    QList<QQuickItem *> bubbles =
        overlay.shownItems(QStringLiteral("messageBubble")) + overlay.shownItems(QStringLiteral("latestAnswer"));
    bubbles.removeIf([](QQuickItem *bubble) { return bubble->property("isUser").toBool(); });
    std::sort(bubbles.begin(), bubbles.end(),
              [](QQuickItem *a, QQuickItem *b) { return sceneRect(a).top() < sceneRect(b).top(); });
    return bubbles;
}

// A meetings folder of the test's own: filled through `files`, then opened for the fixture's account.
struct MeetingStore {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("Interviews"));
    QByteArray key = QByteArray(32, 'k');
    InterviewFileStore files{path, key};

    // A meeting of the fixture's account, held an hour ago, with one transcript line.
    bool saveEndedMeeting(OverlayFixture &overlay)
    {
        const QDateTime at = overlay.account.clock.now().addSecs(-3'600);
        InterviewRecord earlier(overlay.account.account->userID, InterviewSetup(), at);
        earlier.beginSegment(at);
        earlier.transcript.append({QStringLiteral("Kept."), at.addSecs(60), 0});
        earlier.closeSegment(at.addSecs(120));
        earlier.endedAt = at.addSecs(120);
        earlier.updatedAt = *earlier.endedAt;
        return bool(files.save(earlier));
    }

    // The meetings coordinator opens the folder and has read what it holds.
    bool open(OverlayFixture &overlay)
    {
        InterviewCoordinator &interviews = overlay.appServices.interviews;
        interviews.setStoreOpener([this] { return std::make_unique<InterviewRepository>(path, key); });
        return overlay.account.advanceUntil([&] { return interviews.loaded(); });
    }
};

// The text a bubble shows.
QString responseText(QQuickItem *bubble)
{
    return bubble->property("responseSource").value<QObject *>()->property("text").toString();
}

} // namespace

// An End the full disk refused leaves the meeting open: after a typed question is answered, the status line
// under the chat still says so.
void TestChatView::failedEndStaysOnTheStatusLineAfterAnAnswer()
{
    OverlayFixture overlay;
    MeetingStore store;
    QVERIFY(store.open(overlay));
    QVERIFY(overlay.showListeningMeeting());
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    QQuickWindow &window = overlay.window();
    FullDisk disk;
    interviews.end();
    QVERIFY(overlay.account.advanceUntil([&] { return !interviews.transitioning(); }));
    QVERIFY(interviews.isActive());
    QQuickItem *status = overlay.item(QStringLiteral("statusLine"));
    QTRY_VERIFY(isShown(status));
    QCOMPARE(status->property("text").toString(), InterviewCoordinator::endFailedWarning);

    click(overlay.item(QStringLiteral("questionField")));
    typeText(window, QStringLiteral("What should I say next?"));
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(overlay.appState.chat().messageCount() == 2 && !overlay.appState.chat().isLoading(),
                             15000);
    QTRY_VERIFY(isShown(status));
    QCOMPARE(status->property("text").toString(), InterviewCoordinator::endFailedWarning);
    QVERIFY(laidOut(&window));
    saveScreenshot(window, QStringLiteral("chat-failed-end-after-answer"));
}

void TestChatView::cutOffAnswerIsRetried()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();

    // The stream breaks off after two pieces.
    overlay.account.cloud.script(
        {.method = "POST",
         .path = QStringLiteral("/v1/assist"),
         .events = {{delta(QStringLiteral("The first half ")), 20}, {delta(QStringLiteral("of an answer")), 20}},
         .dropAfterEvents = 2});
    click(overlay.item(QStringLiteral("questionField")));
    typeText(window, QStringLiteral("What happens when the stream breaks?"));
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().property("isLoading").toBool() &&
                                 overlay.account.cloud.requests("POST", "/v1/assist").size() == 1,
                             15000);

    // The answer is kept and marked cut off, Retry under it; the error follows it.
    QQuickItem *retry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(isShown(retry = overlay.item(QStringLiteral("retryCutOffButton"))), 10000);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("cutOffNote"))));
    const auto shownAnswers = [&] {
        QStringList texts;
        for (QQuickItem *bubble : answerBubbles(overlay))
            texts << responseText(bubble);
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shownAnswers().size(), 2, 10000);
    QVERIFY(laidOut(&window)); // the error's row is placed under the answer
    QCOMPARE(shownAnswers().first(), QStringLiteral("The first half of an answer"));
    QVERIFY(shownAnswers().last().startsWith(QStringLiteral("Error: Answer interrupted.")));
    saveScreenshot(window, QStringLiteral("chat-cut-off-answer"));

    // Retried with the whole answer: it takes the cut-off one's place, and nothing of the failure is left.
    const QString complete = QStringLiteral("The whole answer, from its first word to its last.");
    overlay.account.cloud.script({.method = "POST",
                                  .path = QStringLiteral("/v1/assist"),
                                  .events = {{delta(complete), 20}, {finalEvent(complete), 20}, {"[DONE]", 0}}});
    click(retry);
    QTRY_COMPARE_WITH_TIMEOUT(overlay.account.cloud.requests("POST", "/v1/assist").size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().property("isLoading").toBool(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(shownAnswers(), QStringList{complete}, 10000);
    QVERIFY(!isShown(overlay.item(QStringLiteral("recoveryRow"))));
    QVERIFY(!isShown(overlay.item(QStringLiteral("retryAnswerButton"))));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("copyAnswerButton"))));
    QCOMPARE(overlay.appState.chat().messageCount(), 2);
    saveScreenshot(window, QStringLiteral("chat-retried-answer"));
}

// An unfinished meeting with its chat, resumed from the prompt at sign-in: the panel keeps its chat open
// (the meeting is never shown without its chat, which would make it an empty one that shrinks the panel)
// and the chat comes back with its latest question at the top of the view.
void TestChatView::resumedMeetingShowsItsLatestQuestionAtTheTop()
{
    OverlayFixture overlay;
    MeetingStore store;
    const QString owner = overlay.account.account->userID;
    const QDateTime at = overlay.account.clock.now().addSecs(-3'600);
    InterviewRecord left(owner, InterviewSetup(), at);
    left.beginSegment(at);
    left.transcript.append({QStringLiteral("Remote: Tell me about yourself."), at.addSecs(60), 0});
    // Long answers: rows far from the view are placed by estimated heights until they are made.
    for (int i = 1; i <= 4; ++i) {
        QStringList paragraphs;
        for (int p = 1; p <= 6; ++p)
            paragraphs << QStringLiteral("Answer %1, part %2, explains one more step in a sentence that wraps "
                                         "across the column.")
                              .arg(i)
                              .arg(p);
        left.messages << InterviewRecord::Message{QUuid::createUuid(), InterviewRecord::Message::userRole,
                                                  QStringLiteral("Question %1?").arg(i)}
                      << InterviewRecord::Message{QUuid::createUuid(), InterviewRecord::Message::assistantRole,
                                                  paragraphs.join(QStringLiteral("\n\n"))};
    }
    left.updatedAt = at.addSecs(120);
    QVERIFY(store.files.save(left).has_value());
    QVERIFY(store.files.saveProfile(InterviewSetup{.onboardingVersion = 1}, owner).has_value());
    QVERIFY(store.open(overlay));
    QCOMPARE(overlay.appServices.interviews.recoveryID(), left.id);

    QVERIFY(overlay.show());
    QVERIFY(resumeWithoutAudio(overlay));

    // The bubble's top meets the view's top edge.
    const auto offset = [&] { return questionOffset(overlay, QStringLiteral("Question 4?")); };
    QTRY_VERIFY2(isShown(overlay.item(QStringLiteral("chatScroll"))) && qAbs(offset()) <= 1,
                 qPrintable(QStringLiteral("question at %1").arg(offset())));
    QVERIFY(!overlay.account.settings->overlayCollapsed());
    saveScreenshot(overlay.window(), QStringLiteral("chat-resumed-meeting"));
}

// An answer broken off in a meeting that hides earlier messages, on the shortest panel: "Retry answer"
// stands under the chat, over none of it, and "Show earlier messages" is reached as well.
void TestChatView::retryOfferCoversNoneOfTheChat()
{
    OverlayFixture overlay;
    overlay.account.settings->setOverlayChatHeight(160); // the shortest chat part the user can give it
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();
    QList<ChatMessage> messages;
    for (int i = 1; i <= 2; ++i)
        messages << ChatMessage{QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("Question %1?").arg(i)}
                 << ChatMessage{QUuid::createUuid(), ChatMessage::Role::assistant, QStringLiteral("Answer %1.").arg(i)};
    overlay.appState.chat().restoreSession(QStringLiteral("session-1"), messages);
    overlay.account.cloud.script({.method = "POST",
                                  .path = QStringLiteral("/v1/assist"),
                                  .events = {{delta(QStringLiteral("The first half ")), 20}},
                                  .dropAfterEvents = 1});
    click(overlay.item(QStringLiteral("questionField")));
    typeText(window, QStringLiteral("What happens when the stream breaks?"));
    QTest::keyClick(&window, Qt::Key_Return);
    QQuickItem *retry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(isShown(retry = overlay.item(QStringLiteral("retryAnswerButton"))), 15000);

    QQuickItem *column = overlay.item(QStringLiteral("chatColumn"));
    QQuickItem *earlier = overlay.item(QStringLiteral("showEarlierButton"));
    QVERIFY(isShown(earlier));
    // The panel grows to hold the offer below the chat: the window manager answers in its own time.
    QTRY_VERIFY(window.height() >= window.minimumHeight());
    QTRY_VERIFY(sceneRect(column).height() >= 120);
    QTRY_VERIFY(sceneRect(retry).top() >= sceneRect(column).bottom());
    QTRY_VERIFY(centreReachable(retry));
    // Scrolled to the end, the link is in sight and a click there reaches it, not the retry offer.
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    QTRY_VERIFY(flick->property("contentHeight").toReal() > 0);
    flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toReal() - flick->height()));
    QTRY_VERIFY(sceneRect(flick).contains(sceneRect(earlier)));
    QVERIFY(!sceneRect(earlier).intersects(sceneRect(retry)));
    QVERIFY(centreReachable(earlier));
    saveScreenshot(window, QStringLiteral("chat-retry-offer"));
    click(earlier);
    QTRY_VERIFY(!isShown(overlay.item(QStringLiteral("showEarlierButton"))));
}

namespace {

// How a revision of a kept answer ends without standing.
enum RevisionEnd { serviceFails, streamBreaksOff, watchdogStops };

} // namespace

void TestChatView::olderAnswerIsRevisedUnderItsQuestion_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("service fails") << int(serviceFails);
    QTest::newRow("stream breaks off") << int(streamBreaksOff);
    QTest::newRow("watchdog stops it after a part") << int(watchdogStops);
}

// "Shorter" on an older answer's menu: the revision streams in under that answer's question, and the
// newer exchange stays as it was, the same bubble with the same answer. A revision that fails, or whose
// stream breaks off partway, leaves the answer as it was, with the failure said under it and a Retry; one
// stopped after a part leaves the answer as it was, and nothing more.
void TestChatView::olderAnswerIsRevisedUnderItsQuestion()
{
    QFETCH(int, ending);
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();
    const QList<ChatMessage> messages{
        {QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("What is React?")},
        {QUuid::createUuid(), ChatMessage::Role::assistant, QStringLiteral("React is a library by Meta for views.")},
        {QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("What is Vue?")},
        {QUuid::createUuid(), ChatMessage::Role::assistant, QStringLiteral("Vue is a progressive framework.")}};
    overlay.appState.chat().restoreSession(QStringLiteral("session-1"), messages);
    click(overlay.item(QStringLiteral("showEarlierButton")));
    const auto answers = [&] { return answerBubbles(overlay); };
    QTRY_COMPARE(answers().size(), 2);
    QQuickItem *older = answers().first();
    QQuickItem *newer = answers().last();
    // The earlier exchange is listed above the one in sight: the user scrolls up to it.
    overlay.item(QStringLiteral("chatScroll"))->setProperty("contentY", 0);
    QTRY_VERIFY(centreReachable(older));

    const QString revised = QStringLiteral("A library for views.");
    overlay.account.cloud.script({.method = "POST",
                                  .path = QStringLiteral("/v1/assist"),
                                  .events = {{delta(revised), 200}, {finalEvent(revised), 20}, {"[DONE]", 0}}});
    QTest::mouseClick(&window, Qt::RightButton, {}, sceneCentre(older).toPoint());
    QQuickItem *shorter = nullptr;
    QTRY_VERIFY(isShown(shorter = overlay.item(QStringLiteral("menuShorter"))));
    click(shorter);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().streamingAssistantIDText().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().isLoading(), 10000);

    // Both exchanges are on screen in their order; the revision stands under the question it answers.
    QTRY_COMPARE(answers().size(), 2);
    QTRY_COMPARE(responseText(answers().first()), revised);
    QCOMPARE(answers().last(), newer);
    QCOMPARE(responseText(newer), messages.at(3).text);
    QStringList questions;
    for (QQuickItem *question : overlay.shownItems(QStringLiteral("questionText")))
        questions << question->property("text").toString();
    QCOMPARE(questions, (QStringList{messages.at(0).text, messages.at(2).text}));
    QList<QQuickItem *> pills = overlay.shownItems(QStringLiteral("questionText"));
    QVERIFY(sceneRect(pills.first()).bottom() < sceneRect(answers().first()).top());
    QVERIFY(sceneRect(answers().first()).bottom() < sceneRect(pills.last()).top());
    QTRY_VERIFY(isShown(findItem(answers().first(), QStringLiteral("copyAnswerButton"))));
    saveScreenshot(window, QStringLiteral("chat-older-answer-revised"));

    // Revised again, it fails: the answer stays as it was, with Retry under it, in sight, and the failure
    // said below, and the newer exchange still follows.
    const QString part = QStringLiteral("React builds views ");
    if (ending == streamBreaksOff)
        overlay.account.cloud.script({.method = "POST",
                                      .path = QStringLiteral("/v1/assist"),
                                      .events = {{delta(part), 20}, {delta(QStringLiteral("from components")), 20}},
                                      .dropAfterEvents = 2});
    else if (ending == watchdogStops) // a part, then a stream that stalls
        overlay.account.cloud.script({.method = "POST",
                                      .path = QStringLiteral("/v1/assist"),
                                      .events = {{delta(part), 20}, {"[DONE]", 600'000}}});
    else
        for (int i = 0; i < 3; ++i) // the client repeats a 502 once; script enough
            overlay.account.cloud.script({.method = "POST",
                                          .path = QStringLiteral("/v1/assist"),
                                          .status = 500,
                                          .body = R"({"detail":"Model overloaded"})"});
    QTest::mouseClick(&window, Qt::RightButton, {}, sceneCentre(answers().first()).toPoint());
    QQuickItem *longer = nullptr;
    QTRY_VERIFY(isShown(longer = overlay.item(QStringLiteral("menuLonger"))));
    click(longer);
    if (ending == watchdogStops) {
        QVERIFY(overlay.account.advanceUntil([&] { return overlay.appState.chat().messages().at(1).text == part; }));
        QVERIFY(overlay.account.advanceUntil([&] { return !overlay.appState.chat().isLoading(); },
                                             int(AnswerWatchdog::pollIntervalMs)));
        QTRY_COMPARE(responseText(answers().first()), revised);
        QCOMPARE(answers().size(), 2);
        QCOMPARE(answers().last(), newer);
        QVERIFY(!isShown(findItem(answers().first(), QStringLiteral("recoveryRow"))));
        QTRY_VERIFY(isShown(findItem(answers().first(), QStringLiteral("copyAnswerButton"))));
        return;
    }
    QVERIFY(overlay.account.advanceUntil(
        [&] { return !overlay.appState.chat().isLoading() && overlay.appState.chat().messageCount() == 5; }));
    QTRY_COMPARE(answers().size(), 3);
    QCOMPARE(responseText(answers().first()), revised);
    QVERIFY(responseText(answers().at(1)).startsWith(QStringLiteral("Error: ")));
    QCOMPARE(answers().last(), newer);
    // The panel's Retry answer would ask the question anew at the end: not for an answer given back whole.
    QVERIFY(!isShown(overlay.item(QStringLiteral("retryAnswerButton"))));
    QQuickItem *retryRevision = nullptr;
    QTRY_VERIFY(isShown(retryRevision = findItem(answers().first(), QStringLiteral("retryCutOffButton"))));
    QVERIFY(!isShown(findItem(answers().first(), QStringLiteral("cutOffNote"))));
    QVERIFY(laidOut(&window)); // the rows below move down for the Retry that just showed
    QVERIFY(sceneRect(retryRevision).bottom() < sceneRect(answers().at(1)).top());
    QTRY_VERIFY(sceneRect(overlay.item(QStringLiteral("chatScroll"))).contains(sceneRect(retryRevision)));
    saveScreenshot(window, ending == streamBreaksOff ? QStringLiteral("chat-older-answer-revision-broke-off")
                                                     : QStringLiteral("chat-older-answer-revision-failed"));

    // Its Retry asks for the same revision again; once it stands, the failure said under the answer goes.
    const QString longerText = QStringLiteral("A library for views, built out of small components.");
    overlay.account.cloud.clearScripts();
    overlay.account.cloud.clearRequests();
    overlay.account.cloud.script({.method = "POST",
                                  .path = QStringLiteral("/v1/assist"),
                                  .events = {{delta(longerText), 20}, {finalEvent(longerText), 20}, {"[DONE]", 0}}});
    click(retryRevision);
    QTRY_COMPARE_WITH_TIMEOUT(overlay.account.cloud.requests("POST", "/v1/assist").size(), 1, 10000);
    const QJsonObject asked = overlay.account.cloud.requests("POST", "/v1/assist").first().json().toObject();
    QVERIFY(asked.value("revision").toString() == u"longer" ||
            asked.value("message").toString().endsWith(QStringLiteral("staying speakable in a live call.")));
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().isLoading(), 10000);
    QTRY_COMPARE(answers().size(), 2);
    QTRY_COMPARE(responseText(answers().first()), longerText);
    QCOMPARE(answers().last(), newer);
    QTRY_VERIFY(!isShown(findItem(answers().first(), QStringLiteral("retryCutOffButton"))));
}

// In a listening meeting only the last exchange is listed: a revision of its answer that fails says so under
// the answer, and the question stays listed above them; the link counts what it hides, one as "message".
void TestChatView::failedRevisionKeepsItsExchangeInFocus()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();
    const QList<ChatMessage> messages{
        {QUuid::createUuid(), ChatMessage::Role::assistant, QStringLiteral("Welcome to the meeting.")},
        {QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("What is Vue?")},
        {QUuid::createUuid(), ChatMessage::Role::assistant, QStringLiteral("Vue is a progressive framework.")}};
    overlay.appState.chat().restoreSession(QStringLiteral("session-1"), messages);
    const auto earlierLabel = [&] {
        QQuickItem *button = overlay.item(QStringLiteral("showEarlierButton"));
        QQuickItem *label = button ? button->property("contentItem").value<QQuickItem *>() : nullptr;
        return isShown(button) && label ? label->property("text").toString() : QString();
    };
    QTRY_COMPARE(earlierLabel(), QStringLiteral("Show 1 earlier message"));

    for (int i = 0; i < 3; ++i) // the client repeats a 502 once; script enough
        overlay.account.cloud.script({.method = "POST",
                                      .path = QStringLiteral("/v1/assist"),
                                      .status = 500,
                                      .body = R"({"detail":"Model overloaded"})"});
    QTRY_COMPARE(answerBubbles(overlay).size(), 1);
    QVERIFY(laidOut(&window));
    QTest::mouseClick(&window, Qt::RightButton, {}, sceneCentre(answerBubbles(overlay).first()).toPoint());
    QQuickItem *shorter = nullptr;
    QTRY_VERIFY(isShown(shorter = overlay.item(QStringLiteral("menuShorter"))));
    click(shorter);
    QVERIFY(overlay.account.advanceUntil(
        [&] { return !overlay.appState.chat().isLoading() && overlay.appState.chat().messageCount() == 4; }));

    // The question, its answer as it was, and the failure under it; only the greeting is behind the link.
    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    const auto questionsInView = [&] {
        QStringList texts;
        for (QQuickItem *text : inView(overlay, flick, QStringLiteral("questionText")))
            texts << text->property("text").toString();
        return texts;
    };
    QTRY_COMPARE(questionsInView(), QStringList{QStringLiteral("What is Vue?")});
    QTRY_COMPARE(answerBubbles(overlay).size(), 2);
    QCOMPARE(responseText(answerBubbles(overlay).first()), messages.at(2).text);
    QVERIFY(responseText(answerBubbles(overlay).last()).startsWith(QStringLiteral("Error: ")));
    QTRY_COMPARE(earlierLabel(), QStringLiteral("Show 1 earlier message"));
    saveScreenshot(window, QStringLiteral("chat-focus-revision-failed"));
}

// A revision that failed says so under its answer; the next try of that answer takes the failure away as it
// starts. Stopped by the watchdog, the try leaves the answer as it was and only the status line speaks.
void TestChatView::failedRevisionsErrorGoesWithTheNextTry()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();
    const QString answer = QStringLiteral("React is a library by Meta for views.");
    overlay.appState.chat().restoreSession(
        QStringLiteral("session-1"), {{QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("What is React?")},
                                      {QUuid::createUuid(), ChatMessage::Role::assistant, answer}});
    const auto shownAnswers = [&] {
        QStringList texts;
        for (QQuickItem *bubble : answerBubbles(overlay))
            texts << responseText(bubble);
        return texts;
    };
    const auto askFromTheMenu = [&](const QString &item) {
        QTRY_VERIFY(!answerBubbles(overlay).isEmpty());
        QVERIFY(laidOut(&window));
        QTest::mouseClick(&window, Qt::RightButton, {}, sceneCentre(answerBubbles(overlay).first()).toPoint());
        QQuickItem *menuItem = nullptr;
        QTRY_VERIFY(isShown(menuItem = overlay.item(item)));
        click(menuItem);
    };
    QTRY_COMPARE(shownAnswers(), QStringList{answer});

    for (int i = 0; i < 3; ++i) // the client repeats a 502 once; script enough
        overlay.account.cloud.script(
            {.method = "POST", .path = QStringLiteral("/v1/assist"), .status = 500, .body = R"({"error":"down"})"});
    askFromTheMenu(QStringLiteral("menuLonger"));
    if (QTest::currentTestFailed()) return;
    QVERIFY(overlay.account.advanceUntil(
        [&] { return !overlay.appState.chat().isLoading() && overlay.appState.chat().messageCount() == 3; }));
    const QString failed = QStringLiteral("Error: Something went wrong while getting your answer. Please try again.");
    QTRY_COMPARE(shownAnswers(), (QStringList{answer, failed}));

    // Regenerate: while its part streams in, no failure of the try before is shown under it.
    overlay.account.cloud.clearScripts();
    const QString part = QStringLiteral("React builds views ");
    overlay.account.cloud.script(
        {.method = "POST", .path = QStringLiteral("/v1/assist"), .events = {{delta(part), 20}, {"[DONE]", 600'000}}});
    askFromTheMenu(QStringLiteral("menuRegenerate"));
    if (QTest::currentTestFailed()) return;
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.appState.chat().messages().at(1).text == part; }));
    QTRY_COMPARE(shownAnswers(), QStringList{part.trimmed()});

    // The watchdog stops it: the answer as it was, nothing under it, and the status line says what happened.
    QVERIFY(overlay.account.advanceUntil([&] { return !overlay.appState.chat().isLoading(); },
                                         int(AnswerWatchdog::pollIntervalMs)));
    QTRY_COMPARE(shownAnswers(), QStringList{answer});
    QVERIFY(laidOut(&window));
    QCOMPARE(shownAnswers(), QStringList{answer});
    QVERIFY(!isShown(findItem(answerBubbles(overlay).first(), QStringLiteral("recoveryRow"))));
    QQuickItem *status = overlay.item(QStringLiteral("statusLine"));
    QTRY_VERIFY(isShown(status));
    QCOMPARE(status->property("text").toString(), QStringLiteral("Revision timed out — your earlier answer is kept."));
    saveScreenshot(window, QStringLiteral("chat-revision-timed-out-after-a-failure"));
}

void TestChatView::historyOpensFromTheToolbar()
{
    OverlayFixture overlay;
    QVERIFY(overlay.show());
    click(overlay.item(QStringLiteral("historyButton")));
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::History);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("historyPane"))));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("historyEmpty"))));
    QTRY_VERIFY(overlay.window().width() > 600);
    saveScreenshot(overlay.window(), QStringLiteral("chat-history"));

    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("backToAssistantButton"))));
    click(overlay.item(QStringLiteral("backToAssistantButton")));
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Assistant);
}

// Signed out by the cloud (its refresh refused), History lists nothing and says why, as it does after the next
// start, still signed out, with the meetings on disk.
void TestChatView::historySaysWhyItIsEmptyWhenSignedOut()
{
    const QString signedOut = QStringLiteral("Signed out: sign in to see your meetings.");
    MeetingStore store;
    const auto emptyText = [](OverlayFixture &overlay) {
        QQuickItem *empty = overlay.item(QStringLiteral("historyEmpty"));
        return isShown(empty) ? empty->property("text").toString() : QString();
    };
    {
        OverlayFixture overlay;
        QVERIFY(store.saveEndedMeeting(overlay));
        QVERIFY(store.open(overlay));
        QVERIFY(overlay.show());
        click(overlay.item(QStringLiteral("historyButton")));
        QTRY_COMPARE(overlay.shownItems(QStringLiteral("historyRow")).size(), 1);
        QVERIFY(emptyText(overlay).isEmpty());

        overlay.account.cloud.script({.method = "POST", .path = "/v1/auth/refresh", .status = 401});
        QVERIFY(!QCoro::waitFor(overlay.account.auth->refresh(QStringLiteral("test"))));
        QVERIFY(!overlay.account.auth->isAuthenticated());
        QTRY_COMPARE(emptyText(overlay), signedOut);
        QVERIFY(overlay.shownItems(QStringLiteral("historyRow")).isEmpty());
        saveScreenshot(overlay.window(), QStringLiteral("chat-history-signed-out"));
    }

    // The next start, with no session kept: the same words, the meeting still on disk.
    OverlayFixture restarted(OverlayFixture::Start::signedOut);
    QVERIFY(!restarted.account.auth->isAuthenticated());
    restarted.appServices.interviews.setStoreOpener(
        [&store] { return std::make_unique<InterviewRepository>(store.path, store.key); });
    // Signed out, the app brings the welcome window forward and keeps the panel hidden, as after the refusal
    // above: what the pane says is read all the same.
    restarted.navigation.show(OverlayNavigation::Destination::History);
    QTRY_VERIFY(isShown(restarted.item(QStringLiteral("historyPane"))));
    QTRY_COMPARE(emptyText(restarted), signedOut);
    QVERIFY(restarted.shownItems(QStringLiteral("historyRow")).isEmpty());
    QCOMPARE(QDir(store.path).entryList({QStringLiteral("*.interview")}).size(), 1);
}

// The account's saved setup cannot be read: History lists the meetings all the same, and its notice, which
// names the file briefly, wraps inside the pane.
void TestChatView::historyListsTheMeetingsPastADamagedProfile()
{
    OverlayFixture overlay;
    MeetingStore store;
    const QString owner = overlay.account.account->userID;
    QVERIFY(store.saveEndedMeeting(overlay));
    QFile damaged(store.files.profilePath(owner));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(200, 'x'));
    damaged.close();
    QVERIFY(store.open(overlay));

    QVERIFY(overlay.show());
    click(overlay.item(QStringLiteral("historyButton")));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("historyPane"))));
    QTRY_COMPARE(overlay.shownItems(QStringLiteral("historyRow")).size(), 1);
    QVERIFY(!isShown(overlay.item(QStringLiteral("historyEmpty"))));
    QQuickItem *notice = overlay.item(QStringLiteral("historyError"));
    QVERIFY(isShown(notice));
    const QString told = notice->property("text").toString();
    // Named by its folder: the 64-character hash of its file name would fill the pane.
    QVERIFY2(told.contains(QStringLiteral("meeting profile in the \u201CInterviews\u201D folder")) &&
                 !told.contains(QFileInfo(store.files.profilePath(owner)).fileName()),
             qPrintable(told));
    // History has no Recover storage button: the notice does not send the user to one. Bytes a sealed box's
    // check refuses may be damage or another key's seal, and it says so.
    QVERIFY2(!told.contains(QStringLiteral("Recover storage")) &&
                 told.contains(QStringLiteral("damaged, or sealed with another key")),
             qPrintable(told));
    QQuickItem *pane = overlay.item(QStringLiteral("historyPane"));
    const auto inside = [pane](QQuickItem *item) {
        const QRectF frame = item->mapRectToItem(pane, QRectF(0, 0, item->width(), item->height()));
        return frame.left() >= 0 && frame.right() <= pane->width();
    };
    QTRY_VERIFY(inside(notice));
    QVERIFY(notice->property("lineCount").toInt() > 1);
    QVERIFY(inside(overlay.shownItems(QStringLiteral("historyRow")).first()));
    saveScreenshot(overlay.window(), QStringLiteral("chat-history-damaged-profile"));
}

void TestChatView::endedMeetingsAreListedAndTheChosenOneDeleted()
{
    QTemporaryDir folder;
    const auto speech = spokenSentences(folder.path(), {QStringLiteral("What is your greatest strength?")});
    if (!speech) QSKIP("espeak-ng is not available to make the speech fixture");
    OverlayFixture overlay;
    AccountFixture &account = overlay.account;
    auto *stt = account.cloud.findChild<devcloud::STTStreamState *>();
    QVERIFY(stt);
    stt->lines = {QStringLiteral("What is your greatest strength?")};
    stt->framesPerFinal = 20;
    account.settings->setRecordingConsentAcknowledged(true);
    account.settings->setCaptureSystemAudio(true);
    account.settings->setLiveTranscriptionEnabled(true);
    overlay.capture = std::make_shared<WavFileCapture>(*speech);
    account.settings->setOverlayChatHeight(160); // the smallest chat area: the dock must still fit
    QVERIFY(overlay.show());
    QQuickWindow &window = overlay.window();
    InterviewCoordinator &interviews = overlay.appServices.interviews;

    // A listening meeting (started as the tray's "Toggle Listen" does): the assistant column shows the
    // meeting's newest line in focus mode.
    QVERIFY(startMeetingThroughSetup(overlay.appServices.interviews, overlay.account));
    QVERIFY(account.advanceUntil([&] { return overlay.appState.listening().meetingListening(); }));
    while (!overlay.capture->atEnd()) {
        overlay.capture->feed(100);
        account.clock.advance(100);
        QCoreApplication::processEvents();
    }
    QVERIFY(account.advanceUntil([&] { return overlay.appState.questions().showQuestionDetected(); }));
    const auto meetingLines = [&] {
        QStringList texts;
        for (QQuickItem *line : overlay.shownItems(QStringLiteral("meetingLine")))
            texts << line->property("text").toString();
        return texts;
    };
    // The newest three lines the meeting said, without their speaker prefix.
    QStringList said;
    for (const QString &line : overlay.appState.listening().liveTranscript().split(u'\n'))
        if (line.startsWith(QStringLiteral("Remote: "))) said << line.mid(8);
    QVERIFY(said.contains(QStringLiteral("What is your greatest strength?")));
    QTRY_COMPARE(meetingLines(), said.mid(std::max<qsizetype>(0, said.size() - 3)));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("endMeetingButton"))));

    // The mode menu is drawn in the panel; choosing a mode makes it the active one and closes the menu.
    click(overlay.item(QStringLiteral("modeMenuButton")));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("modeMenu"))));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("menuRow_coding"))));
    saveScreenshot(window, QStringLiteral("chat-mode-menu"));
    click(overlay.item(QStringLiteral("menuRow_coding")));
    // During a meeting the choice is the meeting's mode.
    QTRY_COMPARE(overlay.appServices.modes.activeMode().id, QStringLiteral("coding"));
    QTRY_VERIFY(!isShown(overlay.item(QStringLiteral("modeMenu"))));
    QVERIFY(!overlay.viewValue("modeMenuPresented").toBool());
    // A click outside closes it without a choice. Opened again, it ticks the mode the toolbar names and the
    // answers use (the meeting's), not the one kept for outside meetings.
    click(overlay.item(QStringLiteral("modeMenuButton")));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("modeMenu"))));
    QCOMPARE(overlay.item(QStringLiteral("modeMenuButton"))->property("title").toString(), QStringLiteral("Coding"));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("menuRow_coding"))));
    const auto ticked = [&](const char *row) {
        QQuickItem *item = overlay.item(QString::fromLatin1(row));
        auto *mark = item ? item->findChild<QQuickItem *>(QStringLiteral("selectedMark")) : nullptr;
        return mark && mark->isVisible();
    };
    QVERIFY(ticked("menuRow_coding"));
    QVERIFY(!ticked("menuRow_interview"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() - 20, 10)); // clear of the corner grip
    QTRY_VERIFY(!overlay.viewValue("modeMenuPresented").toBool());
    QCOMPARE(overlay.appServices.modes.activeMode().id, QStringLiteral("coding"));

    // "Get answer" answers the detected question; with the answer in the chat the toolbar stays whole
    // inside the window.
    click(overlay.item(QStringLiteral("getAnswerButton")));
    QVERIFY(account.advanceUntil(
        [&] { return overlay.appState.chat().messageCount() == 2 && !overlay.appState.chat().isLoading(); }));
    QQuickItem *toolbar = overlay.item(QStringLiteral("assistantToolbar"));
    QTRY_VERIFY(isShown(toolbar));
    QTRY_VERIFY2(toolbar->mapToScene(QPointF(0, toolbar->height())).y() <= window.height() + 0.5,
                 qPrintable(QStringLiteral("toolbar ends at %1 in a window %2 high")
                                .arg(toolbar->mapToScene(QPointF(0, toolbar->height())).y())
                                .arg(window.height())));
    saveScreenshot(window, QStringLiteral("chat-meeting-listening"));

    // Ending asks first; the ended meeting becomes a record.
    click(overlay.item(QStringLiteral("endMeetingButton")));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("confirmEndMeetingButton"))));
    click(overlay.item(QStringLiteral("confirmEndMeetingButton")));
    QVERIFY(
        account.advanceUntil([&] { return !interviews.isActive() && !overlay.appState.listening().meetingMode(); }));
    QCOMPARE(interviews.interviews().size(), 1);
    const QUuid spoken = interviews.interviews().first().id;

    // A second, silent meeting from "New meeting", ended the same way.
    overlay.capture = std::make_shared<WavFileCapture>(PCMBuffer{});
    account.clock.advance(60'000);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("newMeetingButton"))));
    QVERIFY(laidOut(&window)); // with fewer buttons the toolbar may take its full form, other buttons
    click(overlay.item(QStringLiteral("newMeetingButton")));
    // It opens the setup of a new meeting, which starts once checked.
    QTRY_VERIFY2(interviews.showSetup() && !interviews.isResuming(),
                 interviews.showSetup() ? "the setup opened resumes the ended meeting" : "no setup opened");
    QVERIFY(!interviews.isActive());
    QVERIFY(startMeetingThroughSetup(interviews, account));

    // While it is live, history lists it first, in progress; nothing is deleted while a meeting is live.
    const auto openHistory = [&] {
        QTRY_VERIFY(isShown(overlay.item(QStringLiteral("historyButton"))));
        click(overlay.item(QStringLiteral("historyButton")));
    };
    // What the list shows, and what the meetings hold, for a failure to name.
    const auto listed = [&] {
        QStringList rows;
        for (QQuickItem *subtitle : overlay.shownItems(QStringLiteral("historyRowSubtitle")))
            rows << subtitle->property("text").toString();
        return QStringLiteral("%1 delete buttons; rows: %2; %3 meetings")
            .arg(overlay.shownItems(QStringLiteral("historyDeleteButton")).size())
            .arg(rows.join(QStringLiteral(" | ")))
            .arg(interviews.interviews().size());
    };
    openHistory();
    QTRY_VERIFY2(overlay.shownItems(QStringLiteral("historyDeleteButton")).size() == 2, qPrintable(listed()));
    QVERIFY(overlay.shownItems(QStringLiteral("historyRowSubtitle"))
                .first()
                ->property("text")
                .toString()
                .endsWith(QStringLiteral("In progress")));
    QVERIFY(!overlay.shownItems(QStringLiteral("historyDeleteButton")).first()->property("actionEnabled").toBool());
    click(overlay.item(QStringLiteral("backToAssistantButton")));
    QTRY_VERIFY(!overlay.navigation.isExpanded());

    click(overlay.item(QStringLiteral("endMeetingButton")));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("confirmEndMeetingButton"))));
    click(overlay.item(QStringLiteral("confirmEndMeetingButton")));
    QVERIFY(account.advanceUntil([&] { return !interviews.isActive(); }));
    QCOMPARE(interviews.interviews().size(), 2);
    const QUuid silent = interviews.interviews().first().id;

    // History lists both, newest first; deleting the older one removes that one and no other.
    openHistory();
    QTRY_COMPARE(overlay.shownItems(QStringLiteral("historyDeleteButton")).size(), 2);
    QTRY_VERIFY(window.width() > 600);
    saveScreenshot(window, QStringLiteral("chat-history-records"));

    // The spoken meeting opens on its transcript; it can be resumed.
    click(overlay.shownItems(QStringLiteral("historyOpenButton")).at(1));
    QTRY_VERIFY(!overlay.shownItems(QStringLiteral("historyTranscriptLine")).isEmpty());
    // The detail shows the transcript only; its Export button carries the download symbol.
    QQuickItem *exportButton = overlay.item(QStringLiteral("historyDetailExportButton"));
    QQuickItem *exportSymbol = exportButton->findChild<QQuickItem *>(QStringLiteral("buttonSymbol"));
    QVERIFY(exportSymbol && exportSymbol->isVisible());
    QCOMPARE(exportSymbol->property("symbol").toString(), QStringLiteral("square.and.arrow.down"));
    QVERIFY(overlay.item(QStringLiteral("copyTranscriptButton"))->property("actionEnabled").toBool());
    QVERIFY(isShown(overlay.item(QStringLiteral("resumeFromHistoryButton"))));
    saveScreenshot(window, QStringLiteral("chat-history-detail"));
    // Resuming goes through that meeting's setup: nothing starts before its check.
    click(overlay.item(QStringLiteral("resumeFromHistoryButton")));
    QTRY_VERIFY(interviews.showSetup() && interviews.isResuming());
    QVERIFY(!interviews.isActive());
    interviews.cancelSetup();
    click(overlay.item(QStringLiteral("historyBackButton")));
    QTRY_COMPARE(overlay.shownItems(QStringLiteral("historyDeleteButton")).size(), 2);

    click(overlay.shownItems(QStringLiteral("historyDeleteButton")).at(1));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("confirmDeleteButton"))));
    // The alert is drawn on the dark surface: its text reads against the fill on screen.
    QQuickItem *message = overlay.item(QStringLiteral("deleteMeetingMessage"));
    QVERIFY(message);
    QQuickItem *alert = message;
    while (alert->parentItem() && !alert->inherits("QQuickPopupItem"))
        alert = alert->parentItem();
    QTRY_COMPARE(alert->opacity(), 1.0);
    const QPointF inPadding = alert->mapToScene(QPointF(6, alert->height() / 2));
    const QColor fill = window.grabWindow().pixelColor(inPadding.toPoint());
    const QColor ink = message->property("color").value<QColor>();
    QVERIFY2(OverlayTheme::contrastRatio(ink, fill) >= 4.5,
             qPrintable(ink.name() + QStringLiteral(" on ") + fill.name()));
    saveScreenshot(window, QStringLiteral("chat-history-delete-alert"));
    click(overlay.item(QStringLiteral("confirmDeleteButton")));
    QTRY_COMPARE(interviews.interviews().size(), 1);
    QCOMPARE(interviews.interviews().first().id, silent);
    QVERIFY(silent != spoken);
    QTRY_COMPARE(overlay.shownItems(QStringLiteral("historyDeleteButton")).size(), 1);
}

void TestChatView::meetingNotesShowAsTheyArriveAndExport()
{
    m_exports.apply();
    OverlayFixture overlay;
    AccountFixture &account = overlay.account;
    account.settings->setRecordingConsentAcknowledged(true);
    account.settings->setCaptureSystemAudio(true);
    account.settings->setLiveTranscriptionEnabled(true);
    account.settings->setUseCloudAssist(true);
    account.settings->setLiveMeetingNotes(true);
    account.settings->setUseCloudSummaryOnExport(true);
    QVERIFY(overlay.show());
    QQuickWindow &window = overlay.window();
    LiveMeetingNotes &notes = *overlay.appState.liveNotes();

    QVERIFY(startMeetingThroughSetup(overlay.appServices.interviews, overlay.account));
    QVERIFY(account.advanceUntil([&] { return notes.isSessionActive(); }));
    QVERIFY(!isShown(overlay.item(QStringLiteral("notesToggle")))); // nothing to show yet

    // The meeting talks; once enough has been said its lines go to the notes service (after 75 s for
    // a few sentences) and the notes come back.
    const auto say = [&](const QStringList &lines) {
        for (const QString &line : lines)
            overlay.appState.questions().handleCommittedTranscriptLine(QStringLiteral("Remote: ") + line);
    };
    say({QStringLiteral("We will send the pricing deck to Dana by Friday so that finance can look at it early."),
         QStringLiteral("We decided to keep the launch in March, even if the mobile client comes a little later."),
         QStringLiteral("Budget for the second half is still open and depends on the numbers from the pilot.")});
    QVERIFY(account.advanceUntil([&] { return notes.count() == 3; }, 1000));

    // The control appears once notes exist and opens the pane, which lists them as they arrived.
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("notesToggle"))));
    // Its row pushes the rows below down; the rows take their places when a frame is laid out.
    QQuickItem *toggle = overlay.item(QStringLiteral("notesToggle"));
    window.grabWindow();
    click(toggle);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("notesList"))));
    QVERIFY(!isShown(overlay.item(QStringLiteral("notesToggle"))));
    const auto bodies = [&] {
        QStringList texts;
        for (QQuickItem *body : overlay.shownItems(QStringLiteral("noteBody")))
            texts << body->property("text").toString();
        return texts;
    };
    QTRY_COMPARE(bodies().size(), 3);
    QVERIFY(bodies().first().startsWith(QStringLiteral("Remote: We will send the pricing deck")));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("noteTag")))); // the action and the decision are tagged
    saveScreenshot(window, QStringLiteral("live-notes-pane"));

    // Later notes show up in the open pane.
    say({QStringLiteral("Dana will review the deck on Thursday and send her comments to the whole team."),
         QStringLiteral("The pilot numbers arrive next week; until then nobody commits to the second half."),
         QStringLiteral("Next meeting is on Monday at ten, with finance joining for the first half hour.")});
    QVERIFY(account.advanceUntil([&] { return notes.count() == 6; }, 1000));
    QTRY_COMPARE(bodies().size(), 6);

    // Closed, the pane gives way to the toggle; opened again it lists every note.
    click(overlay.item(QStringLiteral("closeButton")));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("notesToggle"))));
    QVERIFY(!isShown(overlay.item(QStringLiteral("notesList"))));
    window.grabWindow();
    click(overlay.item(QStringLiteral("notesToggle")));
    QTRY_COMPARE(bodies().size(), 6);

    // After the meeting the session's notes export as a Word-compatible document into Documents.
    QCoro::waitFor(overlay.appServices.interviews.end(false));
    QVERIFY(account.advanceUntil(
        [&] { return !overlay.appServices.interviews.isActive() && !overlay.appState.listening().meetingMode(); }));
    overlay.appState.exportMeetingNotes(QStringLiteral("html"));
    QVERIFY(account.advanceUntil([&] { return overlay.appState.status().startsWith(QStringLiteral("Export")); }));
    const QString prefix = QStringLiteral("Exported document with AI summary: ");
    QVERIFY2(overlay.appState.status().startsWith(prefix), qPrintable(overlay.appState.status()));
    m_exportedDocument = overlay.appState.status().mid(prefix.size());
    QVERIFY(m_exportedDocument.startsWith(m_exports.documentsDir() + QStringLiteral("/Quillet/meeting-")));
    const QString content = QString::fromUtf8(readFile(m_exportedDocument));
    QVERIFY(content.contains(QStringLiteral("<h2>Notes</h2>")));
    QVERIFY(content.contains(QStringLiteral("<h2>AI Summary</h2>")));
    QVERIFY(content.contains(QStringLiteral("pricing deck to Dana")));

    // The ended meeting is in History; its export downloads the record and says where the file went.
    overlay.navigation.show(OverlayNavigation::Destination::History);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("historyExportButton"))));
    click(overlay.item(QStringLiteral("historyExportButton")));
    QQuickItem *notice = nullptr;
    QTRY_VERIFY(isShown(notice = overlay.item(QStringLiteral("historyDownloadNotice"))));
    const QString saved = notice->property("text").toString();
    QVERIFY2(saved.startsWith(QStringLiteral("Saved to ") + m_exports.downloadsDir() + u'/'), qPrintable(saved));
    const auto opacity = [](QQuickItem *item) {
        qreal product = 1;
        for (; item; item = item->parentItem())
            product *= item->opacity();
        return product;
    };
    QTRY_COMPARE(opacity(notice), 1.0); // the workspace has faded in
    saveScreenshot(window, QStringLiteral("history-export-notice"));
    const QString record = QString::fromUtf8(readFile(saved.mid(QStringLiteral("Saved to ").size())));
    QVERIFY(record.contains(QStringLiteral("## Full transcript")));
    QVERIFY(record.contains(QStringLiteral("] Remote: We will send the pricing deck to Dana by Friday")));
    QVERIFY(record.contains(QStringLiteral("System audio only. Your spoken answers were not recorded.")));
    // Back on the assistant, the status line names what was written: the record, not the notes.
    overlay.navigation.back();
    QQuickItem *line = nullptr;
    QTRY_VERIFY(isShown(line = overlay.item(QStringLiteral("statusLine"))));
    QCOMPARE(line->property("text").toString(), QStringLiteral("Exported the meeting record (transcript and chat): ") +
                                                    saved.mid(QStringLiteral("Saved to ").size()));
}

void TestChatView::exportedNotesOpenInLibreOffice()
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        QSKIP("soffice is not installed (libreoffice-writer-nogui is too large for CI): the exported document "
              "was not opened in LibreOffice");
    if (m_exportedDocument.isEmpty()) QSKIP("the notes test exported no document");
    QTemporaryDir out;
    QProcess convert;
    convert.setProcessChannelMode(QProcess::MergedChannels);
    convert.start(office, {QStringLiteral("-env:UserInstallation=file://") + out.filePath("profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                           QStringLiteral("--outdir"), out.path(), m_exportedDocument});
    QVERIFY(convert.waitForFinished(120'000));
    QCOMPARE(convert.exitCode(), 0);
    const QString pdf = out.filePath(QFileInfo(m_exportedDocument).completeBaseName() + QStringLiteral(".pdf"));
    QVERIFY2(QFileInfo(pdf).size() > 0, convert.readAll().constData());
}

void TestChatView::consentAlertShowsOverTheMiniPill()
{
    OverlayFixture overlay;
    AccountFixture &account = overlay.account;
    account.settings->setCaptureSystemAudio(true);
    account.settings->setLiveTranscriptionEnabled(true);
    account.settings->setOverlayMiniMode(true);
    QVERIFY(overlay.show());
    QTRY_COMPARE(overlay.window().size(), QSize(48, 48));

    // "Toggle Listen" without consent asks first, in a window of its own the pill cannot clip.
    QVERIFY(startMeetingThroughSetup(overlay.appServices.interviews, overlay.account));
    QTRY_VERIFY(overlay.appState.listening().showRecordingConsentAlert());
    QQuickItem *understand = overlay.item(QStringLiteral("acknowledgeConsentButton"));
    QTRY_VERIFY(isShown(understand));
    QVERIFY(understand->window() != &overlay.window());
    QVERIFY(QTest::qWaitForWindowExposed(understand->window()));
    QVERIFY(understand->window()->width() > 300);
    saveScreenshot(*understand->window(), QStringLiteral("chat-consent-alert"));
    // A fixed-size dialog: it asks for no minimise or maximise button, and cannot be maximised.
    const auto alertWindow = quint32(understand->window()->winId());
    const QList<quint32> motif = X11Properties::values(alertWindow, "_MOTIF_WM_HINTS");
    QCOMPARE(motif.size(), 5);
    constexpr quint32 decorationsGiven = 1u << 1, allDecorations = 1u << 0, minimize = 1u << 5, maximize = 1u << 6;
    QVERIFY(motif[0] & decorationsGiven);
    QCOMPARE(motif[2] & (allDecorations | minimize | maximize), 0u);
    QTRY_VERIFY(X11Properties::atomNames(alertWindow, "_NET_WM_ALLOWED_ACTIONS")
                    .contains(QStringLiteral("_NET_WM_ACTION_CLOSE")));
    const QStringList actions = X11Properties::atomNames(alertWindow, "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT")), qPrintable(actions.join(' ')));
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")), qPrintable(actions.join(' ')));

    click(understand);
    QVERIFY(account.advanceUntil([&] { return overlay.appState.listening().meetingListening(); }));
    QVERIFY(account.settings->recordingConsentAcknowledged());
    QTRY_VERIFY(!understand->window()->isVisible());
}

void TestChatView::narrowPanelInAMeetingKeepsEverythingReadable()
{
    OverlayFixture overlay;
    AccountFixture &account = overlay.account;
    account.settings->setRecordingConsentAcknowledged(true);
    QVERIFY(overlay.show());
    QQuickWindow &window = overlay.window();
    QTRY_COMPARE(window.width(), 600); // the narrowest the panel allows

    QVERIFY(startMeetingThroughSetup(overlay.appServices.interviews, overlay.account));
    QVERIFY(account.advanceUntil([&] { return overlay.appState.listening().meetingListening(); }));
    overlay.appServices.interviews.ingest(QStringLiteral("Interviewer: How would you design a rate limiter?"));
    scriptLongAnswer(account.cloud, 14, 40);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("questionField"))));
    click(overlay.item(QStringLiteral("questionField")));
    typeText(window, QStringLiteral("How would you design a rate limiter?"));
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(overlay.viewValue("showScrollToBottom").toBool(), 15000);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("scrollToLatestButton"))));

    // The toolbar: every control inside the panel and right of the logo, none over another.
    const QRectF toolbar = sceneRect(overlay.item(QStringLiteral("assistantToolbar")));
    const QRectF logo = sceneRect(overlay.item(QStringLiteral("brandLogo")));
    QVERIFY(QRectF(0, 0, window.width(), window.height()).contains(toolbar));
    QList<QRectF> controls;
    for (const char *name : {"captureSolveButton", "stealthButton", "modeMenuButton", "listenButton",
                             "endMeetingButton", "historyButton", "settingsButton"})
        for (QQuickItem *button : overlay.shownItems(QString::fromLatin1(name))) {
            const QRectF rect = sceneRect(button);
            QVERIFY2(toolbar.contains(rect), name);
            QVERIFY2(rect.left() >= logo.right(), name);
            for (const QRectF &other : controls)
                QVERIFY2(!rect.intersects(other), name);
            controls << rect;
        }
    QVERIFY(isShown(overlay.item(QStringLiteral("listenButton"))));
    QVERIFY(isShown(overlay.item(QStringLiteral("endMeetingButton"))));

    // The answer being streamed has room to be read, "Scroll to latest" covers none of it, and the
    // status line stays below it.
    QQuickItem *column = overlay.item(QStringLiteral("chatColumn"));
    QVERIFY(column->height() >= 120);
    const QRectF scrollButton = sceneRect(overlay.item(QStringLiteral("scrollToLatestButton")));
    QVERIFY(!scrollButton.intersects(sceneRect(overlay.item(QStringLiteral("chatContent")))));
    if (QQuickItem *status = overlay.item(QStringLiteral("statusLine")); isShown(status))
        QVERIFY(sceneRect(status).top() >= sceneRect(column).bottom());
    saveScreenshot(window, QStringLiteral("chat-narrow-toolbar-meeting"));

    // The transcript block opens the transcript page with the meeting's lines.
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().property("isLoading").toBool(), 15000);
    click(overlay.item(QStringLiteral("miniTranscript")));
    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Transcript);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("transcriptPage"))));
    QTRY_VERIFY([&] {
        for (QQuickItem *line : overlay.shownItems(QStringLiteral("transcriptLine")))
            if (line->property("text").toString().contains(QStringLiteral("rate limiter"))) return true;
        return false;
    }());
    saveScreenshot(window, QStringLiteral("chat-transcript-page"));
}

// A listening meeting with everything the column can hold above and below the chat: both sides of the
// transcript, the notes, a notice, a detected question and a long answer. The chat keeps a frame of at least
// 120, nothing lies over it, and the end of the answer, its copy button and "Scroll to latest" are reached.
void TestChatView::fullMeetingColumnKeepsTheChatReadable()
{
    OverlayFixture overlay;
    AccountFixture &account = overlay.account;
    account.settings->setUseCloudAssist(true);
    account.settings->setLiveMeetingNotes(true);
    QVERIFY(overlay.showListeningMeeting());
    QQuickWindow &window = overlay.window();
    QTRY_COMPARE(window.width(), 600);

    // Both sides talk; the notes come back from what the meeting said.
    QStringList lines;
    for (int i = 1; i <= 3; ++i)
        lines << QStringLiteral("You: My answer number %1 runs on long enough to wrap over two lines of the "
                                "transcript block in the panel.")
                     .arg(i)
              << QStringLiteral("Remote: The interviewer's question number %1 runs on long enough to wrap over "
                                "two lines, so how would you design it?")
                     .arg(i);
    overlay.appState.listening().setTranscript(lines.join(u'\n'), lines.last());
    overlay.appState.questions().updateDynamicActions();
    for (const char *said : {"We will send the pricing deck to Dana by Friday so that finance can look at it early.",
                             "We decided to keep the launch in March, even if the mobile client comes a little later.",
                             "Budget for the second half is still open and depends on the numbers from the pilot."})
        overlay.appState.questions().handleCommittedTranscriptLine(QStringLiteral("Remote: ") +
                                                                   QString::fromLatin1(said));
    // The notes take a while; the meeting has been silent long enough for the notice meanwhile.
    QVERIFY(account.advanceUntil(
        [&] { return overlay.appState.liveNotes()->count() > 0 && overlay.appServices.interviews.silenceWarning(); },
        1000));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("notesToggle"))));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("interviewNotices"))));
    QTRY_VERIFY(!overlay.shownItems(QStringLiteral("meetingLine")).isEmpty());
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("dynamicActionsRow"))));

    const QString answer = scriptLongAnswer(account.cloud, 14, 40);
    click(overlay.item(QStringLiteral("questionField")));
    typeText(window, QStringLiteral("How would you design a rate limiter?"));
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().streamingAssistantIDText().isEmpty(), 10000);

    QQuickItem *flick = overlay.item(QStringLiteral("chatScroll"));
    // What the column shows besides the chat: none of it lies over the chat, and every piece is in the window
    // (which may still be growing to the height the panel asks for).
    const auto layoutFaults = [&] {
        const QRectF windowRect(0, 0, window.width(), window.height());
        QStringList faults;
        const QRectF chat = sceneRect(flick);
        if (chat.height() < 120) faults << QStringLiteral("chat %1 high").arg(chat.height());
        if (!windowRect.contains(chat)) faults << QStringLiteral("chat outside the window");
        for (const char *name :
             {"windowControls", "composer", "interviewNotices", "notesToggle", "miniTranscript", "dynamicActionsRow",
              "retryAnswerButton", "statusLine", "quickActionsRow", "assistantToolbar"})
            for (QQuickItem *item : overlay.shownItems(QString::fromLatin1(name))) {
                const QRectF rect = sceneRect(item);
                if (rect.intersects(chat)) faults << QString::fromLatin1(name) + QStringLiteral(" over the chat");
                if (!windowRect.contains(rect))
                    faults << QStringLiteral("%1 cut off (%2 to %3 in a window %4 high)")
                                  .arg(QString::fromLatin1(name))
                                  .arg(rect.top())
                                  .arg(rect.bottom())
                                  .arg(window.height());
            }
        return faults.join(QStringLiteral(", "));
    };
    QTRY_VERIFY_WITH_TIMEOUT(overlay.viewValue("showScrollToBottom").toBool(), 15000);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("scrollToLatestButton"))));
    QTRY_VERIFY2(layoutFaults().isEmpty(), qPrintable(layoutFaults()));
    QVERIFY(centreReachable(overlay.item(QStringLiteral("scrollToLatestButton"))));
    // The question stays pinned whole at the top while the answer streams.
    QList<QQuickItem *> questions = overlay.shownItems(QStringLiteral("questionText"));
    QVERIFY(!questions.isEmpty());
    QVERIFY(sceneRect(flick).contains(sceneRect(questions.last()->parentItem())));
    saveScreenshot(window, QStringLiteral("chat-full-meeting-column-streaming"));

    // Finished, the end of the answer and its copy button are reached by scrolling.
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.appState.chat().isLoading(), 15000);
    click(overlay.item(QStringLiteral("scrollToLatestButton")));
    QTRY_VERIFY(!overlay.viewValue("showScrollToBottom").toBool());
    const QString ending = answer.section(u'\n', -1);
    const auto endShown = [&] {
        for (QQuickItem *line : inView(overlay, flick, QStringLiteral("proseLine")))
            if (line->property("text").toString().contains(ending) && sceneRect(flick).contains(sceneRect(line)))
                return true;
        return false;
    };
    QTRY_VERIFY(endShown());
    QQuickItem *copy = findItem(overlay.item(QStringLiteral("latestAnswer")), QStringLiteral("copyAnswerButton"));
    QTRY_VERIFY(isShown(copy));
    QTRY_VERIFY(sceneRect(flick).contains(sceneRect(copy)));
    QVERIFY(centreReachable(copy));
    QTRY_VERIFY2(layoutFaults().isEmpty(), qPrintable(layoutFaults()));
    QTRY_VERIFY(!isShown(overlay.item(QStringLiteral("scrollToLatestButton"))));
    saveScreenshot(window, QStringLiteral("chat-full-meeting-column-end"));
}

void TestChatView::hideHidesAndNoPillIsLeft()
{
    OverlayFixture overlay;
    QVERIFY(overlay.show());
    QTRY_VERIFY(overlay.window().width() >= 600);
    click(overlay.item(QStringLiteral("hideButton")));
    QTRY_VERIFY(!overlay.window().isVisible());
    QVERIFY(!overlay.account.settings->overlayMiniMode());

    // "Bring to front" shows the full panel again, not a pill.
    overlay.controller.bringToFront();
    QTRY_VERIFY(overlay.window().isVisible());
    QTRY_VERIFY(overlay.window().width() >= 600);
}

// The meeting-audio banner's settings button opens the permission setup window whatever the audio state
// (here the capture lost its audio server), never a settings tab.
void TestChatView::meetingAudioBannerOpensThePermissionSetup()
{
    OverlayFixture overlay;
    AccountFixture &account = overlay.account;
    account.settings->setRecordingConsentAcknowledged(true);
    account.settings->setCaptureSystemAudio(true);
    account.settings->setLiveTranscriptionEnabled(true);
    int repairs = 0;
    overlay.appState.setPrivacySettingsOpener([&] { ++repairs; });
    QVERIFY(overlay.show());
    QVERIFY(startMeetingThroughSetup(overlay.appServices.interviews, account));
    ListeningState &listening = overlay.appState.listening();
    QVERIFY(account.advanceUntil([&] { return listening.meetingAudioState() == MeetingAudioState::active; }));
    std::thread([&] {
        overlay.capture->onRebuildFailed(CaptureError{
            QStringLiteral("Could not tap system audio (Connection refused)."), CaptureError::Kind::serverLost, true});
    }).join();
    QVERIFY(account.advanceUntil([&] { return listening.meetingAudioState() == MeetingAudioState::captureFailed; }));

    QQuickItem *button = nullptr;
    QTRY_VERIFY(isShown(button = overlay.item(QStringLiteral("statusBannerPrimary"))));
    QCOMPARE(overlay.item(QStringLiteral("statusBannerMessage"))->property("text").toString(),
             *listening.meetingAudioBannerMessage());
    saveScreenshot(overlay.window(), QStringLiteral("chat-meeting-audio-banner"));
    click(button);
    QTRY_COMPARE(repairs, 1);
    QCOMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Assistant);
}

void TestChatView::featureWithoutAMeetingOpensTheMeetingsPage_data()
{
    QTest::addColumn<bool>("captureSolve"); // else the answer key
    QTest::addColumn<bool>("onboarded");
    QTest::addColumn<QString>("reason");
    const QString setupFirst = QStringLiteral("Complete the live setup checks before using the tool.");
    QTest::newRow("the answer key, before the live setup checks") << false << false << setupFirst;
    QTest::newRow("Capture & Solve, before the live setup checks") << true << false << setupFirst;
    QTest::newRow("Capture & Solve, set up, without a meeting")
        << true << true << QStringLiteral("Start an interview from Home first.");
}

// A feature that needs a meeting, used without one (from the panel or as `quillet --action capture-solve`),
// opens the meetings page, and the page says why: the panel whose status line the reason went to is out of
// sight behind it.
void TestChatView::featureWithoutAMeetingOpensTheMeetingsPage()
{
    QFETCH(bool, captureSolve);
    QFETCH(bool, onboarded);
    QFETCH(QString, reason);
    OverlayFixture overlay;
    QVERIFY(overlay.show());
    overlay.account.settings->setRecordingConsentAcknowledged(true);
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    QVERIFY(overlay.account.advanceUntil([&] { return interviews.loaded(); }));
    if (onboarded) {
        interviews.completeTextOnlySetup();
        QVERIFY(overlay.account.advanceUntil([&] { return interviews.onboardingComplete(); }));
    }
    // What the app does when asked for the meetings workspace.
    QObject::connect(&overlay.appState, &AppState::meetingsWorkspaceRequested, &overlay.navigation,
                     [&] { overlay.navigation.show(OverlayNavigation::Destination::Meetings); });
    AppShortcutTarget shortcuts(overlay.appState, overlay.controller, overlay.navigation);
    if (captureSolve)
        shortcuts.startCaptureSolve();
    else
        overlay.appState.questions().submitDisplayedQuestion();

    QTRY_COMPARE(overlay.navigation.destination(), OverlayNavigation::Destination::Meetings);
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("meetingsPage"))));
    // A new account is set up first: the page is the home at the onboarding's live test, else its meetings.
    QTRY_VERIFY(isShown(
        overlay.item(onboarded ? QStringLiteral("scheduledMeetingsWorkspace") : QStringLiteral("onboardingLiveTest"))));
    QCOMPARE(overlay.appState.status(), reason);
    QQuickItem *said = overlay.item(QStringLiteral("workspaceStatusLine"));
    QTRY_VERIFY(isShown(said));
    QCOMPARE(said->property("text").toString(), reason);
    QVERIFY(!said->property("truncated").toBool());
    const QRectF window(0, 0, overlay.window().width(), overlay.window().height());
    QTRY_VERIFY(window.contains(sceneRect(said)));
    QTRY_COMPARE(overlay.item(QStringLiteral("overlayWorkspace"))->opacity(), 1.0);
    saveScreenshot(overlay.window(), onboarded ? QStringLiteral("chat-meetings-page-without-a-meeting")
                                               : QStringLiteral("chat-meetings-page"));

    if (!onboarded) {
        // Once the setup is finished on the page, the refusal is no longer so and goes: the line rests, as the
        // ready line does.
        click(overlay.item(QStringLiteral("continueWithoutAudioButton")));
        QTRY_VERIFY(isShown(overlay.item(QStringLiteral("scheduledMeetingsWorkspace"))));
        QTRY_VERIFY(!isShown(said));
        QCOMPARE(overlay.appState.status(),
                 QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter."));
        saveScreenshot(overlay.window(), QStringLiteral("chat-meetings-page-set-up"));
    }

    // Back on the assistant, the page's line goes with it.
    overlay.navigation.back();
    QTRY_VERIFY(!isShown(overlay.item(QStringLiteral("workspaceStatusLine"))));
}

void TestChatView::homeShowsTheStatusLine_data()
{
    QTest::addColumn<bool>("onboarded");
    QTest::newRow("onboarding's live test") << false;
    QTest::newRow("meetings home") << true;
}

// The overlay's status line is where a closed permission setup says what will not work here, and where a
// launch says what it could not do: it is read on the meeting home too, the page the overlay shows then,
// and it takes neither the onboarding's way on nor its test buttons out of sight.
void TestChatView::homeShowsTheStatusLine()
{
    QFETCH(bool, onboarded);
    OverlayFixture overlay;
    QVERIFY(overlay.show());
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    QVERIFY(overlay.account.advanceUntil([&] { return interviews.loaded(); }));
    if (onboarded) {
        interviews.completeTextOnlySetup();
        QVERIFY(overlay.account.advanceUntil([&] { return interviews.onboardingComplete(); }));
        QTRY_VERIFY(isShown(overlay.item(QStringLiteral("meetingHomeSurface"))));
    } else {
        QTRY_VERIFY(isShown(overlay.item(QStringLiteral("onboardingLiveTest"))));
    }

    overlay.appState.setStatus(PermissionSetupResolver::screenUnavailableNotice());
    QQuickItem *status = overlay.item(QStringLiteral("statusLine"));
    QTRY_VERIFY(isShown(status));
    QCOMPARE(status->property("text").toString(), PermissionSetupResolver::screenUnavailableNotice());
    saveScreenshot(overlay.window(),
                   onboarded ? QStringLiteral("chat-home-status-line") : QStringLiteral("chat-onboarding-status-line"));
    const QRectF window(0, 0, overlay.window().width(), overlay.window().height());
    QTRY_VERIFY(window.contains(sceneRect(status)));
    QVERIFY(sceneRect(status).top() >= sceneRect(overlay.item(QStringLiteral("meetingHomeSlot"))).bottom());
    QVERIFY(sceneRect(status).bottom() <= sceneRect(overlay.item(QStringLiteral("assistantToolbar"))).top());
    if (!onboarded) {
        QQuickItem *continueButton = overlay.item(QStringLiteral("continueWithoutAudioButton"));
        QVERIFY(isShown(continueButton));
        QVERIFY(window.contains(sceneRect(continueButton)));
        QVERIFY(!sceneRect(continueButton).intersects(sceneRect(status)));
        // The live test's own buttons stay in sight without scrolling.
        const QRectF page = sceneRect(overlay.item(QStringLiteral("onboardingScroll")));
        QVERIFY(page.contains(sceneRect(overlay.item(QStringLiteral("runLiveTestButton")))));
    }
}

namespace {

// What the window controls say of the live meeting.
QString meetingStateText(OverlayFixture &overlay)
{
    QQuickItem *label = overlay.item(QStringLiteral("meetingStateLabel"));
    if (!isShown(label)) return {};
    for (QQuickItem *child : label->childItems())
        if (const QVariant text = child->property("text"); text.isValid()) return text.toString();
    return {};
}

// This machine's sound server as a test sets it.
class ScriptedProbe final : public PermissionProbe {
public:
    PermissionFacts facts{PermissionsHelper::AudioCapture::available, PermissionsHelper::ScreenGrab::x11};
    QCoro::Task<PermissionFacts> collect() override { co_return facts; }
};

} // namespace

void TestChatView::consentQuestionLeavesTheMeetingUnpaused()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showMeetingAskingConsent());
    InterviewCoordinator &interviews = overlay.appServices.interviews;

    // The meeting is not paused while the question waits: its header and its toolbar say so.
    QTRY_VERIFY(!interviews.paused());
    QTRY_COMPARE(meetingStateText(overlay), QStringLiteral("Listening"));
    QCOMPARE(overlay.item(QStringLiteral("listenButton"))->property("title").toString(), "Pause listening");
    saveScreenshot(overlay.window(), QStringLiteral("chat-consent-waiting"));

    // Closing the question declines it, as Cancel does. Escape is pressed on the X server, as a keyboard
    // does: the alert's shortcut never sees a key event sent to the window alone.
    QQuickItem *understand = overlay.item(QStringLiteral("acknowledgeConsentButton"));
    QTRY_VERIFY(isShown(understand));
    QWindow *alert = understand->window();
    QVERIFY(QTest::qWaitForWindowActive(alert));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    QVERIFY(overlay.account.advanceUntil([&] { return interviews.paused() && !interviews.transitioning(); }));
    QTRY_VERIFY(!alert->isVisible());
    QVERIFY(!overlay.appState.listening().meetingMode());
    QCOMPARE(overlay.appState.status(), "Listening cancelled.");
    QCOMPARE(meetingStateText(overlay), QStringLiteral("Listening paused"));
    QCOMPARE(overlay.item(QStringLiteral("listenButton"))->property("title").toString(), "Resume listening");
    saveScreenshot(overlay.window(), QStringLiteral("chat-consent-declined"));
}

// With no messages the panel is collapsed to its chrome rows, shorter than the recording-consent question:
// the question stays on the screen and leaves the panel's header in sight.
void TestChatView::consentQuestionLeavesThePanelHeaderInSight()
{
    OverlayFixture overlay;
    overlay.account.settings->setCaptureSystemAudio(true);
    overlay.account.settings->setLiveTranscriptionEnabled(true);
    QVERIFY(overlay.show());
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    QVERIFY(startMeetingThroughSetup(interviews, overlay.account, false));
    overlay.account.settings->setOverlayCollapsed(true);
    QTRY_COMPARE(overlay.window().height(), qRound(overlay.controller.measuredDockHeight()));
    interviews.toggleAudio();
    QTRY_VERIFY(overlay.appState.listening().showRecordingConsentAlert());
    QQuickItem *understand = overlay.item(QStringLiteral("acknowledgeConsentButton"));
    QTRY_VERIFY(isShown(understand));
    QWindow *alert = understand->window();
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    QQuickItem *header = overlay.item(QStringLiteral("windowControls"));
    const auto headerOnScreen = [&] { return QRectF(header->mapToGlobal(QPointF(0, 0)), header->size()); };
    const auto placement = [&] {
        return QStringLiteral("alert %1,%2 %3x%4; header %5 to %6")
            .arg(alert->x())
            .arg(alert->y())
            .arg(alert->width())
            .arg(alert->height())
            .arg(headerOnScreen().top())
            .arg(headerOnScreen().bottom());
    };
    QTRY_VERIFY2(!QRectF(alert->geometry()).intersects(headerOnScreen()), qPrintable(placement()));
    QVERIFY(alert->screen()->geometry().contains(alert->geometry()));
    QVERIFY(alert->screen()->grabWindow(0).save(screenshotPath(QStringLiteral("chat-consent-under-the-header"))));
    click(understand);
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.appState.listening().meetingListening(); }));
}

// The recording consent held open for half a minute is not silence: nothing listened then. The notice comes
// after 20 s without meeting audio counted from when listening began, not from when the meeting did.
void TestChatView::silenceCountsFromWhenListeningBegan()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showMeetingAskingConsent());
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    VirtualClock &clock = overlay.account.clock;
    const auto noticeLine = [&overlay] { return overlay.noticeLine(); };
    QQuickItem *understand = overlay.item(QStringLiteral("acknowledgeConsentButton"));
    QTRY_VERIFY(isShown(understand));

    // The question stays open for 30 s: no word of silence meanwhile.
    clock.advance(30'000);
    QCoreApplication::processEvents();
    QCOMPARE(noticeLine(), QString());
    QVERIFY(!interviews.silenceWarning());

    const QDateTime consented = clock.now();
    click(understand);
    QVERIFY(overlay.account.advanceUntil([&] { return overlay.appState.listening().meetingListening(); }, 10));
    QCOMPARE(noticeLine(), QString());
    saveScreenshot(overlay.window(), QStringLiteral("chat-listening-after-consent"));
    // Just short of 20 s after the consent (listening began after it): still nothing.
    clock.advance(std::max<qint64>(0, clock.now().msecsTo(consented.addMSecs(19'500))));
    QCoreApplication::processEvents();
    QCOMPARE(noticeLine(), QString());

    // 20 s of silence after listening began: the notice.
    const QString silence = QStringLiteral("No meeting audio detected. Check your audio settings.");
    QVERIFY(overlay.account.advanceUntil([&] { return noticeLine() == silence; }, 250));
    QVERIFY(consented.msecsTo(clock.now()) >= 20'000);
    saveScreenshot(overlay.window(), QStringLiteral("chat-silence-after-consent"));
}

// The silence notice and the end suggestion come with silence and go the moment the meeting is heard,
// without anything else changing in the meeting.
void TestChatView::silenceNoticeGoesWhenTheMeetingIsHeard()
{
    OverlayFixture overlay;
    QVERIFY(overlay.showListeningMeeting());
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    const QString silence = QStringLiteral("No meeting audio detected. Check your audio settings.");
    const auto noticeLine = [&overlay] { return overlay.noticeLine(); };
    QVERIFY(noticeLine().isEmpty());

    // 20 seconds without meeting audio (the coordinator tells of the time passing once a second).
    QVERIFY(overlay.account.advanceUntil([&] { return noticeLine() == silence; }, 500));
    QVERIFY(interviews.silenceWarning());
    saveScreenshot(overlay.window(), QStringLiteral("chat-silence-notice"));

    // The meeting is heard: the notice goes at once.
    interviews.receiveAudioLevel(0.3);
    QVERIFY(!interviews.silenceWarning());
    QTRY_VERIFY(!isShown(overlay.item(QStringLiteral("interviewNotices"))));
    saveScreenshot(overlay.window(), QStringLiteral("chat-silence-notice-gone"));

    // Silent again long enough to suggest the end: the offer shows under the notice, and both go with sound.
    QVERIFY(overlay.account.advanceUntil([&] { return isShown(overlay.item(QStringLiteral("keepListeningButton"))); },
                                         1000));
    QVERIFY(interviews.suggestEnd());
    QCOMPARE(noticeLine(), silence);
    interviews.receiveAudioLevel(0.3);
    QTRY_VERIFY(!isShown(overlay.item(QStringLiteral("keepListeningButton"))));
    QVERIFY(!isShown(overlay.item(QStringLiteral("interviewNotices"))));
}

// A start refused because the sound server offers no monitor: the banner says why and offers Retry, and
// neither the notice nor the status line repeats it. Once Retry works, nothing of it is left.
void TestChatView::refusedListeningSaysItsCauseOnce()
{
    OverlayFixture overlay;
    AccountFixture &account = overlay.account;
    account.settings->setRecordingConsentAcknowledged(true);
    account.settings->setCaptureSystemAudio(true);
    account.settings->setLiveTranscriptionEnabled(true);
    PCMBuffer silence{16000, 1, PCMBuffer::SampleType::int16, {}};
    appendSilence(silence, 2000);
    overlay.capture = std::make_shared<WavFileCapture>(silence);
    ScriptedProbe probe;
    probe.facts.audio = PermissionsHelper::AudioCapture::noMonitor;
    PermissionDiagnosticsService diagnostics(probe, [] { return true; });
    overlay.appState.listening().setPermissionDiagnostics(&diagnostics);
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    interviews.setCaptureFactory([&overlay] { return overlay.capture; });
    QVERIFY(overlay.show());

    // A meeting that listens from its start: its check hears the capture, its start is refused.
    QVERIFY(account.advanceUntil([&] { return interviews.loaded(); }));
    interviews.completeTextOnlySetup();
    QVERIFY(account.advanceUntil([&] { return interviews.onboardingComplete(); }));
    interviews.requestSetup(std::nullopt, false);
    InterviewSetup setup = interviews.setup();
    setup.audioEnabled = true;
    interviews.setSetup(setup);
    interviews.runReadiness(false);
    QTRY_VERIFY(overlay.capture->running());
    overlay.capture->feed(200);
    QVERIFY(account.advanceUntil([&] { return interviews.canStart(); }));
    interviews.start();
    QVERIFY(account.advanceUntil(
        [&] { return interviews.isActive() && interviews.paused() && !interviews.transitioning(); }));
    QTRY_VERIFY(isShown(overlay.item(QStringLiteral("statusBanner"))));
    QCOMPARE(overlay.item(QStringLiteral("statusBannerMessage"))->property("text").toString(),
             QString::fromUtf8("Quillet cannot record the meeting’s audio: the sound server offers no monitor of the "
                               "output. Check the sound settings, then press Retry."));
    QTRY_VERIFY(!isShown(overlay.item(QStringLiteral("statusLine"))));
    QVERIFY(!isShown(overlay.item(QStringLiteral("interviewNotices"))));
    saveScreenshot(overlay.window(), QStringLiteral("chat-refused-start"));

    // The sound server offers its monitor again: Retry listens, and the cause is gone.
    probe.facts.audio = PermissionsHelper::AudioCapture::available;
    const int starts = overlay.capture->startCount;
    click(overlay.item(QStringLiteral("statusBannerSecondary")));
    QVERIFY(account.advanceUntil([&] { return overlay.capture->startCount > starts && !interviews.transitioning(); }));
    QVERIFY(!interviews.paused());
    QVERIFY(interviews.warning().isEmpty());
    QTRY_VERIFY(!isShown(overlay.item(QStringLiteral("statusBanner"))));
    QVERIFY(!isShown(overlay.item(QStringLiteral("interviewNotices"))));
    saveScreenshot(overlay.window(), QStringLiteral("chat-refused-start-retried"));
}

void TestChatView::composerFollowsThePicker()
{
    OverlayFixture overlay;
    overlay.account.settings->setRecordingConsentAcknowledged(true);
    CaptureSolveState &capture = overlay.appState.captureSolve();
    // The picker stays open until the attempt is dismissed.
    overlay.appServices.screen.unavailability = [] { return std::optional<ScreenCaptureError>(); };
    overlay.appServices.screen.cancelSelection = [] {};
    bool pickerClosed = false;
    overlay.appServices.screen.selectRegion = [&capture, &pickerClosed]() -> QCoro::Task<RegionSelectionResult> {
        co_await qCoro(&capture, &CaptureSolveState::captureSolvePhaseChanged);
        pickerClosed = true;
        co_return RegionSelectionResult{RegionSelectionResult::Kind::cancelled, nullptr, {}};
    };
    QVERIFY(overlay.show());
    QVERIFY(startMeetingThroughSetup(overlay.appServices.interviews, overlay.account, false));
    QQuickItem *field = overlay.item(QStringLiteral("questionField"));
    QTRY_VERIFY(isShown(field));

    capture.startCaptureSolve();
    QTRY_COMPARE(capture.captureSolvePhase(), CaptureSolveState::CaptureSolvePhase::Capturing);
    QTRY_COMPARE(field->property("placeholder").toString(),
                 QString::fromUtf8("Drag over the question · Esc to cancel"));
    saveScreenshot(overlay.window(), QStringLiteral("chat-composer-picking"));
    capture.captureSolveDismiss();
    QTRY_COMPARE(field->property("placeholder").toString(), QStringLiteral("Ask anything"));
    // The picker's answer reaches the attempt through the event loop: it ends before the overlay goes.
    QTRY_VERIFY(pickerClosed);
}

// A mouse-wheel turn over `item`, as the user scrolls; `dy` > 0 scrolls up.
void wheel(QQuickItem *item, int dy)
{
    const QPointF at = sceneCentre(item);
    QWheelEvent event(at, item->window()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(item->window(), &event);
}

void TestChatView::transcriptLinesArriveAsRows()
{
    OverlayFixture overlay;
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    QVERIFY(startMeetingThroughSetup(interviews, overlay.account, false));
    LiveTranscriptModel model;
    model.setInterview(&interviews);
    for (int i = 0; i < 40; ++i)
        interviews.ingest(QStringLiteral("Remote: line %1").arg(i));
    QCOMPARE(model.count(), 40);

    // A new line is one row at the end: the rows a view made stay.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    interviews.ingest(QStringLiteral("Remote: the newest line"));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 40);
    QCOMPARE(inserted.first().at(2).toInt(), 40);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.data(model.index(40), LiveTranscriptModel::LineRole).toString(),
             QStringLiteral("Remote: the newest line"));
    QCOMPARE(model.lastLine().toString(), QStringLiteral("Remote: the newest line"));

    // A checkpoint stores the record again without a change to the rows.
    interviews.checkpoint();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(reset.size(), 0);

    // The ended meeting leaves nothing to list.
    QCoro::waitFor(interviews.end(false));
    QTRY_COMPARE(model.count(), 0);
    QVERIFY(!model.lastLine().isValid());
}

void TestChatView::chipsChangeOnlyWithWhatTheyShow()
{
    OverlayFixture overlay;
    ListeningState &listening = overlay.appState.listening();
    QuestionsState &questions = overlay.appState.questions();
    const auto hear = [&](const QString &line) {
        listening.setTranscript(line, line);
        questions.updateDynamicActions();
    };
    hear(QStringLiteral("Remote: How would you design a cache for the billing service?"));
    DynamicActionsModel model;
    model.setQuestions(&questions);
    QCOMPARE(model.count(), 1);
    QCOMPARE(model.data(model.index(0), DynamicActionsModel::LabelRole).toString(), QStringLiteral("Answer"));

    QSignalSpy held(&questions, &QuestionsState::dynamicActionsChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Another question changes what the chip sends, not what it shows: the chips stay as they are.
    hear(QStringLiteral("Remote: How would you design a queue for the billing service?"));
    QCOMPARE(held.size(), 1);
    QCOMPARE(changed.size() + inserted.size() + removed.size() + reset.size(), 0);
    QVERIFY(questions.dynamicActions().first().prompt.contains(QStringLiteral("design a queue")));

    // A claim adds its chip after the first, and takes it away when the talk moves on.
    hear(QStringLiteral("Remote: According to one study forty percent of teams skip reviews, how would you check?"));
    QCOMPARE(model.count(), 2);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(model.data(model.index(1), DynamicActionsModel::ActionIdRole).toString(), QStringLiteral("fact_check"));
    hear(QStringLiteral("Remote: How would you test the queue?"));
    QCOMPARE(model.count(), 1);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(changed.size(), 0);
}

void TestChatView::transcriptPageFollowsOrKeepsItsPlace()
{
    OverlayFixture overlay;
    InterviewCoordinator &interviews = overlay.appServices.interviews;
    QVERIFY(overlay.show());
    QVERIFY(startMeetingThroughSetup(interviews, overlay.account, false));
    for (int i = 0; i < 60; ++i)
        interviews.ingest(QStringLiteral("Remote: an earlier line of the meeting, number %1").arg(i));
    overlay.navigation.show(OverlayNavigation::Destination::Transcript);
    QQuickItem *list = nullptr;
    QTRY_VERIFY(isShown(list = overlay.item(QStringLiteral("transcriptList"))));
    const auto shownLines = [&] {
        QStringList texts;
        for (QQuickItem *line : overlay.shownItems(QStringLiteral("transcriptLine")))
            if (sceneRect(line).intersects(sceneRect(list))) texts << line->property("text").toString();
        return texts;
    };
    // It opens at the newest line and keeps to the end as lines arrive.
    QTRY_VERIFY(list->property("atYEnd").toBool());
    QTRY_VERIFY(shownLines().contains(QStringLiteral("Remote: an earlier line of the meeting, number 59")));
    interviews.ingest(QStringLiteral("Remote: the newest line"));
    QTRY_VERIFY(shownLines().contains(QStringLiteral("Remote: the newest line")));
    QTRY_VERIFY(list->property("atYEnd").toBool());
    // Fewer delegates than lines: the list makes only what is in view.
    QVERIFY(overlay.shownItems(QStringLiteral("transcriptLine")).size() < 61);

    // Scrolled up by the user, it keeps its place while lines arrive, and offers to follow again.
    for (int turn = 0; turn < 4; ++turn)
        wheel(list, 120);
    QTRY_VERIFY(!overlay.viewValue("followsTranscript").toBool());
    QTRY_VERIFY(!list->property("moving").toBool());
    const qreal place = list->property("contentY").toReal();
    const QStringList before = shownLines();
    for (int i = 0; i < 5; ++i)
        interviews.ingest(QStringLiteral("Remote: a line while scrolled up, number %1").arg(i));
    QCoreApplication::processEvents();
    overlay.window().grabWindow();
    QCOMPARE(list->property("contentY").toReal(), place);
    QCOMPARE(shownLines(), before);
    QQuickItem *follow = overlay.item(QStringLiteral("followLatestButton"));
    QTRY_VERIFY(isShown(follow));
    click(follow);
    QTRY_VERIFY(shownLines().contains(QStringLiteral("Remote: a line while scrolled up, number 4")));
    QTRY_VERIFY(list->property("atYEnd").toBool());
}

QTEST_MAIN(TestChatView)
#include "tst_chat_view.moc"
