/*
 * Turns stored answers into what the form's controls show, and what a user types or picks back
 * into answer values. QML calls the FieldLogic methods at the end, which reduce each QVariant to
 * text, options or integers, hand the work to the free functions above them and pack the result as
 * a map, a list, a text or null. The shown code keeps no state between calls; apart from the
 * arguments, results depend only on the default locale and today's date. A control that regroups
 * an amount needs both groupedEdit and groupedCursor, called with the same unedited text, because
 * each computes the grouping anew.
 */
#include "features/forms/presentation/field_widgets.h"

#include "core/json/json_text.h"
#include "core/log/log.h"
#include "features/forms/presentation/dynamic_form_widget.h"

#include <QDateTime>
#include <QJSValue>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tarnwell::forms {

namespace {

// A value from QML can arrive wrapped in a QJSValue, which would match none of the type switches
// below. Code that inspects a type, or reads an entry as a map, unwraps it here first.
QVariant plain(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>().toVariant();
    return value;
}

// Holds a real null, which QML sees as null; a default-constructed QVariant would reach it as
// undefined.
QVariant nullValue()
{
    return QVariant::fromValue(nullptr);
}

// Keeps "no answer" distinct from an empty text on the way to QML: nullopt becomes null, while an
// engaged but empty string stays a string.
QVariant reported(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : nullValue();
}

QString textOrEmpty(const QVariant& value)
{
    return scalarText(value).value_or(QString());
}

// Half-up rounding of amount / unit for non-negative amounts, without overflow near the top.
qint64 roundedQuotient(qint64 amount, qint64 unit)
{
    const qint64 q = amount / unit;
    // The threshold is written as unit - unit / 2 so that odd units round correctly: for unit 3 it
    // is 2, so a remainder of 1 rounds down and 2 rounds up. For unit 1000 it is 500, so 1500
    // gives 2.
    return amount % unit >= unit - unit / 2 ? q + 1 : q;
}

// NaN and the infinities become 0. Others are clamped to 9.0e18 either side, inside the range of
// qint64, because llround has no defined result for a value that does not fit.
qint64 toInteger(double value)
{
    if (!std::isfinite(value)) return 0;
    const double limit = 9.0e18;
    return static_cast<qint64>(std::llround(std::clamp(value, -limit, limit)));
}

// Months count from 1, as in QDate, whereas a JavaScript Date counts them from 0; isoDay and
// isPickable expect the same numbering back.
QVariantMap dayMap(QDate day)
{
    return {{QStringLiteral("year"), day.year()},
            {QStringLiteral("month"), day.month()},
            {QStringLiteral("day"), day.day()}};
}

// A stored slider value read as an integer: an integer value, or a text of a decimal integer.
std::optional<qint64> sliderInteger(const QVariant& stored)
{
    const QVariant value = plain(stored);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        bool ok = false;
        // Goes through text because toLongLong on the text reports failure for a number above the
        // qint64 maximum, where a direct conversion could wrap to a negative position.
        const qint64 v = value.toString().toLongLong(&ok);
        if (ok) return v;
        return std::nullopt;
    }
    case QMetaType::QString: {
        QString text = value.toString().trimmed();
        if (text.startsWith(QLatin1Char('+'))) text.remove(0, 1);
        // Accepts only ASCII digits after an optional minus, so "1e5" and "12.0" are refused. A
        // lone "-" passes this test, since all_of holds for an empty range, but then fails in
        // toLongLong, as does a number too large for qint64.
        const bool digits = !text.isEmpty()
                            && std::all_of(text.begin() + (text.startsWith(QLatin1Char('-')) ? 1 : 0), text.end(),
                                           [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
        bool ok = false;
        const qint64 v = digits ? text.toLongLong(&ok) : 0;
        if (ok) return v;
        return std::nullopt;
    }
    default:
        // Floating-point numbers (250000.0 included), booleans and the rest are no position.
        return std::nullopt;
    }
}

} // namespace

// The common reading of an answer as text. Nulls, maps and lists have no scalar text and give
// nullopt, which textOrEmpty flattens to "". Booleans become "true" and "false", the spellings
// yesNoSelection and confirmSelection look for.
std::optional<QString> scalarText(const QVariant& raw)
{
    const QVariant value = plain(raw);
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QVariantHash:
    case QMetaType::QStringList:
        return std::nullopt;
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // Floating-point numbers use the JSON text form rather than QVariant's own conversion, so
        // the controls see a number written as the JSON code writes it.
        return json::textForm(json::Json(value.toDouble()));
    default:
        if (!value.canConvert<QString>()) return std::nullopt;
        return value.toString();
    }
}

// The trailing space is part of the prefix. A code without a symbol here stands for itself, so
// "CHF" gives "CHF ".
QString _getCurrencySymbol(const QString& currencyCode)
{
    if (currencyCode == QLatin1String("USD")) return QStringLiteral("$ ");
    if (currencyCode == QLatin1String("EUR")) return QStringLiteral("€ ");
    if (currencyCode == QLatin1String("GBP")) return QStringLiteral("£ ");
    return currencyCode + QLatin1Char(' ');
}

// Compares against '0' to '9' instead of asking QChar::isDigit, which would also let through the
// digits of other scripts.
QString digitsOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    return out;
}

// Filters characters only and does not check their order: "1.2.3" passes through whole, and it is
// groupAmount that refuses it.
QString moneyCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char(','))
            out.append(c);
    return out;
}

// Regroups an amount in thousands and moves the cursor with it. Existing commas are dropped and
// placed again, so "12,34" becomes "1,234". The result is nullopt, leaving the caller to keep its
// text, when there is a second point, a comma after the point, or two commas in a row.
std::optional<GroupedAmount> groupAmount(const QString& text, int cursor)
{
    const QString kept = moneyCharacters(text);
    const int point = static_cast<int>(kept.indexOf(QLatin1Char('.')));
    if (point >= 0 && (kept.indexOf(QLatin1Char('.'), point + 1) >= 0 || kept.indexOf(QLatin1Char(','), point) >= 0))
        return std::nullopt;
    if (kept.contains(QStringLiteral(",,"))) return std::nullopt;

    // What the cursor stands after: digits and the point, the commas being ours to place.
    int significant = 0;
    // The cursor counts positions in the unfiltered text, so the part before it is cut first and
    // filtered afterwards. Clamping accepts a cursor outside the text.
    const QString before = text.left(std::clamp(cursor, 0, static_cast<int>(text.size())));
    for (QChar c : moneyCharacters(before))
        if (c != QLatin1Char(',')) ++significant;

    QString whole = point >= 0 ? kept.left(point) : kept;
    whole.remove(QLatin1Char(','));
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3 + kept.size() - whole.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever the number of digits still to come is a multiple of three: in
        // "1234567" before index 1 (six left) and index 4 (three left), giving "1,234,567". The i
        // > 0 test prevents a leading comma in "123".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped.append(QLatin1Char(','));
        grouped.append(whole[i]);
    }
    // The point and the decimals are copied as typed, so an unfinished "12." or "12.50" survives
    // regrouping.
    if (point >= 0) grouped.append(kept.mid(point));

    GroupedAmount out{grouped, 0};
    // Walks the grouped text until as many digits and points have passed as stood before the old
    // cursor. For "1234" with the cursor at 2, the walk passes "1", the comma and "2" and stops at
    // 3 in "1,234". It stops right after the last counted character, hence before a comma that
    // follows it.
    while (out.cursor < grouped.size() && significant > 0) {
        if (grouped[out.cursor] != QLatin1Char(',')) --significant;
        ++out.cursor;
    }
    return out;
}

// Undoes the grouping only: "1,234.50" becomes "1234.50", still a text, with its decimals as
// typed.
QString moneyAmount(const QString& text)
{
    QString amount = text;
    amount.remove(QLatin1Char(','));
    return amount;
}

// Tries the ISO form first, then the English month-name formats whatever the locale, and last the
// locale's own short format; the first valid reading wins. The pickable range is not checked here,
// so callers must test the day with isPickableDay.
std::optional<QDate> parseTypedDay(const QString& typed, const QLocale& locale)
{
    const QString text = typed.simplified();
    if (text.isEmpty()) return std::nullopt;
    if (const auto iso = parseIsoDay(text)) return iso;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const QString& format : {QStringLiteral("MMM d, yyyy"), QStringLiteral("MMMM d, yyyy"),
                                  QStringLiteral("MMM d yyyy"), QStringLiteral("MMMM d yyyy")}) {
        const QDate day = english.toDate(text, format);
        if (day.isValid()) return day;
    }
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // The century shift below applies only if the format lacks a four-digit year: "2/1/27" under
    // "M/d/yy" is read as 1927 and becomes 2027, while a year typed in full as 1985 is kept.
    QDate day = locale.toDate(text, shortFormat);
    if (!day.isValid()) return std::nullopt;
    // The toolkit reads "yy" as 19yy; a broker typing 27 means 2027.
    if (!shortFormat.contains(QStringLiteral("yyyy")) && day.year() < 2000) day = day.addYears(100);
    return day;
}

// Reads a bare day or an ISO date with a time. The length test comes first, as it makes the
// accesses to text[4] and text[7] valid.
std::optional<QDate> parseIsoDay(const QString& text)
{
    // Extended form only: the toolkit's parser would also take "2024/02/29".
    if (text.size() < 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) return std::nullopt;
    const QDate day = QDate::fromString(text, Qt::ISODate);
    // Only a text of exactly ten characters counts as a bare day. Anything longer must parse as a
    // whole date and time, so a date followed by stray characters is not accepted on its first
    // ten.
    if (day.isValid() && text.size() == 10) return day;
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    // The day as written, whatever offset follows the time.
    if (moment.isValid()) return moment.date();
    return std::nullopt;
}

// Always English, whatever the user's locale: "2027-02-01" shows as "Feb 1, 2027". A value that is
// no ISO day shows as "".
QString formatDisplayDate(const QString& value)
{
    const auto day = parseIsoDay(value);
    return day ? QLocale(QLocale::English, QLocale::UnitedStates).toString(*day, QStringLiteral("MMM d, yyyy"))
               : QString();
}

// A fixed English locale keeps the digits ASCII, so that parseIsoDay can read the result back.
QString formatIsoDay(QDate day)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("yyyy-MM-dd"));
}

QDate firstPickableDay()
{
    return QDate(2000, 1, 1);
}

QDate lastPickableDay()
{
    return QDate(2100, 1, 1);
}

// Opens on the stored day, or on today when there is none readable, and pulls either into the
// pickable range: 1999-05-01 opens on 2000-01-01.
QDate pickerInitialDay(const QString& value, QDate today)
{
    const QDate day = parseIsoDay(value).value_or(today);
    return std::clamp(day, firstPickableDay(), lastPickableDay());
}

// Shortens an amount for the slider label: 750 is "$750", 1500 rounds to "$2K", 2000000 is "$2M"
// and 1250000 rounds half up to "$1.3M". Negative amounts take the first branch, so
// roundedQuotient gets the non-negative ones it requires.
QString _formatCurrency(qint64 amount)
{
    if (amount < 1000) return QStringLiteral("$%1").arg(amount);
    if (amount < 1000000) return QStringLiteral("$%1K").arg(roundedQuotient(amount, 1000));
    if (amount % 1000000 == 0) return QStringLiteral("$%1M").arg(amount / 1000000);
    // Counts in tenths of a million so that the decimal is found with integers alone: 1250000
    // gives 13, split into 1 and 3.
    const qint64 tenths = roundedQuotient(amount, 100000);
    return QStringLiteral("$%1.%2M").arg(tenths / 10).arg(tenths % 10);
}

QString _formatValue(qint64 value, bool isCurrency)
{
    return isCurrency ? _formatCurrency(value) : QString::number(value);
}

// A stored value outside the bounds is kept in value and label, and only position is clamped: 150
// on a 0 to 100 slider is labelled 150 with the handle at 100. A value that is no integer falls
// back to min.
SliderConfig sliderConfig(const QVariant& value, qint64 min, qint64 max, qint64 increment, bool isCurrency)
{
    SliderConfig config;
    config.min = min;
    // Bounds that are equal or reversed get a range of 1000000 above min, so the slider has a
    // positive span to move over.
    config.max = min >= max ? min + 1000000 : max;
    config.value = sliderInteger(value).value_or(min);
    config.position = std::clamp(config.value, config.min, config.max);
    // An increment of 0 or less would divide by zero or give negative divisions, so the step is at
    // least 1.
    const qint64 step = std::max<qint64>(increment, 1);
    const qint64 divisions = roundedQuotient(config.max - config.min, step);
    // The cap comes before the cast because a wide range with a small step can exceed what an int
    // holds.
    config.divisions = static_cast<int>(std::min<qint64>(divisions, 1000000000));
    config.label = _formatValue(config.value, isCurrency);
    return config;
}

// Keys are stored joined by "||". Skipping empty parts makes "" an empty list rather than one
// empty key, which _getDisplayText relies on to show the placeholder.
QStringList _parseValues(const QString& value)
{
    return value.split(QStringLiteral("||"), Qt::SkipEmptyParts);
}

// No keys gives nullopt, not "", so that clearing the last choice reaches QML as null.
std::optional<QString> _formatValues(const QStringList& keys)
{
    if (keys.isEmpty()) return std::nullopt;
    return keys.join(QStringLiteral("||"));
}

// Removes the key if it is selected, otherwise adds it at the end, keeping the order of the rest.
// With "a||b||a" stored, toggling "b" gives "a" and toggling "c" gives "a||b||c".
std::optional<QString> _toggleOption(const QString& value, const QString& key)
{
    // An ordered set: a key stored twice counts once.
    QStringList keys;
    for (const QString& k : _parseValues(value))
        if (!keys.contains(k)) keys.append(k);
    log::line(log::Tag::MultiSelect,
              QStringLiteral("Toggling \"%1\", current values: {%2}").arg(key, keys.join(QStringLiteral(", "))));
    if (keys.contains(key))
        keys.removeAll(key);
    else
        keys.append(key);
    const auto formatted = _formatValues(keys);
    log::line(log::Tag::MultiSelect,
              QStringLiteral("New formatted value: \"%1\"").arg(formatted.value_or(QStringLiteral("null"))));
    return formatted;
}

std::optional<QString> _selectAll(const std::vector<ChoiceOption>& options)
{
    QStringList keys;
    for (const auto& option : options)
        keys.append(option.key);
    return _formatValues(keys);
}

DisplayText _getDisplayText(const QString& value, const std::vector<ChoiceOption>& options, const QString& placeholder)
{
    const QStringList keys = _parseValues(value);
    if (keys.isEmpty()) return {placeholder, true};
    if (keys.size() == 1) return {titleForKey(options, keys.front()), false};
    return {QStringLiteral("%1 items selected").arg(keys.size()), false};
}

// The order of the tests is the priority: forced buttons win even over a searchable question.
// Otherwise four options still show as buttons and five become a dropdown.
OptionsPresentation::Value optionsPresentation(int optionCount, bool forceOptionButtons, bool searchable)
{
    if (forceOptionButtons) return OptionsPresentation::Buttons;
    if (searchable) return OptionsPresentation::TypeAhead;
    return optionCount > 4 ? OptionsPresentation::Dropdown : OptionsPresentation::Buttons;
}

// Options with an empty key are left out, so currentIndex counts in choice.items and not in the
// options passed in: with keys "", "a" and "b", the value "b" has index 1. An unmatched value
// leaves the index at its default.
DropdownChoice dropdownChoice(const std::vector<ChoiceOption>& options, const QString& value)
{
    DropdownChoice choice;
    for (const auto& option : options)
        if (!option.key.isEmpty()) choice.items.push_back(option);
    if (!value.isEmpty()) {
        const auto it = std::find_if(choice.items.begin(), choice.items.end(),
                                     [&](const ChoiceOption& o) { return o.key == value; });
        if (it != choice.items.end()) choice.currentIndex = static_cast<int>(it - choice.items.begin());
    }
    log::line(log::Tag::Options,
              QStringLiteral("Dropdown: value=%1, hasValue=%2, options=%3")
                  .arg(value, choice.currentIndex >= 0 ? QStringLiteral("true") : QStringLiteral("false"))
                  .arg(choice.items.size()));
    QStringList firstKeys;
    for (size_t i = 0; i < choice.items.size() && i < 5; ++i)
        firstKeys.append(choice.items[i].key);
    log::line(log::Tag::Options, QStringLiteral("Option keys: [%1]...").arg(firstKeys.join(QStringLiteral(", "))));
    return choice;
}

QString titleForKey(const std::vector<ChoiceOption>& options, const QString& key)
{
    for (const auto& option : options)
        if (option.key == key) return option.title;
    return {};
}

// Returns positions in the given options, in their order. Matching is by part of the title,
// ignoring case; keys are not searched, and an empty text matches everything.
std::vector<int> matchingOptions(const std::vector<ChoiceOption>& options, const QString& typed)
{
    std::vector<int> indices;
    const QString needle = typed.toLower();
    for (size_t i = 0; i < options.size(); ++i)
        if (needle.isEmpty() || options[i].title.toLower().contains(needle)) indices.push_back(static_cast<int>(i));
    return indices;
}

// An answer may hold either the code or the name, so both are compared, exactly and with case. The
// first match wins; -1 means none.
int countryIndex(const std::vector<CountryChoice>& countries, const QString& value)
{
    for (size_t i = 0; i < countries.size(); ++i)
        if (countries[i].code == value || countries[i].name == value) return static_cast<int>(i);
    return -1;
}

// An empty text offers just the first ten countries, while a typed one lists every match on name
// or code, without a limit.
std::vector<int> matchingCountries(const std::vector<CountryChoice>& countries, const QString& typed)
{
    std::vector<int> indices;
    if (typed.isEmpty()) {
        for (size_t i = 0; i < countries.size() && i < 10; ++i)
            indices.push_back(static_cast<int>(i));
        return indices;
    }
    const QString needle = typed.toLower();
    for (size_t i = 0; i < countries.size(); ++i)
        if (countries[i].name.toLower().contains(needle) || countries[i].code.toLower().contains(needle))
            indices.push_back(static_cast<int>(i));
    return indices;
}

QString addressText(const QVariant& address, const QString& member)
{
    const QVariant value = plain(address);
    if (value.metaType().id() != QMetaType::QVariantMap) return {};
    return textOrEmpty(value.toMap().value(member));
}

// Returns a changed copy, since the answer holds the address as one value: the other members are
// carried over. Anything but a map, such as null, starts an empty address.
QVariantMap _update(const QVariant& address, const QString& member, const QString& text)
{
    const QVariant value = plain(address);
    QVariantMap copy = value.metaType().id() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
    copy.insert(member, text);
    return copy;
}

// Accepts the stored words as well as booleans, which scalarText has already turned into "true"
// and "false". Any other text selects neither button.
QString yesNoSelection(const QVariant& value)
{
    const QString text = textOrEmpty(value);
    if (text == QLatin1String("yes") || text == QLatin1String("true")) return QStringLiteral("yes");
    if (text == QLatin1String("no") || text == QLatin1String("false")) return QStringLiteral("no");
    return {};
}

QString confirmSelection(const QVariant& value)
{
    const QString text = textOrEmpty(value);
    if (text == QLatin1String("confirmed") || text == QLatin1String("true")) return QStringLiteral("confirmed");
    if (text == QLatin1String("notconfirmed") || text == QLatin1String("false")) return QStringLiteral("notconfirmed");
    return {};
}

// Keeps one output per entry, with empty texts for an entry that is no map, so positions match
// those of the QML list.
std::vector<ChoiceOption> choiceOptions(const QVariantList& options)
{
    std::vector<ChoiceOption> out;
    out.reserve(options.size());
    for (const QVariant& entry : options) {
        const QVariantMap map = plain(entry).toMap();
        out.push_back({textOrEmpty(map.value(QStringLiteral("key"))), textOrEmpty(map.value(QStringLiteral("title"))),
                       textOrEmpty(map.value(QStringLiteral("description")))});
    }
    return out;
}

std::vector<CountryChoice> countryChoices(const QVariantList& countries)
{
    std::vector<CountryChoice> out;
    out.reserve(countries.size());
    for (const QVariant& entry : countries) {
        const QVariantMap map = plain(entry).toMap();
        out.push_back({textOrEmpty(map.value(QStringLiteral("code"))), textOrEmpty(map.value(QStringLiteral("name"))),
                       textOrEmpty(map.value(QStringLiteral("currency")))});
    }
    return out;
}

// FieldLogic: the QML face of the functions above.

QString FieldLogic::text(const QVariant& value) const
{
    return textOrEmpty(value);
}

QString FieldLogic::currencySymbol(const QString& currencyCode) const
{
    return _getCurrencySymbol(currencyCode);
}

QString FieldLogic::digitsOnly(const QString& text) const
{
    // The forms:: qualifier is essential: inside the class the plain name finds this method, which
    // would call itself without end. The same holds for the other wrappers named like their
    // function.
    return forms::digitsOnly(text);
}

QString FieldLogic::moneyCharacters(const QString& text) const
{
    return forms::moneyCharacters(text);
}

// The cursor's place in the filtered text is the number of kept characters before it: in "a1b2"
// with the cursor at 3, only "1" is kept, so the result is 1.
int FieldLogic::filteredCursor(const QString& text, int cursor, bool money) const
{
    const QString before = text.left(std::clamp(cursor, 0, static_cast<int>(text.size())));
    return static_cast<int>((money ? forms::moneyCharacters(before) : forms::digitsOnly(before)).size());
}

QString FieldLogic::moneyAmount(const QString& text) const
{
    return forms::moneyAmount(text);
}

QString FieldLogic::groupedAmount(const QString& text) const
{
    // Only a text the field could have produced is regrouped; anything else shows unchanged.
    if (moneyCharacters(text) != text) return text;
    const auto grouped = groupAmount(text, static_cast<int>(text.size()));
    return grouped ? grouped->text : text;
}

QString FieldLogic::groupedEdit(const QString& text) const
{
    const auto grouped = groupAmount(text, 0);
    return grouped ? grouped->text : text;
}

// Gives -1 when the text cannot be grouped, the same case in which groupedEdit returns it
// unchanged.
int FieldLogic::groupedCursor(const QString& text, int cursor) const
{
    const auto grouped = groupAmount(text, cursor);
    return grouped ? grouped->cursor : -1;
}

// Gives the day in ISO form, ready for isPickableDay, or "" for a text that is no date.
QString FieldLogic::typedDay(const QString& text) const
{
    const auto day = parseTypedDay(text, QLocale());
    return day ? formatIsoDay(*day) : QString();
}

bool FieldLogic::isPickableDay(const QString& isoDay) const
{
    const auto day = parseIsoDay(isoDay);
    return day && *day >= forms::firstPickableDay() && *day <= forms::lastPickableDay();
}

// Uses the default locale, as typedDay does, so the example is in a format that typedDay accepts.
// Day and month differ, which shows their order.
QString FieldLogic::shortDateExample() const
{
    return QLocale().toString(QDate(2027, 2, 1), QLocale::ShortFormat);
}

QString FieldLogic::displayDate(const QVariant& value) const
{
    return formatDisplayDate(textOrEmpty(value));
}

QVariantMap FieldLogic::firstPickableDay() const
{
    return dayMap(forms::firstPickableDay());
}

QVariantMap FieldLogic::lastPickableDay() const
{
    return dayMap(forms::lastPickableDay());
}

QVariantMap FieldLogic::pickerInitialDay(const QVariant& value) const
{
    return dayMap(forms::pickerInitialDay(textOrEmpty(value), QDate::currentDate()));
}

// An impossible day such as 31 February gives "" instead of rolling over into March.
QString FieldLogic::isoDay(int year, int month, int day) const
{
    const QDate date(year, month, day);
    return date.isValid() ? formatIsoDay(date) : QString();
}

bool FieldLogic::isPickable(int year, int month, int day) const
{
    const QDate date(year, month, day);
    return date.isValid() && date >= forms::firstPickableDay() && date <= forms::lastPickableDay();
}

QVariantMap FieldLogic::slider(const QVariant& value, double min, double max, double increment, bool isCurrency) const
{
    // Every QML number is a double: a whole one is the integer the answer holds. A stored
    // floating-point answer reaches the control as its text ("250000.0"), so it still shows min.
    QVariant current = value;
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // The finite and size tests must precede the cast, which is undefined for a double that
        // does not fit. A fractional number stays a double, which sliderInteger refuses.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            current = QVariant::fromValue<qint64>(static_cast<qint64>(d));
    }
    // The bounds are rounded to whole numbers here, and sliderConfig then repairs an empty range
    // or increment.
    const SliderConfig c = sliderConfig(current, toInteger(min), toInteger(max), toInteger(increment), isCurrency);
    const double span = static_cast<double>(c.max - c.min);
    return {
        {QStringLiteral("from"), static_cast<double>(c.min)},
        {QStringLiteral("to"), static_cast<double>(c.max)},
        {QStringLiteral("value"), static_cast<double>(c.value)},
        {QStringLiteral("position"), static_cast<double>(c.position)},
        {QStringLiteral("divisions"), c.divisions},
        {QStringLiteral("stepSize"), c.divisions >= 1 ? span / c.divisions : 0.0},
        {QStringLiteral("label"), c.label},
    };
}

QString FieldLogic::formatCurrency(double amount) const
{
    return _formatCurrency(toInteger(amount));
}

QStringList FieldLogic::parseValues(const QVariant& value) const
{
    return _parseValues(textOrEmpty(value));
}

QVariant FieldLogic::toggleOption(const QVariant& value, const QString& key) const
{
    return reported(_toggleOption(textOrEmpty(value), key));
}

QVariant FieldLogic::selectAll(const QVariantList& options) const
{
    return reported(_selectAll(choiceOptions(options)));
}

QVariantMap FieldLogic::displayText(const QVariant& value, const QVariantList& options,
                                    const QString& placeholder) const
{
    const DisplayText shown = _getDisplayText(textOrEmpty(value), choiceOptions(options), placeholder);
    return {{QStringLiteral("text"), shown.text}, {QStringLiteral("placeholder"), shown.placeholder}};
}

int FieldLogic::presentation(int optionCount, bool forceOptionButtons, bool searchable) const
{
    return optionsPresentation(optionCount, forceOptionButtons, searchable);
}

QVariantMap FieldLogic::dropdown(const QVariantList& options, const QVariant& value) const
{
    const DropdownChoice choice = dropdownChoice(choiceOptions(options), textOrEmpty(value));
    QVariantList items;
    for (const auto& item : choice.items)
        items.append(QVariantMap{{QStringLiteral("key"), item.key}, {QStringLiteral("title"), item.title}});
    return {{QStringLiteral("items"), items}, {QStringLiteral("currentIndex"), choice.currentIndex}};
}

QString FieldLogic::titleForKey(const QVariantList& options, const QVariant& key) const
{
    // Tells a null key from an empty one: null returns "" at once and cannot pick up the title of
    // an option whose key is empty.
    const auto k = scalarText(key);
    return k ? forms::titleForKey(choiceOptions(options), *k) : QString();
}

QVariantList FieldLogic::matchingOptions(const QVariantList& options, const QString& typed) const
{
    const auto all = choiceOptions(options);
    QVariantList out;
    for (int i : forms::matchingOptions(all, typed))
        out.append(QVariantMap{{QStringLiteral("key"), all[i].key}, {QStringLiteral("title"), all[i].title}});
    return out;
}

QString FieldLogic::countryName(const QVariantList& countries, const QVariant& value) const
{
    const auto all = countryChoices(countries);
    const int index = countryIndex(all, textOrEmpty(value));
    return index >= 0 ? all[index].name : QString();
}

QVariantList FieldLogic::matchingCountries(const QVariantList& countries, const QString& typed) const
{
    const auto all = countryChoices(countries);
    QVariantList out;
    // Countries take the same key and title shape as options, with the code as the key.
    for (int i : forms::matchingCountries(all, typed))
        out.append(QVariantMap{{QStringLiteral("key"), all[i].code}, {QStringLiteral("title"), all[i].name}});
    return out;
}

QVariantMap FieldLogic::currencyChoice(const QVariantList& currencies, const QVariant& value) const
{
    const QString code = textOrEmpty(value);
    QVariantList items;
    int currentIndex = -1;
    for (const QVariant& entry : currencies) {
        const QVariantMap map = plain(entry).toMap();
        const QString itemCode = textOrEmpty(map.value(QStringLiteral("code")));
        // Must run before the append, while the size of items is still this entry's own index. The
        // first match is kept, and an empty value selects nothing, even if an entry has no code.
        if (!code.isEmpty() && itemCode == code && currentIndex < 0) currentIndex = static_cast<int>(items.size());
        items.append(QVariantMap{{QStringLiteral("key"), itemCode},
                                 {QStringLiteral("title"),
                                  itemCode + QStringLiteral(" - ") + textOrEmpty(map.value(QStringLiteral("name")))}});
    }
    return {{QStringLiteral("items"), items}, {QStringLiteral("currentIndex"), currentIndex}};
}

// Sends the typed text through the conversion to an answer and back, so the field shows what the
// stored price would show.
QString FieldLogic::targetPriceText(const QString& typed) const
{
    return forms::targetPriceText(targetPriceChange(typed).second);
}

QString FieldLogic::addressText(const QVariant& address, const QString& member) const
{
    return forms::addressText(address, member);
}

QVariantMap FieldLogic::updateAddress(const QVariant& address, const QString& member, const QString& text) const
{
    return _update(address, member, text);
}

QString FieldLogic::yesNo(const QVariant& value) const
{
    return yesNoSelection(value);
}

QString FieldLogic::confirmation(const QVariant& value) const
{
    return confirmSelection(value);
}

} // namespace tarnwell::forms
