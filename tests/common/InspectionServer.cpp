#include "InspectionServer.h"
#include "StallWatch.h"

#include "account/AuthService.h"
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/ChatSession.h"
#include "interview/InterviewCoordinator.h"
#include "knowledge/KnowledgeStore.h"
#include "platform/UpdateController.h"
#include "platform/X11WindowHints.h"
#include "settings/SettingsStore.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QWindow>

#include <QCoroSignal>
#include <QCoroTask>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <optional>

namespace {

class FrameCounter;
FrameCounter *frameCounter = nullptr;

// Frames each Qt Quick window has drawn since it was first shown: a window that keeps drawing while
// nothing on it changes shows here.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QObject *parent)
        : QObject(parent)
    {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            watch(window);
        qGuiApp->installEventFilter(this);
        frameCounter = this;
    }
    ~FrameCounter() override { frameCounter = nullptr; }
    qint64 framesOf(QWindow *window) const
    {
        const auto frames = m_frames.value(window);
        return frames ? frames->load() : 0;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType()) watch(static_cast<QWindow *>(watched));
        return false;
    }

private:
    void watch(QWindow *window)
    {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || m_frames.contains(quick)) return;
        auto frames = std::make_shared<std::atomic<qint64>>(0);
        m_frames.insert(quick, frames);
        // Counted where the frame is swapped (the render thread of a threaded loop): no queued event per frame.
        connect(
            quick, &QQuickWindow::frameSwapped, quick, [frames] { ++*frames; }, Qt::DirectConnection);
        connect(quick, &QObject::destroyed, this, [this, quick] { m_frames.remove(quick); });
    }
    QHash<QWindow *, std::shared_ptr<std::atomic<qint64>>> m_frames;
};

QList<QObject *> appStateParts(AppState &appState)
{
    return {&appState.chat(), &appState.listening(), &appState.questions(), &appState.captureSolve()};
}

QJsonObject propertiesOf(const QObject &object)
{
    QJsonObject properties;
    const QMetaObject *meta = object.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        properties.insert(QString::fromLatin1(property.name()), QJsonValue::fromVariant(property.read(&object)));
    }
    return properties;
}

// The central state as one flat object: its own properties and those of each concern it owns, under
// their own names, as the tests have always read them.
QJsonObject appStateProperties(AppState &appState)
{
    QJsonObject properties = propertiesOf(appState);
    for (const QObject *part : appStateParts(appState)) {
        const QJsonObject own = propertiesOf(*part);
        for (auto it = own.constBegin(); it != own.constEnd(); ++it)
            properties.insert(it.key(), it.value());
    }
    for (const char *part : {"chat", "listening", "questions", "captureSolve"})
        properties.remove(QLatin1String(part));
    return properties;
}

QJsonObject snapshot()
{
    QJsonObject state;
    if (AppDelegate *delegate = AppDelegate::current()) {
        state.insert("appState", appStateProperties(delegate->appState()));
        state.insert("updates", propertiesOf(delegate->updates()));
        state.insert("interviews", propertiesOf(delegate->interviews()));
        state.insert("auth", propertiesOf(delegate->auth()));
    }
    QJsonArray windows;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const QRect frame = window->geometry();
        windows.append(QJsonObject{{"objectName", window->objectName()},
                                   {"visible", window->isVisible()},
                                   {"exposed", window->isExposed()},
                                   {"x", frame.x()},
                                   {"y", frame.y()},
                                   {"width", frame.width()},
                                   {"height", frame.height()},
                                   {"winId", QString::number(window->winId())},
                                   {"above", X11WindowHints::hasState(window, X11WindowHints::State::above)},
                                   {"frames", frameCounter ? frameCounter->framesOf(window) : 0}});
    }
    state.insert("windows", windows);
    state.insert("platform", QGuiApplication::platformName());
    // One of the app's windows has the keyboard: the app is in front.
    state.insert("active", QGuiApplication::applicationState() == Qt::ApplicationActive);
    return state;
}

// The object of that name in any window: the window itself, one of its QObject children, or an item of its
// scene (those a Loader or a Repeater makes are no QObject children of the window), shown ones first.
QQuickItem *sceneItem(QQuickItem *root, const QString &objectName, bool shownOnly)
{
    if (root->objectName() == objectName && (!shownOnly || root->isVisible())) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = sceneItem(child, objectName, shownOnly)) return found;
    return nullptr;
}

QObject *named(QWindow *window, const QString &objectName)
{
    if (window->objectName() == objectName) return window;
    if (QObject *child = window->findChild<QObject *>(objectName)) return child;
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick) return nullptr;
    if (QQuickItem *shown = sceneItem(quick->contentItem(), objectName, true)) return shown;
    return sceneItem(quick->contentItem(), objectName, false);
}

// Presses a button of any window by its objectName, as a user's click would.
bool click(const QString &objectName)
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (QObject *button = named(window, objectName); button && QMetaObject::invokeMethod(button, "clicked"))
            return true;
    return false;
}

// The text an item (by objectName) shows, as the user reads it: the first such item that is visible, in a
// window that is; empty when none is.
QString shownText(const QString &objectName)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible()) continue;
        if (QQuickItem *item = sceneItem(quick->contentItem(), objectName, true))
            return item->property("text").toString();
    }
    return {};
}

// One notch of the mouse wheel over the centre of a shown item (by objectName), up or down, stamped with the
// time it is turned; an error that says why when the scene under the item does not take it.
std::optional<QByteArray> turnNotch(const QString &objectName, bool up, int notch)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *item = qobject_cast<QQuickItem *>(named(window, objectName));
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!item || !quick) continue;
        if (!window->isVisible() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
            return "error: " + objectName.toUtf8() + " is not shown\n";
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QWheelEvent event(at, quick->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // A view takes a notch stamped with the time of the one before as the same notch again.
        QElapsedTimer now;
        now.start();
        event.setTimestamp(ulong(now.msecsSinceReference()));
        event.setAccepted(false);
        QCoreApplication::sendEvent(quick, &event);
        if (!event.isAccepted())
            return "error: notch " + QByteArray::number(notch + 1) + " over " + objectName.toUtf8() +
                   " was not taken\n";
        return std::nullopt;
    }
    return "error: no item named " + objectName.toUtf8() + "\n";
}

// Turns the mouse wheel over a shown item by `steps` notches, up for a positive count, one notch every 50 ms
// as a hand turns it, and then answers "ok"; or, at the first notch that cannot be turned, the error.
void turnWheel(QPointer<QLocalSocket> socket, const QString &objectName, int steps, int done = 0)
{
    if (!socket) return;
    if (steps == 0) {
        socket->write("error: no notches to turn\n");
        return;
    }
    if (const std::optional<QByteArray> error = turnNotch(objectName, steps > 0, done)) {
        socket->write(*error);
        return;
    }
    if (done + 1 == std::abs(steps)) {
        socket->write("ok\n");
        return;
    }
    QTimer::singleShot(50, socket,
                       [socket, objectName, steps, done] { turnWheel(socket, objectName, steps, done + 1); });
}

// Types a line into a text field by its objectName and presses Return, as a user would.
bool type(const QString &objectName, const QString &text)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        QObject *field = window->findChild<QObject *>(objectName);
        if (!field) continue;
        field->setProperty("text", text);
        // The overlay's question field tells of edits and Return by `edited` and `submitted`; a plain
        // text field by `textEdited` and `accepted`.
        if (field->metaObject()->indexOfSignal("submitted()") >= 0) {
            QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text));
            return QMetaObject::invokeMethod(field, "submitted");
        }
        QMetaObject::invokeMethod(field, "textEdited");
        return QMetaObject::invokeMethod(field, "accepted");
    }
    return false;
}

// Starts a listening meeting as a user would, for the tests that need one: the recording consent given, the
// account's onboarding finished the text-only way where it is not, the setup sheet checked with the audio
// off (no capture test) and started, then the listen toggle. The caller waits for the meeting to listen.
QCoro::Task<> startMeeting(QPointer<InterviewCoordinator> interviews, QPointer<SettingsStore> settings)
{
    if (!interviews || !settings) co_return;
    settings->setRecordingConsentAcknowledged(true);
    while (interviews && !interviews->loaded())
        co_await qCoro(interviews.data(), &InterviewCoordinator::loadedChanged);
    if (!interviews) co_return;
    if (!interviews->onboardingComplete()) {
        interviews->completeTextOnlySetup();
        while (interviews && !interviews->onboardingComplete())
            co_await qCoro(interviews.data(), &InterviewCoordinator::loadedChanged);
        if (!interviews) co_return;
    }
    interviews->requestSetup(std::nullopt, false);
    InterviewSetup setup = interviews->setup();
    setup.audioEnabled = false;
    interviews->setSetup(setup);
    interviews->runReadiness(false);
    co_await interviews->start();
    if (!interviews || !interviews->isActive()) co_return;
    co_await interviews->toggleAudio();
}

// Calls an operation that takes no arguments, as a menu command would: of the central state, of the
// account with an "auth." prefix, or of the application with an "app." prefix; or one of the meetings with
// an "interviews." prefix, given a meeting's id after a blank where it takes one; "startMeeting" starts one
// through its setup.
bool invoke(const QByteArray &method)
{
    AppDelegate *delegate = AppDelegate::current();
    if (!delegate) return false;
    if (method == "startMeeting") {
        startMeeting(&delegate->interviews(), &delegate->settings());
        return true;
    }
    if (method.startsWith("auth.")) return QMetaObject::invokeMethod(&delegate->auth(), method.mid(5).constData());
    if (method.startsWith("app.")) return QMetaObject::invokeMethod(delegate, method.mid(4).constData());
    if (method.startsWith("interviews.")) {
        const QList<QByteArray> parts = method.mid(11).split(' ');
        if (parts.size() == 1) return QMetaObject::invokeMethod(&delegate->interviews(), parts.at(0).constData());
        return parts.size() == 2 && QMetaObject::invokeMethod(&delegate->interviews(), parts.at(0).constData(),
                                                              Q_ARG(QString, QString::fromUtf8(parts.at(1))));
    }
    AppState &appState = delegate->appState();
    for (QObject *part : appStateParts(appState))
        if (part->metaObject()->indexOfMethod(method + "()") >= 0)
            return QMetaObject::invokeMethod(part, method.constData());
    return QMetaObject::invokeMethod(&appState, method.constData());
}

// Saves a window (by objectName) as a PNG image at `path`.
bool grab(const QString &objectName, const QString &path)
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->objectName() == objectName)
            if (auto *quick = qobject_cast<QQuickWindow *>(window)) return quick->grabWindow().save(path);
    return false;
}

// One property of the central state or a concern it owns, read alone (the whole state can be large).
QJsonObject oneProperty(const QByteArray &name)
{
    QJsonObject found;
    if (AppDelegate *delegate = AppDelegate::current()) {
        AppState &appState = delegate->appState();
        QList<QObject *> owners = appStateParts(appState);
        owners.prepend(&appState);
        // The knowledge library's status fields too (lastImportMessage, importing, isIndexing, chunkCount).
        owners.append(KnowledgeStore::shared());
        for (const QObject *owner : owners)
            if (const int index = owner->metaObject()->indexOfProperty(name.constData()); index >= 0)
                found.insert(QString::fromLatin1(name),
                             QJsonValue::fromVariant(owner->metaObject()->property(index).read(owner)));
    }
    return found;
}

// Every chat entry: who wrote it and its whole text.
QJsonArray chatEntries()
{
    QJsonArray entries;
    AppDelegate *delegate = AppDelegate::current();
    if (!delegate) return entries;
    const QAbstractItemModel *model = delegate->appState().chat().messageList();
    const QHash<int, QByteArray> roles = model->roleNames();
    const int isUser = roles.key("isUser");
    const int text = roles.key("text");
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        entries.append(QJsonObject{{"isUser", model->data(index, isUser).toBool()},
                                   {"text", model->data(index, text).toString()}});
    }
    return entries;
}

} // namespace

InspectionServer::InspectionServer(const QString &socketPath, QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    new FrameCounter(this);
    auto *stalls = new StallWatch(this);
    QLocalServer::removeServer(socketPath);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(socketPath);
    connect(m_server, &QLocalServer::newConnection, this, [this, stalls] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket, stalls] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    if (line == "state")
                        socket->write(QJsonDocument(snapshot()).toJson(QJsonDocument::Compact) + '\n');
                    else if (line == "ping") // answered by the event loop: how responsive the app is
                        socket->write("pong\n");
                    else if (line.startsWith("property "))
                        socket->write(QJsonDocument(oneProperty(line.mid(9))).toJson(QJsonDocument::Compact) + '\n');
                    else if (line == "stall start") {
                        stalls->start();
                        socket->write("ok\n");
                    } else if (line == "stall") // the longest the main thread was held since "stall start"
                        socket->write(QByteArray::number(stalls->stop(), 'f', 1) + '\n');
                    else if (line == "heap") { // the malloc heap: bytes in use, and free bytes it holds
                        const struct mallinfo2 heap = mallinfo2();
                        socket->write(QByteArray::number(qulonglong(heap.uordblks + heap.hblkhd)) + ' ' +
                                      QByteArray::number(qulonglong(heap.fordblks)) + '\n');
                    } else if (line == "exit") {
                        // For a heap profile of this moment: what main's stack holds is never destroyed, so a
                        // profiler's leak report lists everything alive now.
                        std::exit(0);
                    } else if (line == "trim") { // for a heap profile: the heap's free pages handed back now
                        malloc_trim(0);
                        socket->write("ok\n");
                    } else if (line == "chat")
                        socket->write(QJsonDocument(chatEntries()).toJson(QJsonDocument::Compact) + '\n');
                    else if (line.startsWith("text ")) // a JSON list holding the one text
                        socket->write(QJsonDocument(QJsonArray{shownText(QString::fromUtf8(line.mid(5)))})
                                          .toJson(QJsonDocument::Compact) +
                                      '\n');
                    else if (line.startsWith("click "))
                        socket->write(click(QString::fromUtf8(line.mid(6))) ? "ok\n" : "missing\n");
                    else if (line.startsWith("wheel ")) {
                        // "wheel <objectName> <steps>"
                        const QList<QByteArray> parts = line.mid(6).split(' ');
                        if (parts.size() == 2)
                            turnWheel(socket, QString::fromUtf8(parts.at(0)), parts.at(1).toInt());
                        else
                            socket->write("error: wheel <objectName> <steps>\n");
                    } else if (line.startsWith("type ")) {
                        // "type <objectName> <text>"
                        const QString rest = QString::fromUtf8(line.mid(5));
                        const qsizetype space = rest.indexOf(QLatin1Char(' '));
                        socket->write(type(rest.left(space), rest.mid(space + 1)) ? "ok\n" : "missing\n");
                    } else if (line.startsWith("invoke ")) {
                        socket->write(invoke(line.mid(7)) ? "ok\n" : "missing\n");
                    } else if (line.startsWith("grab ")) {
                        // "grab <objectName> <path>"
                        const QString rest = QString::fromUtf8(line.mid(5));
                        const qsizetype space = rest.indexOf(QLatin1Char(' '));
                        socket->write(grab(rest.left(space), rest.mid(space + 1)) ? "ok\n" : "missing\n");
                    }
                }
            });
        }
    });
}
