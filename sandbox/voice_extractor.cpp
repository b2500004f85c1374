/*
 * Turns a chunk of spoken words into form actions by fixed rules. extract builds an Extraction and
 * runs it: findMentions locates the words that name fields, answer shares out the words around
 * them, and valueFor picks a reader by field type. Mentions without a value are dropped and the
 * chunk is read again; later steps handle answers that name no field. The readers share _reading,
 * where taken and numberUsed mark what has been used up. spend counts the work, and when the
 * allowance runs out the actions found so far are returned.
 */
#include "voice_extractor.h"

#include "catalog.h"

#include "voice_mentions.h"
#include "voice_vocabulary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace sandbox::voice {

namespace {

using Json = nlohmann::ordered_json;
using spoken::Words;
namespace vocab = vocabulary;

// numbers and numberUsed run in parallel, and both fit the taken marks as they were when
// findNumbers last ran. The text is held by reference, so it has to outlive the Reading.
struct Reading {
    const Text& text;
    const Reference& reference;
    std::vector<bool> taken; // words that a mention or a value used
    std::vector<spoken::Number> numbers;
    std::vector<bool> numberUsed;
    bool valueFirst = false; // "forty two employees" rather than "employees forty two"
};

// Splits [from, to) into its longest stretches of untaken words, as half-open pairs. With five
// words and word 2 taken, the result is {0, 2} and {3, 5}. A range that is empty or fully taken
// gives no runs.
std::vector<std::pair<std::size_t, std::size_t>> freeRuns(const Reading& r, std::size_t from, std::size_t to)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = from; i < to;) {
        while (i < to && r.taken[i])
            ++i;
        std::size_t j = i;
        while (j < to && !r.taken[j])
            ++j;
        if (j > i) runs.emplace_back(i, j);
        i = j;
    }
    return runs;
}

// Reads run by run, so that a number cannot reach across a mention; the mention words must
// therefore be marked as taken before the call. The list comes out in spoken order, which
// numberAfter and numberBefore rely on.
void findNumbers(Reading& r)
{
    r.numbers.clear();
    for (const auto& [from, to] : freeRuns(r, 0, r.text.words.size())) {
        for (std::size_t i = from; i < to;) {
            // A date is one value, not three numbers.
            if (const auto date = spoken::readDate(r.text.words, i, to, r.reference.today)) {
                i = date->end;
                continue;
            }
            if (const auto number = spoken::readNumber(r.text.words, i, to)) {
                r.numbers.push_back(*number);
                i = number->end;
            } else {
                ++i;
            }
        }
    }
    r.numberUsed.assign(r.numbers.size(), false);
}

// Shares out the words between neighbouring mentions, which have to be in spoken order. A boundary
// word splits them and belongs to neither side; without one they go as a block to the earlier
// mention, or to the later one when values come first. runEnd ignores boundaries and reaches to
// the next mention, for text that may contain such words.
void setRegions(std::vector<Mention>& mentions, const Reading& r)
{
    const std::size_t n = r.text.words.size();
    const auto insideNumber = [&](std::size_t i) {
        for (const auto& number : r.numbers)
            if (i >= number.begin && i < number.end) return true;
        return false;
    };
    for (std::size_t k = 0; k < mentions.size(); ++k) {
        auto& m = mentions[k];
        if (k == 0) m.beforeBegin = 0;
        if (k + 1 == mentions.size()) {
            m.afterEnd = n;
            m.runEnd = n;
            break;
        }
        auto& next = mentions[k + 1];
        m.runEnd = next.begin;
        std::size_t boundary = SIZE_MAX;
        // A boundary word inside a number is part of the value and does not split.
        for (std::size_t i = m.end; i < next.begin; ++i) {
            if (vocab::isBoundary(r.text.words[i]) && !insideNumber(i)) {
                boundary = i;
                break;
            }
        }
        if (boundary != SIZE_MAX) {
            m.afterEnd = boundary;
            next.beforeBegin = boundary + 1;
        } else if (r.valueFirst) {
            // In "forty two employees two million revenue" words 3 and 4 lie between the mentions,
            // so employees gets nothing after it and revenue gets beforeBegin 3.
            m.afterEnd = m.end;
            next.beforeBegin = m.end;
        } else {
            // In "employees forty two revenue two million" employees reads words 1 and 2, and
            // revenue gets beforeBegin 3, its own begin, so nothing in front of it.
            m.afterEnd = next.begin;
            next.beforeBegin = next.begin;
        }
    }
}

constexpr std::size_t kReach = 3; // words between a label and its number ("employees is about forty two")

// Returns the index of the first unused number that lies wholly in [from, to), if at most reach
// words stand before it. In "employees is about forty two" from is 1 and the number begins at 3, a
// gap of 2. If that number is too far away the search ends, since later ones are farther still.
std::optional<std::size_t> numberAfter(const Reading& r, std::size_t from, std::size_t to, std::size_t reach)
{
    for (std::size_t i = 0; i < r.numbers.size(); ++i) {
        const auto& number = r.numbers[i];
        if (r.numberUsed[i] || number.begin < from || number.end > to) continue;
        if (number.begin - from <= reach) return i;
        break;
    }
    return std::nullopt;
}

// The mirror of numberAfter: it goes from the back, so that the number nearest to the mention is
// tried first, and counts the gap from the number's end.
std::optional<std::size_t> numberBefore(const Reading& r, std::size_t from, std::size_t to, std::size_t reach)
{
    for (std::size_t i = r.numbers.size(); i-- > 0;) {
        const auto& number = r.numbers[i];
        if (r.numberUsed[i] || number.begin < from || number.end > to) continue;
        if (to - number.end <= reach) return i;
        break;
    }
    return std::nullopt;
}

std::string capitaliseFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Spoken words of a name with the usual legal forms written as they are on paper.
std::string nameCase(const Words& words, std::size_t from, std::size_t to)
{
    static const std::map<std::string, std::string> forms = {
        {"llc", "LLC"},    {"llp", "LLP"},   {"inc", "Inc."}, {"ltd", "Ltd"}, {"plc", "PLC"}, {"co", "Co."},
        {"corp", "Corp."}, {"gmbh", "GmbH"}, {"and", "and"},  {"of", "of"},   {"the", "the"}};
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        if (!text.empty()) text += ' ';
        const auto form = forms.find(words[i]);
        // A leading "the" goes to titleCase instead of the table, while "of" and "and" keep their
        // small letters even at the start.
        if (form != forms.end() && (i > from || form->second != "the"))
            text += form->second;
        else
            text += spoken::titleCase(words, i, i + 1);
    }
    return text;
}

// Strips from the front alone, because a sentence is kept as it was said, closing words included.
std::pair<std::size_t, std::size_t> trimSentence(const Words& words, std::size_t from, std::size_t to)
{
    while (from < to && (words[from] == "is" || words[from] == "are" || words[from] == "um" || words[from] == "uh"))
        ++from;
    return {from, to};
}

// Strips filler from the front and glue words from the back. A range that holds nothing else comes
// back empty, with both ends equal.
std::pair<std::size_t, std::size_t> trimGlue(const Words& words, std::size_t from, std::size_t to)
{
    static const std::set<std::string> leading = {"is", "are", "was", "its",  "it", "called", "named", "the", "a", "an",
                                                  "of", "to",  "be",  "that", "we", "our",    "as",    "in",  "at"};
    while (from < to && (leading.contains(words[from]) || words[from] == "um" || words[from] == "uh"))
        ++from;
    while (to > from && vocab::isGlue(words[to - 1]))
        --to;
    return {from, to};
}

} // namespace

namespace {

// action stays "set" unless a reader asks for something else; industry uses "search" when it has a
// phrase but neither a list entry nor a code.
struct Found {
    Json value;
    std::size_t begin = 0; // the words it came from, for the message
    std::size_t end = 0;
    std::string action = "set";
};

struct Range {
    std::size_t from;
    std::size_t to;
    bool after; // the words after the mention, read from their start
};

// A field's options as the extractor reads them, prepared once per request however often the
// field is tried.
struct Choices {
    std::vector<std::pair<std::string, std::string>> choices; // key → label, keys without one named by themselves
    NameList full;                                            // labels and keys
    std::map<std::string, std::size_t> ownWord;               // a label word only one option holds → that option
    NameList labels;                                          // the labels alone (a country list of its own)
    struct Label {
        std::string key;
        std::vector<std::string> stems;
        bool namesItself = false; // long or specific enough to name its question unasked
    };
    std::vector<Label> named; // option labels in the order sent
};

// Every request gets the same allowance of work, counted in words looked at, so that no body the
// limits let in can keep a worker for long. What was found before it ran out is answered.
struct OutOfBudget {};

class Extraction {
public:
    // Going over this makes spend throw OutOfBudget, which run catches. A new loop over words,
    // options or names needs its own call to spend to be covered by the limit.
    static constexpr std::size_t kWorkBudget = 20'000'000;

    // Keeps references to the request and the reference data, so both must outlive the object.
    Extraction(const Request& request, const Reference& reference)
        : _request(request)
        , _text(prepare(request.transcript))
        , _reading{_text, reference, std::vector<bool>(_text.words.size(), false), {}, {}, false}
    {
        for (std::size_t i = 0; i < request.fields.size(); ++i)
            _fields.push_back(describe(request.fields[i], i));
        _choices.resize(_fields.size());
        for (const auto& [code, name] : reference.countries)
            _countries.add(code, name);
        for (const auto& [code, name] : reference.currencies)
            _currencies.add(code, name);
        // Lets optionsWithoutMention go straight to the places where a label's first word was
        // said, instead of scanning the chunk for each label.
        for (std::size_t i = 0; i < _text.stems.size(); ++i)
            _stemPositions[_text.stems[i]].push_back(i);
    }

    std::vector<Action> run();

private:
    // The side where values are expected comes first, and the readers stop at the first side that
    // yields something, so this order decides between two candidates.
    std::vector<Range> sides(const Mention& m) const
    {
        const Range before{m.beforeBegin, m.begin, false};
        const Range after{m.end, m.afterEnd, true};
        return _reading.valueFirst ? std::vector<Range>{before, after} : std::vector<Range>{after, before};
    }

    std::optional<Found> valueFor(const Field& field, const Mention& m);
    std::optional<Found> number(const Field& field, const Mention& m, bool adjacentOnly);
    std::optional<Found> polar(const Field& field, const Mention& m);
    std::optional<Found> option(const Field& field, const Mention& m);
    std::optional<Found> country(const Field& field, const Mention& m);
    std::optional<Found> currency(const Field& field, const Mention& m);
    std::optional<Found> date(const Mention& m);
    std::optional<Found> address(std::size_t from, std::size_t to);
    std::optional<Found> freeText(const Field& field, const Mention& m);
    std::optional<Found> email(const Mention& m);
    std::optional<Found> industry(const Mention* m);
    std::optional<Found> countryIn(const Field& field, std::size_t from, std::size_t to, bool last);
    // The mentions that found no value.
    std::vector<std::size_t> answer(const std::vector<Mention>& mentions);
    void optionsWithoutMention();
    void readChunk();

    // Where the statement about a mention begins: its own words before it, and the subject,
    // verb or negation right in front of it even when the words before belong to the previous
    // field ("... revenue two million no claims in the past five years", "... staff we do work
    // for clients in the united states").
    std::size_t leadIn(const Mention& m) const
    {
        // In "revenue two million no claims" the claims mention begins at 4, and so does its
        // region. Word 3 is a negation and is added, word 2 ends the walk, and the result is 3. At
        // most four words are added this way.
        std::size_t from = m.begin;
        while (from > 0 && m.begin - from < 4 && !_reading.taken[from - 1]
               && (isNegation(_text.words[from - 1]) || vocab::isGlue(_text.words[from - 1])
                   || _text.words[from - 1] == "none"))
            --from;
        return std::min(from, m.beforeBegin);
    }

    void take(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to && i < _reading.taken.size(); ++i)
            _reading.taken[i] = true;
    }
    void add(const Field& field, Found found, const Mention* m);

    const Choices& choicesOf(const Field& field);
    const std::vector<std::set<std::string>>& industryStems();
    void spend(std::size_t units)
    {
        _spent += units;
        if (_spent > kWorkBudget) throw OutOfBudget{};
    }

    const Request& _request;
    // Must stay declared before _reading, which is sized by its word count and holds a reference
    // to it.
    Text _text;
    Reading _reading;
    std::vector<Field> _fields;
    NameList _countries;
    NameList _currencies;
    std::vector<Action> _actions;
    std::vector<std::size_t> _positions; // where each action's words begin
    // Where the company name stopped, so that readChunk can see whether a place follows. freeText
    // sets it and answer resets it.
    std::optional<std::size_t> _companyEnd;
    std::vector<Mention> _mentions;
    std::vector<std::unique_ptr<Choices>> _choices; // by field, made on first use
    std::optional<std::vector<std::set<std::string>>> _industryStems;
    std::map<std::string, std::vector<std::size_t>> _stemPositions; // where each stem of the chunk is
    std::size_t _spent = 0;
};

// Builds a field's lookup lists on first use and keeps them, since several rounds may try the same
// field. The slot is filled at the very end, so running out of budget halfway leaves no partial
// lists behind.
const Choices& Extraction::choicesOf(const Field& field)
{
    auto& slot = _choices[field.order];
    if (slot) return *slot;
    const auto& offered = *field.offered;
    auto made = std::make_unique<Choices>();
    auto& choices = made->choices;
    std::set<std::string> keys;
    for (const auto& choice : offered.optionLabels) {
        keys.insert(choice.first);
        choices.push_back(choice);
    }
    // Options without a label stand for themselves, and labels whose key is not among the options
    // are dropped. Options a and b with labels for a and c leave a under its label and b under its
    // own key.
    for (const auto& key : offered.options)
        if (keys.insert(key).second) choices.emplace_back(key, key);
    if (!offered.options.empty()) {
        const std::set<std::string> allowed(offered.options.begin(), offered.options.end());
        std::erase_if(choices, [&](const auto& c) { return !allowed.contains(c.first); });
    }
    std::map<std::string, int> wordUse; // how many options use a word
    std::vector<std::set<std::string>> choiceStems;
    for (const auto& [key, label] : choices) {
        spend(label.size() + key.size());
        made->full.add(key, label);
        std::string spacedKey = key;
        std::replace(spacedKey.begin(), spacedKey.end(), '_', ' ');
        made->full.add(key, spacedKey);
        std::set<std::string> stems;
        const Text t = prepare(label);
        // A word can identify an option by itself only if it has a concept, is not weak and has at
        // least four letters.
        for (std::size_t i = 0; i < t.words.size(); ++i)
            if (!t.concepts[i].empty() && !vocab::isWeak(t.stems[i]) && t.words[i].size() >= 4)
                stems.insert(t.stems[i]);
        // The stems of one label are in a set, so a label that repeats a word counts it once and
        // can still be its one owner.
        for (const auto& stem : stems)
            ++wordUse[stem];
        choiceStems.push_back(std::move(stems));
    }
    for (std::size_t c = 0; c < choices.size(); ++c)
        for (const auto& stem : choiceStems[c])
            if (wordUse[stem] == 1) made->ownWord.emplace(stem, c);
    for (const auto& [key, label] : offered.optionLabels) {
        spend(label.size());
        made->labels.add(key, label);
        const Text name = prepare(label);
        Choices::Label named{key, name.stems};
        std::size_t longest = 0;
        std::size_t content = 0;
        for (std::size_t i = 0; i < name.words.size(); ++i) {
            if (name.concepts[i].empty()) continue;
            longest = std::max(longest, name.words[i].size());
            ++content;
        }
        // Two words with content, or one of at least six letters, are enough: "healthcare" can
        // name its question unasked, "daily" with five letters cannot.
        named.namesItself = !named.stems.empty() && (content >= 2 || longest >= 6);
        made->named.push_back(std::move(named));
    }
    slot = std::move(made);
    return *slot;
}

// Entry k holds the stems of industryOptions[k]. industry relies on the two lists staying
// parallel, so a name without usable words still gets an entry, an empty set.
const std::vector<std::set<std::string>>& Extraction::industryStems()
{
    if (_industryStems) return *_industryStems;
    auto& all = _industryStems.emplace();
    for (const auto& industryName : _request.industryOptions) {
        spend(industryName.size());
        const Text name = prepare(industryName);
        std::set<std::string> stems;
        for (std::size_t i = 0; i < name.words.size(); ++i)
            if (!name.concepts[i].empty()) stems.insert(name.stems[i]);
        all.push_back(std::move(stems));
    }
    return all;
}

bool isNumeric(std::string_view type)
{
    return type == "number" || type == "money" || type == "slider";
}

bool isPolar(std::string_view type)
{
    return type == "yesno" || type == "yesnonotknown" || type == "yesnona" || type == "confirm";
}

bool hasOptions(const OfferedField& offered)
{
    return !offered.options.empty() || !offered.optionLabels.empty();
}

// A type that is missing from this list and has no options counts as free text, so a new type with
// a reader of its own in valueFor has to be added here as well.
bool takesAnyText(const OfferedField& offered)
{
    static const std::set<std::string> typed = {
        "yesno",   "yesnonotknown",          "yesnona",  "confirm", "number",  "money", "slider",
        "country", "countrywithoutcurrency", "currency", "date",    "address", "email", "industry",
        "options", "optionsfilter",          "risk"};
    return !typed.contains(offered.type) && !hasOptions(offered);
}

// Looks for a spoken number beside the mention, then for a word that sounds like a digit, then for
// a phrase that means none. With adjacentOnly it takes just an unused number at most one word away
// and pays no heed to regions, so answer does this after the mentions have had their normal turn.
std::optional<Found> Extraction::number(const Field& field, const Mention& m, bool adjacentOnly)
{
    std::optional<std::size_t> index;
    if (adjacentOnly) {
        // Across into the neighbour's words: "revenue two million forty two employees".
        index = numberBefore(_reading, 0, m.begin, 1);
        if (!index) index = numberAfter(_reading, m.end, _text.words.size(), 1);
    } else {
        for (const auto& side : sides(m)) {
            index = side.after ? numberAfter(_reading, side.from, side.to, kReach)
                               : numberBefore(_reading, side.from, side.to, kReach);
            if (index) break;
        }
    }
    const auto& offered = *field.offered;
    if (!index && !adjacentOnly && !_reading.valueFirst) {
        // "number of board members won": a digit's homophone alone after its field.
        std::size_t i = m.end;
        // Stops at the last word of the region, glue or not, so that a homophone which is also
        // glue is not skipped. The homophone has to be that last word; with more words after it,
        // it is taken in its plain meaning.
        while (i < m.afterEnd && vocab::isGlue(_text.words[i]) && i + 1 < m.afterEnd)
            ++i;
        static const std::map<std::string, int> homophones = {{"won", 1}, {"to", 2}, {"too", 2}, {"for", 4}};
        const auto it = i + 1 == m.afterEnd && !_reading.taken[i] ? homophones.find(_text.words[i]) : homophones.end();
        if (it != homophones.end()) {
            take(i, i + 1);
            // A slider gets a JSON integer, the other numeric types get a string, here and below.
            if (offered.type == "slider") return Found{static_cast<long long>(it->second), i, i + 1};
            return Found{std::to_string(it->second), i, i + 1};
        }
    }
    if (!index) {
        // "we have never had a claim", "no subsidiaries": a count of nothing.
        if (adjacentOnly || offered.type != "number") return std::nullopt;
        const std::size_t from = leadIn(m);
        const auto polarity = vocab::polarityOf(_text.words, from, m.afterEnd);
        bool said = false;
        // A negative polarity is not enough: one of these four words must have been said, so that
        // a general negation does not turn into a count of 0.
        for (std::size_t i = from; i < m.afterEnd; ++i)
            said = said || _text.words[i] == "no" || _text.words[i] == "never" || _text.words[i] == "none"
                   || _text.words[i] == "zero";
        if (polarity != vocab::Polarity::No || !said) return std::nullopt;
        return Found{"0", from, m.afterEnd};
    }
    // Both marks are needed: numberUsed keeps the number from the next numeric field, and taken
    // keeps its words from the readers that go by words.
    _reading.numberUsed[*index] = true;
    const auto& n = _reading.numbers[*index];
    take(n.begin, n.end);
    // Rounded to a whole step, halves away from zero, so 2.5 becomes 3.
    if (offered.type == "slider") return Found{static_cast<long long>(std::llround(n.value)), n.begin, n.end};
    // A count has to be whole: 2.5 gives no answer here, while a money field goes on with its
    // fraction.
    if (offered.type == "number" && !n.integral) return std::nullopt;
    return Found{spoken::plainNumber(n.value), n.begin, n.end};
}

// Judges the words from the lead-in to the end of the region as one statement, the mention's own
// words included. An answer that the field type does not offer, such as "not known" on a plain
// yes/no question, gives no value instead of the nearest one.
std::optional<Found> Extraction::polar(const Field& field, const Mention& m)
{
    std::size_t from = leadIn(m);
    // The lead-in can start with words that a mention or value has used; they are skipped so that
    // they do not sway the polarity.
    while (from < m.begin && _reading.taken[from])
        ++from;
    const auto polarity = vocab::polarityOf(_text.words, from, m.afterEnd);
    const auto& type = field.offered->type;
    const auto in = [&](const char* answer) { return Found{answer, from, m.afterEnd}; };
    switch (polarity) {
    case vocab::Polarity::None:
        return std::nullopt;
    case vocab::Polarity::NotKnown:
        if (type == "yesnonotknown") return in("notknown");
        return std::nullopt;
    case vocab::Polarity::NotApplicable:
        if (type == "yesnona") return in("na");
        return std::nullopt;
    case vocab::Polarity::No:
        return in(type == "confirm" ? "notconfirmed" : "no");
    case vocab::Polarity::Yes:
        return in(type == "confirm" ? "confirmed" : "yes");
    }
    return std::nullopt;
}

// Goes through the sides in order and stops at the first with a match. Whole labels are collected
// first, and single words are tried only if no label was found, so a word inside a spoken label
// does not compete with it.
std::optional<Found> Extraction::option(const Field& field, const Mention& m)
{
    const Choices& prepared = choicesOf(field);
    for (const auto& side : sides(m)) {
        // Whole labels first, several of them for a multiple choice; a word that only one
        // option's label holds ("daily", "siem") next.
        std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> hits;
        spend(side.to - side.from);
        for (std::size_t i = side.from; i < side.to;) {
            if (_reading.taken[i]) {
                ++i;
                continue;
            }
            if (const auto hit = prepared.full.at(_text, i, side.to)) {
                if (std::none_of(hits.begin(), hits.end(), [&](const auto& h) { return h.first == hit->first; }))
                    hits.push_back({hit->first, {i, hit->second}});
                i = hit->second;
            } else {
                ++i;
            }
        }
        if (hits.empty()) {
            // Ends with the first word that belongs to one option; unlike whole labels, single
            // words are not collected.
            for (std::size_t i = side.from; i < side.to && hits.empty(); ++i) {
                if (_reading.taken[i]) continue;
                if (const auto own = prepared.ownWord.find(_text.stems[i]); own != prepared.ownWord.end())
                    hits.push_back({prepared.choices[own->second].first, {i, i + 1}});
            }
        }
        if (hits.empty()) continue;
        if (!side.after && hits.size() == 1) {
            take(hits[0].second.first, hits[0].second.second);
            return Found{hits[0].first, hits[0].second.first, hits[0].second.second};
        }
        std::string keys;
        for (const auto& hit : hits) {
            // Keys are joined in the order they were said: hits on a and then b become a||b. The
            // message later quotes from the first hit to the last.
            keys += (keys.empty() ? "" : "||") + hit.first;
            take(hit.second.first, hit.second.second);
        }
        return Found{keys, hits.front().second.first, hits.back().second.second};
    }
    return std::nullopt;
}

// Tries the field's own labels, then the aliases, and the general country list only if the field
// sent no labels. A country outside the field's options is passed over and the search goes on. No
// words are taken here; that is left to country.
std::optional<Found> Extraction::countryIn(const Field& field, std::size_t from, std::size_t to, bool last)
{
    const auto& offered = *field.offered;
    const NameList& own = choicesOf(field).labels;
    spend(to - from);
    const auto allowed = [&](const std::string& code) {
        return offered.options.empty()
               || std::find(offered.options.begin(), offered.options.end(), code) != offered.options.end();
    };
    std::optional<Found> found;
    for (std::size_t i = from; i < to; ++i) {
        if (_reading.taken[i]) continue;
        std::optional<std::pair<std::string, std::size_t>> hit = own.at(_text, i, to);
        if (!hit) hit = vocab::countryAlias(_text.words, i, to);
        if (!hit && offered.optionLabels.empty()) hit = _countries.at(_text, i, to);
        if (!hit || !allowed(hit->first)) continue;
        found = Found{hit->first, i, hit->second};
        if (!last) break;
        i = hit->second - 1;
    }
    return found;
}

std::optional<Found> Extraction::country(const Field& field, const Mention& m)
{
    for (const auto& side : sides(m)) {
        // In front of the mention the nearest country is the last one said, behind it the first,
        // hence the flag for the front side.
        if (auto found = countryIn(field, side.from, side.to, !side.after)) {
            take(found->begin, found->end);
            return found;
        }
    }
    return std::nullopt;
}

std::optional<Found> Extraction::currency(const Field& field, const Mention& m)
{
    const auto& offered = *field.offered;
    if (hasOptions(offered)) return option(field, m);
    for (const auto& side : sides(m)) {
        for (std::size_t i = side.from; i < side.to; ++i) {
            if (_reading.taken[i]) continue;
            auto hit = _currencies.at(_text, i, side.to);
            // The longer reading wins and a tie goes to the catalogue's name: an alias of two
            // words replaces a one-word name that starts at the same place.
            if (const auto alias = vocab::currencyAlias(_text.words, i, side.to);
                alias && (!hit || alias->second > hit->second))
                hit = alias;
            // A spoken code such as "eur" is compared in capitals with the known codes; a
            // three-letter word that matches none is passed over.
            if (!hit && _text.words[i].size() == 3) {
                std::string code = _text.words[i];
                for (char& c : code)
                    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                for (const auto& [known, name] : _reading.reference.currencies)
                    if (known == code) hit = std::pair{code, i + 1};
            }
            if (hit) {
                take(i, hit->second);
                return Found{hit->first, i, hit->second};
            }
        }
    }
    return std::nullopt;
}

std::optional<Found> Extraction::date(const Mention& m)
{
    for (const auto& side : sides(m)) {
        for (std::size_t i = side.from; i < side.to; ++i) {
            if (_reading.taken[i]) continue;
            if (const auto d = spoken::readDate(_text.words, i, side.to, _reading.reference.today)) {
                take(d->begin, d->end);
                return Found{spoken::isoDate(d->day), d->begin, d->end};
            }
        }
    }
    return std::nullopt;
}

// "one twenty three main street springfield illinois six two seven oh one"
std::optional<Found> Extraction::address(std::size_t from, std::size_t to)
{
    // In the example above words 0 to 2 are the house number, word 4 the street word, word 5 the
    // city, word 6 the state and words 7 to 11 the five digits of the zip. No country was said, so
    // it becomes US because of the state.
    const Words& w = _text.words;
    std::tie(from, to) = trimGlue(w, from, to);
    Json result = Json::object();
    std::size_t i = from;
    std::size_t numberEnd = i;
    const std::string house = spoken::readDigits(w, i, to, numberEnd);
    std::size_t suffix = SIZE_MAX;
    // The street word must come within six words after the house number and have at least one word
    // in front of it, the street's name. Without it there is no street, and i stays at the first
    // word.
    for (std::size_t k = numberEnd; k < to && k < numberEnd + 6; ++k) {
        if (vocab::isStreetWord(w[k]) && k > numberEnd) {
            suffix = k;
            break;
        }
    }
    if (suffix != SIZE_MAX) {
        std::string street = spoken::titleCase(w, numberEnd, suffix + 1);
        if (!house.empty()) street = house + " " + street;
        i = suffix + 1;
        // A unit counts only with a number after it; otherwise i stays where it is and the word is
        // left to the steps below.
        if (i + 1 < to && (w[i] == "suite" || w[i] == "unit" || w[i] == "floor" || w[i] == "apartment")) {
            std::size_t end = i + 1;
            const std::string number = spoken::readDigits(w, i + 1, to, end);
            if (!number.empty()) {
                street += ", " + spoken::titleCase(w, i, i + 1) + " " + number;
                i = end;
            }
        }
        result["street"] = street;
    }
    while (i < to && (vocab::isGlue(w[i]) || w[i] == "city"))
        ++i;
    // The city runs up to a state, a country, a zip code or the end.
    const std::size_t cityBegin = i;
    std::string state;
    std::optional<std::pair<std::string, std::size_t>> country;
    std::size_t k = i;
    // Looks at four words although a city may have three: a run of four then fails the length test
    // below and gives no city, instead of being cut to a wrong one.
    for (; k < to && k < cityBegin + 4; ++k) {
        if (vocab::usState(w, k, to) || vocab::countryAlias(w, k, to) || _countries.at(_text, k, to)) break;
        std::size_t end = k;
        if (!spoken::readDigits(w, k, to, end).empty()) break;
    }
    std::size_t cityEnd = k;
    while (cityEnd > cityBegin && vocab::isGlue(w[cityEnd - 1]))
        --cityEnd;
    if (cityEnd > cityBegin && cityEnd - cityBegin <= 3) result["city"] = spoken::titleCase(w, cityBegin, cityEnd);
    i = k;
    // "new york new york": a city named like its state.
    if (cityEnd == cityBegin) {
        // The scan found no city, as happens when a state comes at once. If a second state follows
        // directly, the first is the city: in "new york new york" i moves on by two words and the
        // state is read there. One state alone stays a state.
        if (const auto first = vocab::usState(w, i, to); first && vocab::usState(w, first->second, to)) {
            result["city"] = spoken::titleCase(w, i, first->second);
            i = first->second;
        }
    }
    if (const auto s = vocab::usState(w, i, to)) {
        state = s->first;
        i = s->second;
        result["state"] = state;
    }
    std::size_t zipEnd = i;
    const std::string zip = spoken::readDigits(w, i, to, zipEnd);
    // Digits of another length are no zip, and i stays in front of them. Nine digits are split
    // into five and four by a hyphen.
    if (zip.size() == 5 || zip.size() == 9) {
        result["zip"] = zip.size() == 9 ? zip.substr(0, 5) + "-" + zip.substr(5) : zip;
        i = zipEnd;
    }
    while (i < to && vocab::isGlue(w[i]))
        ++i;
    country = vocab::countryAlias(w, i, to);
    if (!country) country = _countries.at(_text, i, to);
    if (country) {
        result["country"] = country->first;
        i = country->second;
    } else if (!state.empty()) {
        result["country"] = "US";
    }
    // The least that counts is a street, or a city with a state or a spoken country. With less, no
    // words are taken and other readers may still use them.
    if (!result.contains("street") && !(result.contains("city") && (result.contains("state") || country)))
        return std::nullopt;
    take(from, i);
    return Found{result, from, i};
}

std::optional<Found> Extraction::freeText(const Field& field, const Mention& m)
{
    const Words& w = _text.words;
    const auto& type = field.offered->type;
    const bool sentence = type == "textarea" || type == "claim";
    // Text runs to runEnd, past boundary words, because these may belong to a name or a sentence.
    // Sentences lose just their opening filler; names and other short texts lose glue at both
    // ends.
    auto [from, to] = sentence ? trimSentence(w, m.end, m.runEnd) : trimGlue(w, m.end, m.runEnd);
    if (from >= to) return std::nullopt;
    if (type == "company") {
        // The name ends where the sentence moves on: "... bakery in portland oregon".
        static const std::set<std::string> stops = {"in",   "based", "basedin", "located", "with", "which",  "who",
                                                    "that", "we",    "they",    "its",     "it",   "has",    "have",
                                                    "had",  "is",    "are",     "was",     "from", "address"};
        std::size_t end = from;
        // An "and" ends the name only if a stop word or a number follows: "harbour and lane with
        // ten staff" runs through "and" and ends at "with", while "harbour lane and we have ten
        // staff" ends at "and".
        while (
            end < to && !stops.contains(w[end]) && !spoken::readNumber(w, end, to)
            && !(w[end] == "and" && end + 1 < to && (stops.contains(w[end + 1]) || spoken::readNumber(w, end + 1, to))))
            ++end;
        // A name of no words, or of more than eight, is refused and its words stay free.
        if (end == from || end - from > 8) return std::nullopt;
        take(from, end);
        Found found{nameCase(w, from, end), from, end};
        _companyEnd = end;
        return found;
    }
    take(from, to);
    if (type == "textarea" || type == "claim") return Found{capitaliseFirst(spoken::joined(w, from, to)), from, to};
    return Found{spoken::titleCase(w, from, to), from, to};
}

std::optional<Found> Extraction::email(const Mention& m)
{
    const Words& w = _text.words;
    auto [from, to] = trimGlue(w, m.end, m.runEnd);
    std::string address;
    std::size_t i = from;
    // Symbols are said as words, and the parts are joined without spaces. Once a part follows a
    // dot behind the @ sign, the next plain word is the end: in "info at example dot com thanks"
    // the loop stops at "thanks". Another "dot" is tested earlier in the chain, so "dot co dot uk"
    // is read to its end.
    for (; i < to; ++i) {
        const auto& t = w[i];
        if (t == "at")
            address += '@';
        else if (t == "dot" || t == "period")
            address += '.';
        else if (t == "underscore")
            address += '_';
        else if (t == "dash" || t == "hyphen")
            address += '-';
        else if (address.find('@') != std::string::npos && !address.empty() && address.back() != '.'
                 && address.back() != '@' && address.back() != '-' && address.rfind('.') > address.find('@'))
            break;
        else
            address += t;
    }
    static const std::regex shape(R"(^[a-z0-9][a-z0-9._+-]*@[a-z0-9-]+(\.[a-z0-9-]+)*\.[a-z]{2,}$)");
    // Words that do not spell an address end here: nothing is taken and the mention counts as
    // unanswered.
    if (!std::regex_match(address, shape)) return std::nullopt;
    take(from, i);
    return Found{address, from, i};
}

// Tries four readings in turn: a position in the offered list, the best match by words, a
// six-digit code, and last a search phrase. Without a mention the whole chunk is read.
std::optional<Found> Extraction::industry(const Mention* m)
{
    const Words& w = _text.words;
    auto [from, to] = m ? trimGlue(w, m->end, m->runEnd) : trimGlue(w, 0, w.size());
    if (from >= to) return std::nullopt;
    const auto& names = _request.industryOptions;
    if (!names.empty()) {
        // "the second one", "number three", "option two", "the last one"
        static const std::map<std::string, int> ordinals = {{"first", 1}, {"second", 2}, {"third", 3},   {"fourth", 4},
                                                            {"fifth", 5}, {"sixth", 6},  {"seventh", 7}, {"eighth", 8},
                                                            {"ninth", 9}, {"tenth", 10}, {"top", 1},     {"last", -1}};
        for (std::size_t i = from; i < to; ++i) {
            int pick = 0;
            if (const auto it = ordinals.find(w[i]); it != ordinals.end()) {
                pick = it->second;
            } else if ((w[i] == "number" || w[i] == "option" || w[i] == "item") && i + 1 < to) {
                if (const auto n = spoken::readNumber(w, i + 1, to); n && n->integral)
                    pick = static_cast<int>(n->value);
            }
            // With five names "last" becomes 5 and gives names[4]. A position outside the list is
            // ignored, and the search goes on with the next word.
            if (pick == -1) pick = static_cast<int>(names.size());
            if (pick >= 1 && static_cast<std::size_t>(pick) <= names.size())
                return Found{names[static_cast<std::size_t>(pick) - 1], from, to};
        }
        std::vector<std::string> said;
        // Words that point at the list instead of describing the trade are left out, as are spoken
        // numbers, because they would count against the match below.
        for (std::size_t i = from; i < to; ++i)
            if (!_text.concepts[i].empty() && w[i] != "industry" && w[i] != "one" && !isNumberToken(w, i))
                said.push_back(_text.stems[i]);
        std::size_t best = SIZE_MAX;
        std::size_t bestMatched = 0;
        std::size_t bestWords = 0;
        const std::set<std::string> saidOnce(said.begin(), said.end());
        const auto& allStems = industryStems();
        spend(names.size() * (saidOnce.size() + 1));
        for (std::size_t k = 0; k < names.size(); ++k) {
            const auto& stems = allStems[k];
            std::size_t matched = 0;
            for (const auto& s : saidOnce)
                matched += stems.contains(s) ? 1 : 0;
            // More matched words win; on a tie the name with fewer stems does, as less of it went
            // unsaid, and after that the earlier one.
            if (matched > bestMatched || (matched == bestMatched && matched > 0 && stems.size() < bestWords)) {
                best = k;
                bestMatched = matched;
                bestWords = stems.size();
            }
        }
        // At least half of what was said must match. Of three words two are enough, since 4 is not
        // less than 3, but one is not.
        if (best != SIZE_MAX && bestMatched * 2 >= said.size()) return Found{names[best], from, to};
    }
    // A classification code read out digit by digit: "code five four one three three zero".
    std::size_t digitsFrom = from;
    while (digitsFrom < to && (w[digitsFrom] == "code" || w[digitsFrom] == "number" || vocab::isGlue(w[digitsFrom])))
        ++digitsFrom;
    std::size_t digitsEnd = digitsFrom;
    const std::string digits = spoken::readDigits(w, digitsFrom, to, digitsEnd);
    // The digits must fill the range to its end, so six digits with more words behind them are not
    // taken for a code.
    if (digits.size() == 6 && digitsEnd == to) {
        take(from, to);
        return Found{digits, from, to};
    }
    // What is left becomes a search phrase of up to six words that ends before the first number.
    // It is trimmed again because the cut may leave glue at its end.
    std::size_t end = from;
    while (end < to && end < from + 6 && !spoken::readNumber(w, end, to))
        ++end;
    std::tie(from, end) = trimGlue(w, from, end);
    if (from >= end) return std::nullopt;
    Found found{spoken::joined(w, from, end), from, end, "search"};
    take(from, end);
    return found;
}

// The type decides before the options do: a numeric or yes/no field that also sends options is
// still read by its own reader. freeText is the fallback and accepts nearly anything, so whatever
// must not be read as text has to return before it.
std::optional<Found> Extraction::valueFor(const Field& field, const Mention& m)
{
    const auto& offered = *field.offered;
    const auto& type = offered.type;
    spend(1 + (m.begin - m.beforeBegin) + (std::max(m.afterEnd, m.runEnd) - m.end));
    if (type == "industry") return industry(&m);
    if (isNumeric(type)) return number(field, m, false);
    if (isPolar(type)) return polar(field, m);
    if (type == "country" || type == "countrywithoutcurrency") return country(field, m);
    if (type == "currency") return currency(field, m);
    if (type == "date") return date(m);
    if (type == "address") return address(m.end, m.runEnd);
    if (type == "email") return email(m);
    if (hasOptions(offered)) return option(field, m);
    // A choice whose options the client did not send cannot be answered.
    if (type == "options" || type == "optionsfilter" || type == "risk") return std::nullopt;
    return freeText(field, m);
}

// The message quotes the stretch that covers both the mention and the value, with whatever stands
// between them. _actions and _positions grow together here, and run relies on their indexes
// matching.
void Extraction::add(const Field& field, Found found, const Mention* m)
{
    const std::size_t from = m ? std::min(m->begin, found.begin) : found.begin;
    const std::size_t to = m ? std::max(m->end, found.end) : found.end;
    Action action{found.action, field.offered->id,
                  field.offered->label + ": \"" + spoken::joined(_text.words, from, to) + "\"", std::move(found.value)};
    _actions.push_back(std::move(action));
    _positions.push_back(from);
}

// Reads the chunk from scratch for one set of mentions: marks and results of the previous round
// are thrown away, so the words of a dropped mention are free again. Returns the indexes of the
// mentions without a value, in rising order.
std::vector<std::size_t> Extraction::answer(const std::vector<Mention>& given)
{
    // Charged before anything is cleared: if the allowance ends here, the actions of the previous
    // round are still there for run to return.
    spend(_text.words.size() + given.size());
    _reading.taken.assign(_text.words.size(), false);
    _actions.clear();
    _positions.clear();
    _companyEnd.reset();
    _mentions = given;
    auto& mentions = _mentions;
    // Marked before the numbers are read, so that a number word in a field's name is not taken for
    // a value.
    for (const auto& m : mentions)
        take(m.begin, m.end);
    findNumbers(_reading);
    _reading.valueFirst = false;
    // A number, a "yes" or a negation ahead of the first mention is read as a sign that values
    // come first, and this then holds for the whole chunk. In "forty two employees" the number
    // ends at 2, where the mention begins, so valueFirst is set.
    if (!mentions.empty()) {
        const std::size_t first = mentions.front().begin;
        bool before = std::any_of(_reading.numbers.begin(), _reading.numbers.end(),
                                  [&](const auto& number) { return number.end <= first; });
        for (std::size_t i = 0; i < first && !before; ++i)
            before = _text.words[i] == "yes" || isNegation(_text.words[i]);
        _reading.valueFirst = before;
    }
    setRegions(mentions, _reading);

    std::vector<bool> answered(mentions.size(), false);
    for (std::size_t k = 0; k < mentions.size(); ++k) {
        const auto& m = mentions[k];
        // A mention may fit several fields; the first of them that finds a value gets it.
        for (const auto f : m.fields) {
            // Any words at all make a text, so a text question takes only a mention of its own.
            if (f != m.fields.front() && takesAnyText(*_fields[f].offered)) continue;
            if (auto found = valueFor(_fields[f], m)) {
                add(_fields[f], std::move(*found), &m);
                answered[k] = true;
                break;
            }
        }
    }
    // A second try for numeric fields, held back until the mentions have read their own regions.
    // In "revenue two million forty two employees" revenue has used the number at words 1 and 2,
    // so employees, at word 5, finds the one at words 3 and 4 right in front of it.
    for (std::size_t k = 0; k < mentions.size(); ++k) {
        const Field& field = _fields[mentions[k].fields.front()];
        if (answered[k] || !isNumeric(field.offered->type)) continue;
        if (auto found = number(field, mentions[k], true)) {
            add(field, std::move(*found), &mentions[k]);
            answered[k] = true;
        }
    }
    std::vector<std::size_t> silent;
    for (std::size_t k = 0; k < mentions.size(); ++k)
        if (!answered[k]) silent.push_back(k);
    return silent;
}

void Extraction::optionsWithoutMention()
{
    // "the company is publicly listed", "we are in healthcare": an option's whole label names
    // its question when no other offered question has an option of that name.
    struct Hit {
        const Field* field;
        std::string key;
        std::size_t begin;
        std::size_t end;
    };
    // Grouped by the exact words covered, so that a stretch with one possible meaning can be told
    // from one that several options claim.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<Hit>> byWords;
    for (const auto& field : _fields) {
        const auto& offered = *field.offered;
        if (offered.type == "country" || offered.type == "countrywithoutcurrency" || !hasOptions(offered)) continue;
        if (std::any_of(_actions.begin(), _actions.end(), [&](const Action& a) { return a.field == offered.id; }))
            continue;
        for (const auto& [key, stems, namesItself] : choicesOf(field).named) {
            if (!namesItself) continue;
            const auto starts = _stemPositions.find(stems.front());
            if (starts == _stemPositions.end()) continue;
            spend(starts->second.size());
            for (const std::size_t i : starts->second) {
                if (i + stems.size() > _text.words.size()) continue;
                bool same = true;
                // Words that a mention or a value has used do not count towards a label, so an
                // answer already given is not read a second time as an option.
                for (std::size_t k = 0; k < stems.size() && same; ++k)
                    same = !_reading.taken[i + k] && _text.stems[i + k] == stems[k];
                if (same) byWords[{i, i + stems.size()}].push_back({&field, key, i, i + stems.size()});
            }
        }
    }
    for (const auto& [words, hits] : byWords) {
        if (hits.size() != 1) continue;
        // Asked again because an earlier stretch in this loop may have answered the same field.
        if (std::any_of(_actions.begin(), _actions.end(),
                        [&](const Action& a) { return a.field == hits[0].field->offered->id; }))
            continue;
        take(words.first, words.second);
        add(*hits[0].field, Found{hits[0].key, words.first, words.second}, nullptr);
    }
}

void Extraction::readChunk()
{
    const std::size_t n = _text.words.size();
    if (n == 0) return;
    spend(_fields.size() * n);
    // A word that names a field may also be part of another field's value ("employee
    // handbook", "partner review"): a mention that finds no value of its own gives its words
    // back, and the chunk is read again without it.
    auto mentions = findMentions(_text, _fields);
    for (int round = 0; round < 8; ++round) {
        const auto silent = answer(mentions);
        if (silent.empty()) break;
        // The last one first: its words most likely finish the value of the mention before it.
        mentions.erase(mentions.begin() + static_cast<std::ptrdiff_t>(silent.back()));
        // Round 7 has just dropped an eighth mention, and the results still come from the reading
        // that included it, so one more reading is needed. At most eight mentions are given back.
        if (round == 7) answer(mentions);
    }
    optionsWithoutMention();

    // The industry list is open and the broker answers it without naming the field again.
    if (_mentions.empty() && !_request.industryOptions.empty() && _fields.size() == 1
        && _fields.front().offered->type == "industry") {
        if (auto found = industry(nullptr)) add(_fields.front(), std::move(*found), nullptr);
    }

    // "the insured is harbour lane bakery in portland oregon": where the insured is.
    if (_companyEnd && *_companyEnd < n
        && (_text.words[*_companyEnd] == "in" || _text.words[*_companyEnd] == "basedin")) {
        const Field* addressField = nullptr;
        for (const auto& field : _fields)
            if (field.offered->type == "address") addressField = addressField ? nullptr : &field;
        const bool said = std::any_of(_actions.begin(), _actions.end(), [&](const Action& a) {
            return addressField && a.field == addressField->offered->id;
        });
        if (addressField && !said) {
            // In the example above the name ends at word 6, "in", so the address is read from word
            // 7 up to the next used word or the end, which gives the city and the state.
            std::size_t to = *_companyEnd + 1;
            while (to < n && !_reading.taken[to])
                ++to;
            // A street without a state or country is not enough here, because the speaker did not
            // name the address field.
            if (auto found = address(*_companyEnd + 1, to);
                found && (found->value.contains("state") || found->value.contains("country")))
                add(*addressField, std::move(*found), nullptr);
        }
    }

    // A bare "yes" or "no" answers the one yes/no question on screen, and only then.
    if (_mentions.empty()) {
        const Field* only = nullptr;
        std::size_t polarFields = 0;
        for (const auto& field : _fields) {
            if (field.offered->type == "yesno" || field.offered->type == "yesnonotknown"
                || field.offered->type == "yesnona") {
                only = &field;
                ++polarFields;
            }
        }
        static const std::set<std::string> bare = {"yes", "no",   "yeah", "yep",    "nope", "correct", "not",  "we",
                                                   "do",  "dont", "does", "doesnt", "it",   "is",      "isnt", "sure"};
        // One word outside the list leaves the chunk unanswered, and so does a second yes/no
        // question on screen. Confirm fields are not counted, so a bare "yes" does not confirm
        // anything.
        const bool onlyAnswer =
            std::all_of(_text.words.begin(), _text.words.end(), [&](const std::string& w) { return bare.contains(w); });
        if (polarFields == 1 && onlyAnswer) {
            const auto polarity = vocab::polarityOf(_text.words, 0, n);
            if (polarity == vocab::Polarity::Yes || polarity == vocab::Polarity::No)
                add(*only, Found{polarity == vocab::Polarity::Yes ? "yes" : "no", 0, n}, nullptr);
        }
    }
}

// The sort works on indexes because the positions are kept in a list of their own; actions that
// begin at the same word keep the order in which they were found. The actions are moved out at the
// end, so an object is good for one run.
std::vector<Action> Extraction::run()
{
    try {
        readChunk();
    } catch (const OutOfBudget&) {
        // What was found so far stands; the rest of the chunk goes unread.
    }
    // In the order they were said.
    std::vector<std::size_t> order(_actions.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return _positions[a] < _positions[b]; });
    std::vector<Action> sorted;
    for (const auto i : order)
        sorted.push_back(std::move(_actions[i]));
    return sorted;
}

} // namespace

std::vector<Action> extract(const Request& request, const Reference& reference)
{
    return Extraction(request, reference).run();
}

// Leaves today for the caller to fill in. A currency entry may use either of two keys for its code
// and for its name, and the name may be an object by language, of which the English text is used;
// an entry without text for both is skipped.
Reference referenceOf(const Catalog& catalog)
{
    voice::Reference reference;
    for (const auto& country : catalog.countries())
        reference.countries.emplace_back(country.code, country.name);
    for (const auto& currency : catalog.currencies()) {
        const Json code = currency.contains("currency") ? currency["currency"] : currency.value("code", Json());
        Json name = currency.contains("longname") ? currency["longname"] : currency.value("name", Json());
        if (name.is_object()) name = name.value("en", Json());
        if (code.is_string() && name.is_string()) reference.currencies.emplace_back(code, name);
    }
    return reference;
}

} // namespace sandbox::voice
