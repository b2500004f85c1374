// Recognition of synthesised broker phrases: word errors with the stock model and with the model
// biased to each product's questionnaire, per voice, and the decoder's real-time factor.
// Usage: bench_speech PHRASES AUDIO_DIR SANDBOX_DATA_DIR VOICE...
// (AUDIO_DIR/VOICE/N.raw: phrase N, 16 kHz mono 16-bit; bench/speech/run.sh renders them.)
// BENCH_SPEECH_WEIGHT sets the form model's weight in the interpolation (0.5 by default).

#include "form_language_model.h"
#include "speech_decoder.h"
#include "word_errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

using namespace tarnwell::plugins;

namespace {

struct Phrase {
    QString product;
    QString text;
    QStringList words;
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList toWords(const QString& text)
{
    QStringList out;
    for (const auto& w : spokenWords(text))
        out << QString::fromStdString(w);
    return out;
}

// What the form hands the recogniser: titles of sections, questions and options.
void collectTitles(const nlohmann::json& node, QStringList& out, int depth = 0)
{
    if (depth > 32) return;
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            if (key == "title") {
                const nlohmann::json& en = value.is_object() ? value.value("en", nlohmann::json()) : value;
                if (en.is_string()) out << QString::fromStdString(en.get<std::string>());
            } else {
                collectTitles(value, out, depth + 1);
            }
        }
    } else if (node.is_array()) {
        for (const auto& value : node)
            collectTitles(value, out, depth + 1);
    }
}

QStringList formTexts(const QString& dataDir, const QString& product)
{
    QStringList texts;
    collectTitles(nlohmann::json::parse(
                      readFile(dataDir + QStringLiteral("/forms/") + product + QStringLiteral(".json")).toStdString()),
                  texts);
    static const QRegularExpression placeholder(QStringLiteral("%[a-z]+%"));
    for (QString& t : texts)
        t.remove(placeholder);
    for (const auto& c : nlohmann::json::parse(readFile(dataDir + QStringLiteral("/countries.json")).toStdString()))
        texts << QString::fromStdString(c.value("name", std::string()));
    for (const auto& c : nlohmann::json::parse(readFile(dataDir + QStringLiteral("/currencies.json")).toStdString()))
        texts << QString::fromStdString(c.value("longname", std::string()));
    return texts;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Score {
    int errors = 0, words = 0, phrasesRight = 0, phrases = 0;
    double cpu = 0, audio = 0;
};

Score run(const QList<Phrase>& phrases, const QString& audioDir, const QString& dataDir, bool biased)
{
    Score score;
    QString error;
    // One decoder for the whole run, as the program keeps one.
    auto decoder = SpeechDecoder::create(SpeechModel::installed(), &error);
    if (!decoder) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    if (qEnvironmentVariableIsSet("BENCH_SPEECH_WEIGHT"))
        decoder->setFormWeight(qEnvironmentVariable("BENCH_SPEECH_WEIGHT").toFloat());
    QString product;
    for (int i = 0; i < phrases.size(); ++i) {
        const Phrase& p = phrases[i];
        if (biased && p.product != product) {
            VocabularyStats stats;
            if (!decoder->setVocabulary(formTexts(dataDir, p.product), &stats, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                std::exit(1);
            }
            product = p.product;
        }
        const QByteArray pcm = readFile(QStringLiteral("%1/%2.raw").arg(audioDir).arg(i));
        const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
        const size_t count = size_t(pcm.size()) / 2;
        QString heard;
        const double start = cpuSeconds();
        decoder->beginPeriod();
        for (size_t at = 0; at < count; at += 1600)
            if (auto r = decoder->feed(samples + at, std::min<size_t>(1600, count - at)); r && r->final)
                heard = r->words;
        if (auto r = decoder->finish()) heard = r->words;
        score.cpu += cpuSeconds() - start;
        score.audio += double(count) / 16000.0;
        const int errors =
            tarnwell::testing::wordEditDistance(p.words, heard.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        score.errors += errors;
        score.words += int(p.words.size());
        score.phrases += 1;
        score.phrasesRight += errors == 0 ? 1 : 0;
        if (qEnvironmentVariableIsSet("BENCH_SPEECH_VERBOSE"))
            std::printf("  %s | %s\n", qPrintable(p.words.join(u' ')), qPrintable(heard));
    }
    return score;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: bench_speech PHRASES AUDIO_DIR SANDBOX_DATA_DIR VOICE...\n");
        return 2;
    }
    QList<Phrase> phrases;
    for (const QByteArray& line : readFile(args[1]).split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() != 2) continue;
        const QString text = QString::fromUtf8(cols[1]);
        phrases.append({QString::fromUtf8(cols[0]), text, toWords(text)});
    }
    std::printf("%zu phrases\n\n%-8s %-6s %8s %10s %8s\n", size_t(phrases.size()), "voice", "model", "WER",
                "phrases ok", "RTF");
    Score totals[2];
    for (const QString& voice : args.mid(4)) {
        for (const bool biased : {false, true}) {
            const Score s = run(phrases, args[2] + QLatin1Char('/') + voice, args[3], biased);
            std::printf("%-8s %-6s %7.1f%% %6d/%-3d %8.3f\n", qPrintable(voice), biased ? "form" : "stock",
                        100.0 * s.errors / s.words, s.phrasesRight, s.phrases, s.cpu / s.audio);
            std::fflush(stdout);
            Score& t = totals[biased];
            t.errors += s.errors;
            t.words += s.words;
            t.phrasesRight += s.phrasesRight;
            t.phrases += s.phrases;
            t.cpu += s.cpu;
            t.audio += s.audio;
        }
    }
    for (const bool biased : {false, true}) {
        const Score& t = totals[biased];
        std::printf("%-8s %-6s %7.1f%% %6d/%-3d %8.3f\n", "all", biased ? "form" : "stock", 100.0 * t.errors / t.words,
                    t.phrasesRight, t.phrases, t.cpu / t.audio);
    }
    return 0;
}
