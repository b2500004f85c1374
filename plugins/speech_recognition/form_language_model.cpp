/*
 * Builds a trigram language model, in ARPA text form, from phrases a speaker may say while filling
 * in a form. spokenWords brings text to plain lower-case words with numbers spelled out, the
 * constructor stores the resulting sentences and their vocabulary, and arpa counts word sequences
 * and turns them into probabilities. commonFormPhrases supplies general phrases in a form the
 * constructor accepts. Vocabulary and model agree on spelling because both come from spokenWords.
 */
#include "form_language_model.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

namespace tarnwell::plugins {

namespace {

const char* const kOnes[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                             "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                             "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two entries are never read, as numbers below 20 come whole from kOnes.
const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// Appends the words for n, which must be from 0 to 999: 742 gives "seven hundred forty two". Zero
// gives "zero", so numberWords calls it only for parts that are not zero.
void belowThousand(int n, QStringList& out)
{
    if (n >= 100) {
        out << QString::fromLatin1(kOnes[n / 100]) << QStringLiteral("hundred");
        n %= 100;
        if (n == 0) return;
    }
    if (n < 20) {
        out << QString::fromLatin1(kOnes[n]);
        return;
    }
    out << QString::fromLatin1(kTens[n / 10]);
    if (n % 10) out << QString::fromLatin1(kOnes[n % 10]);
}

// Whole numbers as a broker says them; digit runs too long for that are read digit by digit.
QString numberWords(const QString& digits)
{
    QStringList out;
    bool ok = false;
    // Twelve digits is the limit because 999,999,999,999 still leaves 999 billions, the most
    // belowThousand can say. For longer runs ok stays false and the digits are read one by one.
    const qulonglong value = digits.size() <= 12 ? digits.toULongLong(&ok) : 0;
    if (!ok) {
        for (const QChar c : digits)
            out << QString::fromLatin1(kOnes[c.digitValue()]);
        return out.join(QLatin1Char(' '));
    }
    if (value == 0) return QStringLiteral("zero");
    static const std::pair<qulonglong, const char*> scales[] = {
        {1000000000ULL, "billion"}, {1000000ULL, "million"}, {1000ULL, "thousand"}};
    qulonglong rest = value;
    // Takes off the largest scale first: 1250000 gives "one million", then 250000 gives "two
    // hundred fifty thousand", and nothing is left.
    for (const auto& [scale, name] : scales) {
        if (rest >= scale) {
            belowThousand(int(rest / scale), out);
            out << QString::fromLatin1(name);
            rest %= scale;
        }
    }
    if (rest) belowThousand(int(rest), out);
    return out.join(QLatin1Char(' '));
}

QString spellNumbers(QString text)
{
    // The comma form comes first, or "1,250" would be read as "one" and "two hundred fifty".
    // Without the Unicode option \d matches ASCII digits only, which keeps digitValue() within
    // kOnes.
    static const QRegularExpression number(QStringLiteral("(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d+))?"));
    QString out;
    qsizetype last = 0;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        QString words = numberWords(m.captured(1).remove(QLatin1Char(',')));
        if (m.hasCaptured(2)) {
            words += QStringLiteral(" point");
            for (const QChar c : m.captured(2))
                words += QLatin1Char(' ') + QString::fromLatin1(kOnes[c.digitValue()]);
        }
        // The spaces part the number from letters next to it: "50k" gives "fifty" and "k".
        out += QLatin1Char(' ') + words + QLatin1Char(' ');
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

} // namespace

std::vector<std::string> spokenWords(const QString& text)
{
    // Numbers must be spelled out before the split below, which treats digits as separators.
    QString t = spellNumbers(text.toLower());
    t.replace(QLatin1Char('&'), QStringLiteral(" and "));
    t.replace(QLatin1Char('%'), QStringLiteral(" percent "));
    t.replace(QChar(0x2019), QLatin1Char('\''));
    // Letters with accents keep their base letter ("Curaçao" is said "curacao").
    t = t.normalized(QString::NormalizationForm_KD);
    std::vector<std::string> words;
    QString word;
    // Ends the current word. Apostrophes at its edges are taken as quotation marks and removed,
    // while the one in "don't" stays.
    auto flush = [&] {
        while (word.startsWith(QLatin1Char('\'')))
            word.remove(0, 1);
        while (word.endsWith(QLatin1Char('\'')))
            word.chop(1);
        // A "word" longer than any spoken one is noise, not something to say.
        if (!word.isEmpty() && word.size() <= 40) words.push_back(word.toStdString());
        word.clear();
    };
    // Accents split off by the normalization are skipped without ending the word. Any other
    // character ends it, so "follow-up" gives "follow" and "up".
    for (const QChar c : t) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('\''))
            word += c;
        else if (c.category() != QChar::Mark_NonSpacing)
            flush();
    }
    flush();
    return words;
}

QStringList commonFormPhrases()
{
    QStringList phrases{
        QStringLiteral("stop"),
        QStringLiteral("stop listening"),
        QStringLiteral("stop recording"),
        QStringLiteral("scroll down"),
        QStringLiteral("scroll up"),
        QStringLiteral("yes"),
        QStringLiteral("no"),
        QStringLiteral("yes we do"),
        QStringLiteral("no we do not"),
        QStringLiteral("no we don't"),
        QStringLiteral("we have never had a claim"),
        QStringLiteral("no claims in the last five years"),
        QStringLiteral("none"),
        QStringLiteral("the insured is"),
        QStringLiteral("the company is"),
        QStringLiteral("the applicant is"),
        QStringLiteral("the address is"),
        QStringLiteral("based in"),
        QStringLiteral("located in"),
        QStringLiteral("the answer is"),
        QStringLiteral("set it to"),
        QStringLiteral("it is"),
        QStringLiteral("we have"),
        QStringLiteral("employees"),
        QStringLiteral("dollars"),
        QStringLiteral("percent"),
    };
    // Numbers go through numberWords, so they are worded exactly as spokenWords words the digits
    // in a form's own text.
    for (int n = 0; n <= 100; ++n)
        phrases << numberWords(QString::number(n));
    for (int n = 100; n <= 900; n += 100)
        phrases << numberWords(QString::number(n)) << numberWords(QString::number(n)) + QStringLiteral(" thousand");
    for (int n : {1, 2, 3, 4, 5, 10, 15, 20, 25, 50, 75, 250, 500, 750})
        phrases << numberWords(QString::number(n)) + QStringLiteral(" thousand dollars");
    for (int whole = 1; whole <= 9; ++whole) {
        const QString w = numberWords(QString::number(whole));
        phrases << w + QStringLiteral(" million dollars");
        for (int tenth = 1; tenth <= 9; ++tenth)
            phrases << w + QStringLiteral(" point ") + QString::fromLatin1(kOnes[tenth]) + QStringLiteral(" million");
    }
    phrases << QStringLiteral("seven hundred and fifty thousand dollars")
            << QStringLiteral("two hundred and fifty thousand");
    static const char* const months[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
    static const char* const ordinals[] = {"first",     "second",    "third",        "fourth",    "fifth",
                                           "sixth",     "seventh",   "eighth",       "ninth",     "tenth",
                                           "fifteenth", "twentieth", "twenty first", "thirtieth", "thirty first"};
    for (const char* month : months)
        for (const char* ordinal : ordinals)
            phrases << QStringLiteral("%1 %2").arg(QLatin1String(month), QLatin1String(ordinal));
    // The wording holds for years from 2010 on: 2015 gives "twenty fifteen", but 2009 would give
    // "twenty nine".
    for (int year = 2015; year <= 2030; ++year)
        phrases << QStringLiteral("twenty ") + numberWords(QString::number(year % 100));
    return phrases;
}

// Words in drop must be in the form spokenWords produces. Removing one makes its neighbours
// adjacent, and they are then counted as a sequence. Repeated texts are kept and weigh more in the
// counts.
FormLanguageModel::FormLanguageModel(const QStringList& texts, const std::set<std::string>& drop)
{
    for (const QString& text : texts) {
        std::vector<std::string> words = spokenWords(text);
        std::erase_if(words, [&](const std::string& w) { return drop.contains(w); });
        if (words.empty()) continue;
        // Must come before the move below, which empties words.
        m_vocabulary.insert(words.begin(), words.end());
        m_sentences.push_back(std::move(words));
    }
}

// Uses absolute discounting: every seen bigram and trigram gives up half a count, and the backoff
// weights hand that share to the shorter sequences. Without sentences the result is still well
// formed, with <s> as its only entry.
std::string FormLanguageModel::arpa() const
{
    constexpr double discount = 0.5;
    const std::string bos = "<s>", eos = "</s>";
    using Bi = std::pair<std::string, std::string>;
    using Tri = std::tuple<std::string, std::string, std::string>;
    std::map<std::string, double> unigrams;
    std::map<Bi, double> bigrams;
    std::map<Tri, double> trigrams;
    std::map<std::string, std::pair<double, int>> histories1; // count, distinct followers
    std::map<Bi, std::pair<double, int>> histories2;
    double total = 0;
    for (const auto& sentence : m_sentences) {
        std::vector<std::string> t{bos};
        t.insert(t.end(), sentence.begin(), sentence.end());
        t.push_back(eos);
        // Starts at 1 because <s> is only ever a history, never a predicted word.
        for (size_t i = 1; i < t.size(); ++i) {
            unigrams[t[i]] += 1;
            total += 1;
            // The old count is 0 only the first time a pair is seen, so second counts distinct
            // followers while first counts all occurrences.
            if (bigrams[{t[i - 1], t[i]}]++ == 0) histories1[t[i - 1]].second++;
            histories1[t[i - 1]].first += 1;
            if (i >= 2) {
                if (trigrams[{t[i - 2], t[i - 1], t[i]}]++ == 0) histories2[{t[i - 2], t[i - 1]}].second++;
                histories2[{t[i - 2], t[i - 1]}].first += 1;
            }
        }
    }
    const double vocabularySize = double(unigrams.size());
    std::map<std::string, double> p1;
    // Adding one to each count and the vocabulary size to the total keeps the sum at 1. The single
    // sentence "stop" gives "stop" and </s> (1 + 1) / (2 + 2) = 0.5 each.
    for (const auto& [w, c] : unigrams)
        p1[w] = (c + 1) / (total + vocabularySize);
    std::map<Bi, double> p2;
    for (const auto& [ab, c] : bigrams)
        p2[ab] = (c - discount) / histories1[ab.first].first;

    std::map<std::string, double> backoff1;
    for (const auto& [a, h] : histories1) {
        double seen = 0;
        // The empty string sorts before every word, so lower_bound lands on the first bigram
        // starting with a, and the rest of them follow it directly.
        for (auto it = bigrams.lower_bound({a, std::string()}); it != bigrams.end() && it->first.first == a; ++it)
            seen += p1.count(it->first.second) ? p1[it->first.second] : 0;
        // The share set aside, divided by the unigram probability of the words not seen after a.
        // For the sentence "stop", <s> has 0.5 / (1 - 0.5) = 1. The floor avoids dividing by zero
        // when every word has followed a.
        backoff1[a] = (discount * h.second / h.first) / std::max(1e-9, 1 - seen);
    }
    std::map<Bi, double> backoff2;
    for (const auto& [ab, h] : histories2) {
        double seen = 0;
        for (auto it = trigrams.lower_bound({ab.first, ab.second, std::string()});
             it != trigrams.end() && std::get<0>(it->first) == ab.first && std::get<1>(it->first) == ab.second; ++it)
            seen += p2[{ab.second, std::get<2>(it->first)}];
        backoff2[ab] = (discount * h.second / h.first) / std::max(1e-9, 1 - seen);
    }

    std::string out;
    // Large enough for three words, since spokenWords lets none exceed 40 letters. snprintf would
    // cut off a longer line.
    char line[512];
    auto put = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        out += line;
    };
    // The extra unigram is <s>, which has no count of its own and joins the list below.
    put("\\data\\\nngram 1=%zu\nngram 2=%zu\nngram 3=%zu\n\n\\1-grams:\n", unigrams.size() + 1, bigrams.size(),
        trigrams.size());
    std::map<std::string, double> all = p1;
    all[bos] = 0;
    for (const auto& [w, p] : all) {
        // <s> is never predicted, and the log of its zero probability would be infinite, so it
        // gets -99, as is customary in ARPA files.
        const double prob = w == bos ? -99.0 : std::log10(p);
        if (backoff1.count(w))
            put("%.6f %s %.6f\n", prob, w.c_str(), std::log10(backoff1[w]));
        else
            put("%.6f %s\n", prob, w.c_str());
    }
    out += "\n\\2-grams:\n";
    for (const auto& [ab, p] : p2) {
        // Only pairs that something followed have a weight; one ending in </s> never does.
        if (backoff2.count(ab))
            put("%.6f %s %s %.6f\n", std::log10(p), ab.first.c_str(), ab.second.c_str(), std::log10(backoff2[ab]));
        else
            put("%.6f %s %s\n", std::log10(p), ab.first.c_str(), ab.second.c_str());
    }
    out += "\n\\3-grams:\n";
    for (const auto& [abc, c] : trigrams) {
        const auto& [a, b, w] = abc;
        // Trigrams are the longest sequences here, so they carry no backoff weight.
        put("%.6f %s %s %s\n", std::log10((c - discount) / histories2[{a, b}].first), a.c_str(), b.c_str(), w.c_str());
    }
    out += "\n\\end\\\n";
    return out;
}

} // namespace tarnwell::plugins
