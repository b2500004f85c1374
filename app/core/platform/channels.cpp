/*
 * Routes calls and streams from the app to handlers installed under channel names. Method calls
 * are awaited through invoke(); streams are opened with listen(), which passes the caller's sinks
 * to the service and returns an id for cancel().
 */
#include "core/platform/channels.h"

namespace tarnwell::platform {

// Reads the members, not the parameters, which are already moved from; this relies on m_what being
// declared last. Building the text here lets what() return a pointer without allocating.
PlatformException::PlatformException(QString code, QString message)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_what(QStringLiteral("PlatformException(%1, %2)").arg(m_code, m_message).toUtf8())
{}

ChannelRegistry::ChannelRegistry(QObject* parent)
    : QObject(parent)
{}

// Tells the services about each subscription still open.
ChannelRegistry::~ChannelRegistry()
{
    for (const auto& [id, channel] : m_subscriptions) {
        auto it = m_streams.find(channel);
        if (it != m_streams.end() && it->second.onCancel) it->second.onCancel();
    }
}

void ChannelRegistry::setMethodHandler(const QString& channel, MethodHandler handler)
{
    if (!handler) {
        m_methods.erase(channel);
        return;
    }
    m_methods[channel] = std::move(handler);
    // The name stays in m_order when a handler is removed, so registering A, B, then A anew keeps
    // the order A, B.
    if (!m_order.contains(channel)) m_order << channel;
    Q_EMIT channelRegistered(channel);
}

void ChannelRegistry::setStreamHandler(const QString& channel, StreamHandler handler)
{
    // onListen alone decides: a handler with only onCancel counts as empty.
    if (!handler.onListen) {
        m_streams.erase(channel);
        return;
    }
    m_streams[channel] = std::move(handler);
    if (!m_order.contains(channel)) m_order << channel;
    Q_EMIT channelRegistered(channel);
}

bool ChannelRegistry::hasMethodHandler(const QString& channel) const
{
    return m_methods.contains(channel);
}

QStringList ChannelRegistry::channels() const
{
    return m_order;
}

// As a coroutine it raises when awaited, not when called. The parameters are values because the
// handler receives references to them and may suspend.
QCoro::Task<QVariant> ChannelRegistry::invoke(QString channel, QString method, QVariant arguments)
{
    auto it = m_methods.find(channel);
    if (it == m_methods.end())
        throw PlatformException(QStringLiteral("channel-not-registered"),
                                QStringLiteral("No platform service is registered for %1").arg(channel));
    // Copy: the handler may be replaced while the call runs.
    MethodHandler handler = it->second;
    co_return co_await handler(method, arguments);
}

int ChannelRegistry::listen(const QString& channel, const QVariant& arguments, EventSink events, ErrorSink errors)
{
    auto it = m_streams.find(channel);
    if (it == m_streams.end())
        throw PlatformException(QStringLiteral("channel-not-registered"),
                                QStringLiteral("No platform stream is registered for %1").arg(channel));
    // Recorded before onListen, which may already send events or errors.
    const int id = m_nextSubscription++;
    m_subscriptions[id] = channel;
    it->second.onListen(arguments, std::move(events), std::move(errors));
    return id;
}

// Unknown or already cancelled ids are ignored. The entry goes before onCancel runs, so a nested
// cancel of the same id finds nothing.
void ChannelRegistry::cancel(int subscription)
{
    auto it = m_subscriptions.find(subscription);
    if (it == m_subscriptions.end()) return;
    const QString channel = it->second;
    m_subscriptions.erase(it);
    auto s = m_streams.find(channel);
    if (s != m_streams.end() && s->second.onCancel) s->second.onCancel();
}

} // namespace tarnwell::platform
