/*
 * Turns libpulse's callback-driven API into blocking calls on a mainloop thread owned by each
 * connection. Opening builds the mainloop, the read pacer and the context on top of it, then waits
 * for the handshake and subscribes to server, sink and sink-input events. A query takes the
 * mainloop lock, starts an operation whose callback fills a reply on the caller's stack, and
 * sleeps in the shared wait until the callback's thread signals. The same lock guards the context
 * and the pacer's settings, so the waiting caller gives it up only while it sleeps.
 */
#include "transcription/PulseConnection.h"

#include <memory>

namespace {

// Wakes the threads asleep in pa_threaded_mainloop_wait. The 0 means the mainloop thread does not
// pause for a waiter to accept the signal, so a waiter must check its condition again after
// waking.
void signalMainloop(pa_threaded_mainloop *mainloop)
{
    pa_threaded_mainloop_signal(mainloop, 0);
}

// A missing name or property arrives as a null pointer and becomes an empty string.
QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Collects the answer of one query; the callbacks run on the mainloop thread while the caller waits.
template <typename T> struct Reply {
    pa_threaded_mainloop *mainloop;
    T value{};
    // Tells "the server described no such object" apart from an object whose value is empty.
    bool found = false;
};

} // namespace

// Every early return destroys the partly built connection, so the destructor has to cope with a
// missing context or mainloop.
std::expected<std::unique_ptr<PulseConnection>, QString> PulseConnection::open(EventHandler onEvent)
{
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    connection->m_onEvent = std::move(onEvent);
    connection->m_mainloop = pa_threaded_mainloop_new();
    if (!connection->m_mainloop) return std::unexpected(QString::fromUtf8(pa_strerror(PA_ERR_INTERNAL)));
    pa_threaded_mainloop_set_name(connection->m_mainloop, "quillet-audio");

    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quillet");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.quillet.app");
    // The context is created on the pacer's API rather than the mainloop's own, which is how the
    // pacer gets between libpulse and the socket.
    connection->m_pacer =
        std::make_unique<PulseReadPacer>(pa_threaded_mainloop_get_api(connection->m_mainloop), deliveryPeriodUs);
    connection->m_pacer->setPaced(false); // the handshake's answers come at once
    connection->m_context = pa_context_new_with_proplist(connection->m_pacer->api(), "Quillet", properties);
    pa_proplist_free(properties);
    if (!connection->m_context) return std::unexpected(QString::fromUtf8(pa_strerror(PA_ERR_INTERNAL)));

    // The raw pointer stays valid for the callbacks because the object lives on the heap;
    // returning the unique_ptr moves only the pointer.
    PulseConnection *self = connection.get();
    pa_context_set_state_callback(
        connection->m_context,
        [](pa_context *, void *userdata) { signalMainloop(static_cast<PulseConnection *>(userdata)->m_mainloop); },
        self);
    // Events arrive on the mainloop thread, so the handler must not run a blocking query: it would
    // wait for an answer that only its own thread can read.
    pa_context_set_subscribe_callback(
        connection->m_context,
        [](pa_context *, pa_subscription_event_type_t type, uint32_t index, void *userdata) {
            auto *owner = static_cast<PulseConnection *>(userdata);
            if (owner->m_onEvent) owner->m_onEvent(type, index);
        },
        self);

    if (pa_threaded_mainloop_start(connection->m_mainloop) < 0)
        return std::unexpected(QString::fromUtf8(pa_strerror(PA_ERR_INTERNAL)));

    // Declared after the connection, so on a failed return the lock is released before the
    // destructor stops the mainloop.
    Lock lock(*connection);
    if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::unexpected(connection->lastError());
    // The lock is held from the connect call on and released only inside the wait, so no state
    // change can slip by between the check and the sleep.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(connection->m_context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) return std::unexpected(connection->lastError());
        pa_threaded_mainloop_wait(connection->m_mainloop);
    }
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                             PA_SUBSCRIPTION_MASK_SINK_INPUT);
    // The subscription's answer is not awaited; dropping the reference does not withdraw the
    // request.
    if (pa_operation *operation = pa_context_subscribe(connection->m_context, mask, nullptr, nullptr))
        pa_operation_unref(operation);
    connection->m_pacer->setPaced(true);
    return connection;
}

PulseConnection::~PulseConnection()
{
    if (m_context) {
        {
            Lock lock(*this);
            // Cleared before disconnecting, since the disconnect itself changes the state and
            // would call back into an object being destroyed.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
    }
    if (m_mainloop) {
        // Stopping joins the mainloop thread, which needs the lock to finish, so the lock must be
        // free by now.
        pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
    }
}

bool PulseConnection::isReady() const
{
    Lock lock(*this);
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

QString PulseConnection::lastError() const
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

// Takes over the caller's reference to the operation, and releases it on success and failure
// alike. A null operation, which libpulse returns when a request could not be sent, counts as
// failed.
bool PulseConnection::wait(pa_operation *operation)
{
    if (!operation) return false;
    pa_operation_set_state_callback(
        operation,
        [](pa_operation *, void *mainloop) { signalMainloop(static_cast<pa_threaded_mainloop *>(mainloop)); },
        m_mainloop);
    // The answer is read as it comes, not at the next period.
    const bool paced = m_pacer->paced();
    m_pacer->setPaced(false);
    // Any signal wakes this wait, including one for a context state change, so both states are
    // read again on each round.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) break;
        pa_threaded_mainloop_wait(m_mainloop);
    }
    m_pacer->setPaced(paced);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    // Without the cancel, a late answer could still be written to the caller's reply after its
    // stack frame is gone.
    if (!done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

std::expected<QString, QString> PulseConnection::defaultSinkName()
{
    Lock lock(*this);
    Reply<QString> reply{m_mainloop};
    auto *operation = pa_context_get_server_info(
        m_context,
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *r = static_cast<Reply<QString> *>(userdata);
            if (info) r->value = text(info->default_sink_name);
            r->found = info != nullptr;
        },
        &reply);
    // A finished operation is not enough: a refused request also completes, but with null info.
    if (!wait(operation) || !reply.found) return std::unexpected(lastError());
    return reply.value;
}

std::expected<std::optional<QString>, QString> PulseConnection::monitorOfSink(const QString &name, quint32 index)
{
    Lock lock(*this);
    Reply<QString> reply{m_mainloop};
    // List-style callbacks run once per entry with eol 0, then once more with a non-zero eol for
    // the end or an error. For an unknown sink only that last call comes, so found stays false
    // although the operation is done.
    const auto callback = [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
        auto *r = static_cast<Reply<QString> *>(userdata);
        if (eol != 0 || !info) return;
        r->value = text(info->monitor_source_name);
        r->found = true;
    };
    const QByteArray utf8 = name.toUtf8();
    auto *operation = name.isEmpty() ? pa_context_get_sink_info_by_index(m_context, index, callback, &reply)
                                     : pa_context_get_sink_info_by_name(m_context, utf8.constData(), callback, &reply);
    if (!wait(operation)) return std::unexpected(lastError());
    if (!reply.found) return std::nullopt; // no such sink: the lookup ends with an error, not a failure
    return reply.value;
}

std::expected<QString, QString> PulseConnection::sinkName(quint32 index)
{
    Lock lock(*this);
    Reply<QString> reply{m_mainloop};
    auto *operation = pa_context_get_sink_info_by_index(
        m_context, index,
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            auto *r = static_cast<Reply<QString> *>(userdata);
            // An unknown index leaves the value empty, which the caller gets as a result and not
            // as an error.
            if (eol == 0 && info) r->value = text(info->name);
        },
        &reply);
    if (!wait(operation)) return std::unexpected(lastError());
    return reply.value;
}

std::expected<std::optional<PulseSourceFormat>, QString> PulseConnection::sourceFormat(const QString &sourceName)
{
    Lock lock(*this);
    Reply<PulseSourceFormat> reply{m_mainloop};
    const QByteArray utf8 = sourceName.toUtf8();
    auto *operation = pa_context_get_source_info_by_name(
        m_context, utf8.constData(),
        [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
            auto *r = static_cast<Reply<PulseSourceFormat> *>(userdata);
            if (eol != 0 || !info) return;
            // The info struct is only valid during the callback, so everything kept is copied
            // here.
            r->value = {text(info->name), info->sample_spec.rate, info->sample_spec.channels, info->channel_map};
            r->found = true;
        },
        &reply);
    if (!wait(operation)) return std::unexpected(lastError());
    if (!reply.found) return std::nullopt;
    return reply.value;
}

std::expected<QList<PulseSinkInput>, QString> PulseConnection::sinkInputs()
{
    Lock lock(*this);
    Reply<QList<PulseSinkInput>> reply{m_mainloop};
    auto *operation = pa_context_get_sink_input_info_list(
        m_context,
        [](pa_context *, const pa_sink_input_info *info, int eol, void *userdata) {
            auto *r = static_cast<Reply<QList<PulseSinkInput>> *>(userdata);
            if (eol != 0 || !info) return;
            PulseSinkInput input;
            input.index = info->index;
            input.sink = info->sink;
            input.applicationName = text(pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME));
            input.binary = text(pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY));
            // The process id is a text property: "4242" gives 4242, while absent or non-numeric
            // text gives 0.
            input.processId = text(pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)).toLongLong();
            r->value.append(input);
        },
        &reply);
    if (!wait(operation)) return std::unexpected(lastError());
    return reply.value;
}
