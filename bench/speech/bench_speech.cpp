// Recognition of synthesised broker phrases: word errors with the stock model and with the model
// biased to each product's questionnaire, per voice, and the decoder's real-time factor; then what
// each heard phrase does to a new quote's answers (fields right of those the phrase states, phrases
// whose answers come out exactly as stated, and fields set that the phrase does not name), with
// the phrase's own words as a ceiling.
// Usage: bench_speech PHRASES AUDIO_DIR SANDBOX_DATA_DIR [VOICE...]
// (AUDIO_DIR/VOICE/N.raw: phrase N, 16 kHz mono 16-bit; bench/speech/run.sh renders them. Without
// a voice only the ceiling is measured.)
// PHRASES: product<TAB>phrase<TAB>answers, answers as "id=value;id=value" (empty: none named).
// BENCH_SPEECH_WEIGHT sets the form model's weight in the interpolation (0.5 by default);
// BENCH_SPEECH_VERBOSE=1 lists each phrase, what was heard and the fields that came out wrong.

#include "field_check.h"
#include "form_language_model.h"
#include "speech_decoder.h"
#include "word_errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace tarnwell::plugins;

namespace {

struct Phrase {
    QString product;
    QString text;
    QStringList words;
    std::map<std::string, std::string> answers;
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

// The answers column, each id one the product's form offers: a misspelt id would otherwise only
// show as a field never right.
std::optional<std::map<std::string, std::string>> parseExpected(const QString& column, const QString& product,
                                                                bench::FieldCheck& fields)
{
    auto answers = bench::parseExpectedAnswers(column);
    if (!answers) return std::nullopt;
    const auto& offered = fields.offeredFields(product);
    for (const auto& [id, value] : *answers)
        if (std::none_of(offered.begin(), offered.end(), [&](const auto& f) { return f.id == id; }))
            return std::nullopt;
    return answers;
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
    int fieldsExpected = 0, fieldsRight = 0, answersRight = 0, extraFields = 0;

    void addFields(const bench::FieldOutcome& o)
    {
        fieldsExpected += o.expected;
        fieldsRight += o.correct;
        answersRight += o.allRight() ? 1 : 0;
        extraFields += o.extra;
    }
    void add(const Score& s)
    {
        errors += s.errors;
        words += s.words;
        phrasesRight += s.phrasesRight;
        phrases += s.phrases;
        cpu += s.cpu;
        audio += s.audio;
        fieldsExpected += s.fieldsExpected;
        fieldsRight += s.fieldsRight;
        answersRight += s.answersRight;
        extraFields += s.extraFields;
    }
};

bool verbose()
{
    return qEnvironmentVariableIsSet("BENCH_SPEECH_VERBOSE");
}

void printFieldProblems(const bench::FieldOutcome& o)
{
    for (const QString& problem : o.problems)
        std::printf("      %s\n", qPrintable(problem));
}

// The phrase's own words as the recogniser would give them: what a perfect recogniser achieves.
Score ceiling(const QList<Phrase>& phrases, bench::FieldCheck& fields)
{
    Score score;
    for (const Phrase& p : phrases) {
        const auto outcome = fields.check(p.product, p.words.join(u' '), p.answers);
        score.addFields(outcome);
        score.phrases += 1;
        if (verbose()) {
            std::printf("  %s\n    %s\n", qPrintable(p.words.join(u' ')), qPrintable(outcome.answers));
            printFieldProblems(outcome);
        }
    }
    return score;
}

Score run(const QList<Phrase>& phrases, const QString& audioDir, const QString& dataDir, bool biased,
          bench::FieldCheck& fields)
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
        const auto outcome = fields.check(p.product, heard, p.answers);
        score.addFields(outcome);
        if (verbose()) {
            std::printf("  %s | %s\n", qPrintable(p.words.join(u' ')), qPrintable(heard));
            printFieldProblems(outcome);
        }
    }
    return score;
}

void printFields(const char* voice, const char* model, const Score& s)
{
    std::printf("%-8s %-6s %7d/%-4d %6.1f%% %6d/%-3d %6d\n", voice, model, s.fieldsRight, s.fieldsExpected,
                s.fieldsExpected ? 100.0 * s.fieldsRight / s.fieldsExpected : 100.0, s.answersRight, s.phrases,
                s.extraFields);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_speech PHRASES AUDIO_DIR SANDBOX_DATA_DIR [VOICE...]\n");
        return 2;
    }
    bench::FieldCheck fields(args[3]);
    QList<Phrase> phrases;
    int lineNumber = 0;
    for (const QByteArray& line : readFile(args[1]).split('\n')) {
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('#')) continue;
        // run.sh renders every line that is not a comment: a line skipped here would pair each
        // later phrase with the audio of the one before it.
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() != 2 && cols.size() != 3) {
            std::fprintf(stderr, "%s:%d: expected product<TAB>phrase<TAB>answers\n", qPrintable(args[1]), lineNumber);
            return 2;
        }
        const QString product = QString::fromUtf8(cols[0]);
        const QString text = QString::fromUtf8(cols[1]);
        const auto answers = parseExpected(cols.size() == 3 ? QString::fromUtf8(cols[2]) : QString(), product, fields);
        if (!answers) {
            std::fprintf(stderr, "%s:%d: the answers must be id=value;... over the product's fields\n",
                         qPrintable(args[1]), lineNumber);
            return 2;
        }
        phrases.append({product, text, toWords(text), *answers});
    }
    std::printf("%zu phrases\n\n%-8s %-6s %8s %10s %8s\n", size_t(phrases.size()), "voice", "model", "WER",
                "phrases ok", "RTF");
    const QStringList voices = args.mid(4);
    std::vector<Score> scores;
    Score totals[2];
    for (const QString& voice : voices) {
        for (const bool biased : {false, true}) {
            const Score s = run(phrases, args[2] + QLatin1Char('/') + voice, args[3], biased, fields);
            std::printf("%-8s %-6s %7.1f%% %6d/%-3d %8.3f\n", qPrintable(voice), biased ? "form" : "stock",
                        100.0 * s.errors / s.words, s.phrasesRight, s.phrases, s.cpu / s.audio);
            std::fflush(stdout);
            scores.push_back(s);
            totals[biased].add(s);
        }
    }
    if (!voices.isEmpty()) {
        for (const bool biased : {false, true}) {
            const Score& t = totals[biased];
            std::printf("%-8s %-6s %7.1f%% %6d/%-3d %8.3f\n", "all", biased ? "form" : "stock",
                        100.0 * t.errors / t.words, t.phrasesRight, t.phrases, t.cpu / t.audio);
        }
    }

    // Fields: right of those stated; phrases whose answers are exactly as stated; fields set that
    // the phrase does not name.
    std::printf("\n%-8s %-6s %12s %7s %10s %6s\n", "voice", "model", "fields ok", "", "answers ok", "extra");
    printFields("text", "-", ceiling(phrases, fields));
    for (int v = 0; v < voices.size(); ++v)
        for (const bool biased : {false, true})
            printFields(qPrintable(voices[v]), biased ? "form" : "stock", scores[size_t(v) * 2 + (biased ? 1 : 0)]);
    if (!voices.isEmpty())
        for (const bool biased : {false, true})
            printFields("all", biased ? "form" : "stock", totals[biased]);
    return 0;
}
