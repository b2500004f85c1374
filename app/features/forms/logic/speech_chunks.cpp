/*
 * Compares speech word by word to find what is new, and matches a normalised chunk against fixed
 * command phrases. The two functions share no state; the caller supplies the text already
 * dispatched.
 */
#include "features/forms/logic/speech_chunks.h"

#include <QRegularExpression>
#include <QStringList>

namespace tarnwell::forms {

namespace {

QStringList words(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

} // namespace

QString newSpeechWords(const QString& lastDispatched, const QString& text)
{
    const QString current = text.trimmed();
    if (current.isEmpty()) return {};
    if (lastDispatched.trimmed().isEmpty()) return current;
    const QStringList before = words(lastDispatched);
    const QStringList now = words(current);
    qsizetype same = 0;
    // Words must match exactly, case and punctuation included. After "we have ten", the text "we
    // have twelve staff" stops at same = 2 and gives "twelve staff"; a text that merely got
    // shorter gives an empty chunk.
    while (same < before.size() && same < now.size() && before[same] == now[same])
        ++same;
    return now.mid(same).join(QLatin1Char(' ')).trimmed();
}

VoiceCommand voiceCommandOf(const QString& chunk)
{
    static const QRegularExpression other(QStringLiteral("[^a-z\\s]"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Lower-casing must come first, as the pattern keeps only a-z; spaces are collapsed after it
    // has added some. "Scroll-down." becomes "scroll down".
    const QString normal =
        chunk.toLower().replace(other, QStringLiteral(" ")).replace(space, QStringLiteral(" ")).trimmed();
    if (normal == QLatin1String("stop") || normal == QLatin1String("stop listening")
        || normal == QLatin1String("stop recording"))
        return VoiceCommand::Stop;
    if (normal == QLatin1String("scroll down")) return VoiceCommand::ScrollDown;
    if (normal == QLatin1String("scroll up")) return VoiceCommand::ScrollUp;
    return VoiceCommand::None;
}

} // namespace tarnwell::forms
