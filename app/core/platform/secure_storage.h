#pragma once
// App-side face of the secure key-value store (values are texts).

#include "core/platform/channels.h"

#include <optional>

namespace tarnwell::platform {

class SecureStorage {
public:
    explicit SecureStorage(ChannelRegistry* registry)
        : m_channel(registry, QString::fromLatin1(channel::secureStore))
    {}

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<> write(QString key, QString value) const;
    QCoro::Task<> remove(QString key) const;

private:
    MethodChannel m_channel;
};

} // namespace tarnwell::platform
