#pragma once
// Reading what the push relay answers, kept apart from the client's network code.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarnwell::plugins::relay {

// One poll answer: the relay's cursor and the messages with an id, each in the shape the app's
// message stream carries (notification null unless an object, data an object).
struct Batch {
    qint64 cursor = 0;
    QList<QVariantMap> messages;
};

// nullopt when the answer carries no message list or no numeric cursor.
std::optional<Batch> readBatch(const QByteArray& body);

// The token of a token answer; empty when it holds none.
QString readToken(const QByteArray& body);

} // namespace tarnwell::plugins::relay
