#pragma once
// JSON fixtures of the form engine's tests: inline text, or a file beside the tests.

#include "features/forms/data/answers.h"

#include <QFile>
#include <QTest>

namespace tarnwell::forms::testing {

inline Json parse(const QByteArray& text)
{
    return Json::parse(text.toStdString());
}

inline Json fixture(const char* name)
{
    QFile file(QStringLiteral(FORM_FIXTURES_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return parse(file.readAll());
}

} // namespace tarnwell::forms::testing
