#pragma once
// Captures every log line of a test process, so tests can check lines and prove that no token or
// password was ever written.

#include <QString>
#include <QStringList>

namespace tarnwell::testing {

class LogCapture {
public:
    // Installs the handler over the test framework's own (so call it once the test runs); lines
    // still reach the previous handler. Calling it again is harmless.
    static void install();
    static QStringList lines();
    static void clear();
    // Lines since the last clear() that contain text.
    static QStringList linesContaining(const QString& text);
    static bool contains(const QString& text) { return !linesContaining(text).isEmpty(); }
    // Every line ever captured (clear() does not touch it) that holds one of the secrets.
    static QStringList leaks(const QStringList& secrets);
};

} // namespace tarnwell::testing
