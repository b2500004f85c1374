// The payload a pushed quote's notification carries, for every shape of id the relay may send.

#include "core/notifications/notification_payload.h"

#include <QTest>

using tarnwell::notifications::notificationPayload;

class NotificationPayloadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void payload_data()
    {
        QTest::addColumn<QVariant>("quoteId");
        QTest::addColumn<QString>("payload");
        QTest::newRow("text") << QVariant(QStringLiteral("Q-000042")) << QStringLiteral("Q-000042");
        QTest::newRow("integer") << QVariant(42) << QStringLiteral("42");
        QTest::newRow("fraction") << QVariant(1.5) << QStringLiteral("1.5");
        QTest::newRow("object") << QVariant(QVariantMap{{QStringLiteral("id"), 7}}) << QStringLiteral(R"({"id":7})");
        // JSON cannot carry a lone surrogate: the id stays the text it was.
        const QString lone = QStringLiteral("Q-") + QChar(0xD800) + QStringLiteral("-7");
        QTest::newRow("text with a lone surrogate") << QVariant(lone) << lone;
        const QString swapped = QStringLiteral("Q-") + QChar(0xDC00) + QChar(0xD800);
        QTest::newRow("text with surrogates out of order") << QVariant(swapped) << swapped;
    }
    void payload()
    {
        QFETCH(QVariant, quoteId);
        QFETCH(QString, payload);
        QCOMPARE(notificationPayload(quoteId), payload);
    }
};

QTEST_GUILESS_MAIN(NotificationPayloadTest)
#include "tst_notification_payload.moc"
