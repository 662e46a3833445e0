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
    return state;
}

// Presses a button of any window by its objectName, as a user's click would.
bool click(const QString &objectName)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        QObject *button = window->objectName() == objectName ? window : window->findChild<QObject *>(objectName);
        if (button && QMetaObject::invokeMethod(button, "clicked")) return true;
    }
    return false;
}

// Turns the mouse wheel over an item (by objectName) by `steps` notches, as a user would: up for a
// positive count.
bool wheel(const QString &objectName, int steps)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        auto *item = quick ? quick->contentItem()->findChild<QQuickItem *>(objectName) : nullptr;
        if (!item) continue;
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        for (int step = 0; step < std::abs(steps); ++step) {
            QWheelEvent event(at, quick->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(quick, &event);
        }
        return true;
    }
    return false;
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
                    else if (line.startsWith("click "))
                        socket->write(click(QString::fromUtf8(line.mid(6))) ? "ok\n" : "missing\n");
                    else if (line.startsWith("wheel ")) {
                        // "wheel <objectName> <steps>"
                        const QList<QByteArray> parts = line.mid(6).split(' ');
                        socket->write(parts.size() == 2 && wheel(QString::fromUtf8(parts.at(0)), parts.at(1).toInt())
                                          ? "ok\n"
                                          : "missing\n");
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
