#pragma once
// App-side face of the plain key-value preference store (not for secrets).

#include "core/platform/channels.h"

namespace tarnwell::platform {

class Preferences {
public:
    explicit Preferences(ChannelRegistry* registry)
        : m_channel(registry, QString::fromLatin1(channel::preferences))
    {}

    // An invalid value when the key is not set.
    QCoro::Task<QVariant> value(QString key) const;
    QCoro::Task<> setValue(QString key, QVariant value) const;
    QCoro::Task<> remove(QString key) const;

private:
    MethodChannel m_channel;
};

} // namespace tarnwell::platform
