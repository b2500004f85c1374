#pragma once
// What the questionnaire's field controls compute from the value the renderer hands them: shown
// texts, selections, filters and the value an edit reports. The QML controls only bind to these
// and forward input; nothing here keeps state.

#include <QDate>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace tarnwell::forms {

// One choice as the renderer passes it: key, "en" title and "en" description ("" when none).
struct ChoiceOption {
    QString key;
    QString title;
    QString description;
};

// One country as the renderer passes it; currency is "" when the country has none.
struct CountryChoice {
    QString code;
    QString name;
    QString currency;
};

// The text form of a value handed over from QML: absent for null, undefined, objects and lists;
// numbers and booleans as the answers map writes them.
std::optional<QString> scalarText(const QVariant& value);

// Money prefix: "$ ", "€ ", "£ ", or the code and a space.
QString _getCurrencySymbol(const QString& currencyCode);
// The number field's filter: decimal digits only.
QString digitsOnly(const QString& text);
// The money field's filter: digits, "." and ",".
QString moneyCharacters(const QString& text);

// An amount as the money field shows it: the money characters of text with the whole part grouped
// by "," in threes, and where the cursor goes (after as many digits and points as before it).
// None when the text cannot be an amount: two points, two commas in a row, a comma after the point.
struct GroupedAmount {
    QString text;
    int cursor = 0;
};
std::optional<GroupedAmount> groupAmount(const QString& text, int cursor);
// The amount an edit reports: the shown text without its grouping commas.
QString moneyAmount(const QString& text);

// The day of an ISO 8601 date or date-time text; none when the text is not one.
std::optional<QDate> parseIsoDay(const QString& text);
// "MMM d, yyyy" in en_US, or "" when the value is not a date.
QString formatDisplayDate(const QString& value);
// "yyyy-MM-dd", as a picked day is reported.
QString formatIsoDay(QDate day);
// A day as typed: ISO ("2027-02-01"), en_US "Feb 1, 2027" or "February 1, 2027", or the locale's
// short form, whose two-digit years fall in 2000 to 2099. None when the text is no day.
std::optional<QDate> parseTypedDay(const QString& text, const QLocale& locale);
QDate firstPickableDay();
QDate lastPickableDay();
// The day the picker opens on: the shown day, or today, moved into the pickable range.
QDate pickerInitialDay(const QString& value, QDate today);

// The money rule of limit labels and money sliders: $750, $3K, $2.5M, $1M.
QString _formatCurrency(qint64 amount);
QString _formatValue(qint64 value, bool isCurrency);

struct SliderConfig {
    qint64 min = 0;
    qint64 max = 0;
    qint64 value = 0;    // the stored value as read, not limited to the range
    qint64 position = 0; // where the thumb stands: value limited to min..max
    int divisions = 0;   // 0: continuous
    QString label;       // _formatValue(value)
};
SliderConfig sliderConfig(const QVariant& value, qint64 min, qint64 max, qint64 increment, bool isCurrency);

QStringList _parseValues(const QString& value);
// Keys joined with "||"; none for no keys.
std::optional<QString> _formatValues(const QStringList& keys);
// The multi-select value after ticking or unticking key (appended at the end when new).
std::optional<QString> _toggleOption(const QString& value, const QString& key);
std::optional<QString> _selectAll(const std::vector<ChoiceOption>& options);
struct DisplayText {
    QString text;
    bool placeholder = false;
};
DisplayText _getDisplayText(const QString& value, const std::vector<ChoiceOption>& options, const QString& placeholder);

class OptionsPresentation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("enum")
public:
    enum Value { Buttons, Dropdown, TypeAhead };
    Q_ENUM(Value)
};
OptionsPresentation::Value optionsPresentation(int optionCount, bool forceOptionButtons, bool searchable);

// The drop-down's items (options with a key) and the index of the value among them, -1 when the
// value is empty or not listed. Logs the build under [OPTIONS].
struct DropdownChoice {
    std::vector<ChoiceOption> items;
    int currentIndex = -1;
};
DropdownChoice dropdownChoice(const std::vector<ChoiceOption>& options, const QString& value);

// Title of the option with the key, "" when there is none.
QString titleForKey(const std::vector<ChoiceOption>& options, const QString& key);
// Indices of the options whose title contains typed (any case); all of them for "".
std::vector<int> matchingOptions(const std::vector<ChoiceOption>& options, const QString& typed);

// Index of the first country whose code or name equals value, -1 when none.
int countryIndex(const std::vector<CountryChoice>& countries, const QString& value);
// The first 10 countries for ""; else every country whose name or code contains typed (any case).
std::vector<int> matchingCountries(const std::vector<CountryChoice>& countries, const QString& typed);

// An address member's shown text: a text as it is, a number or boolean in its text form, anything
// else (absent, null, an object, a list) "".
QString addressText(const QVariant& address, const QString& member);
// A copy of the address (an empty one when it is not an object) with member set to text.
QVariantMap _update(const QVariant& address, const QString& member, const QString& text);

// "yes", "no" or "" from a stored yes/no value ("true"/"false" and booleans included).
QString yesNoSelection(const QVariant& value);
// "confirmed", "notconfirmed" or "".
QString confirmSelection(const QVariant& value);

// The same for QML: FieldLogic.<name>(...). Options, countries and currencies arrive as arrays of
// plain objects; a removal is reported as null.
class FieldLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString text(const QVariant& value) const;
    Q_INVOKABLE QString currencySymbol(const QString& currencyCode) const;
    Q_INVOKABLE QString digitsOnly(const QString& text) const;
    Q_INVOKABLE QString moneyCharacters(const QString& text) const;
    // Where the cursor goes after filtering: past the kept characters before it.
    Q_INVOKABLE int filteredCursor(const QString& text, int cursor, bool money) const;
    Q_INVOKABLE QString moneyAmount(const QString& text) const;
    // A stored amount as the money field shows it: grouped, or as it is when it is no amount.
    Q_INVOKABLE QString groupedAmount(const QString& text) const;
    // An edit of the money field: the grouped money characters of text, and where its cursor
    // goes; -1 when the text cannot be an amount.
    Q_INVOKABLE QString groupedEdit(const QString& text) const;
    Q_INVOKABLE int groupedCursor(const QString& text, int cursor) const;

    Q_INVOKABLE QString displayDate(const QVariant& value) const;
    // {year, month (1-12), day} of the picker's first, last and initial days.
    Q_INVOKABLE QVariantMap firstPickableDay() const;
    Q_INVOKABLE QVariantMap lastPickableDay() const;
    Q_INVOKABLE QVariantMap pickerInitialDay(const QVariant& value) const;
    Q_INVOKABLE QString isoDay(int year, int month, int day) const;
    Q_INVOKABLE bool isPickable(int year, int month, int day) const;
    // "yyyy-MM-dd" of a day typed in the user's locale, or "" when the text is no day.
    Q_INVOKABLE QString typedDay(const QString& text) const;
    Q_INVOKABLE bool isPickableDay(const QString& isoDay) const;
    // 2027-02-01 in the user's locale's short form, to show how a date may be typed.
    Q_INVOKABLE QString shortDateExample() const;

    // {from, to, value, position, divisions, stepSize, label}
    Q_INVOKABLE QVariantMap slider(const QVariant& value, double min, double max, double increment,
                                   bool isCurrency) const;
    Q_INVOKABLE QString formatCurrency(double amount) const;

    Q_INVOKABLE QStringList parseValues(const QVariant& value) const;
    Q_INVOKABLE QVariant toggleOption(const QVariant& value, const QString& key) const;
    Q_INVOKABLE QVariant selectAll(const QVariantList& options) const;
    // {text, placeholder}
    Q_INVOKABLE QVariantMap displayText(const QVariant& value, const QVariantList& options,
                                        const QString& placeholder) const;

    Q_INVOKABLE int presentation(int optionCount, bool forceOptionButtons, bool searchable) const;
    // {items: [{key, title}], currentIndex}
    Q_INVOKABLE QVariantMap dropdown(const QVariantList& options, const QVariant& value) const;
    Q_INVOKABLE QString titleForKey(const QVariantList& options, const QVariant& key) const;
    Q_INVOKABLE QVariantList matchingOptions(const QVariantList& options, const QString& typed) const;

    Q_INVOKABLE QString countryName(const QVariantList& countries, const QVariant& value) const;
    // [{key: code, title: name}]
    Q_INVOKABLE QVariantList matchingCountries(const QVariantList& countries, const QString& typed) const;
    // {items: [{key, title: "CODE - Name"}], currentIndex}
    Q_INVOKABLE QVariantMap currencyChoice(const QVariantList& currencies, const QVariant& value) const;

    // The typed target price as the stored one reads back: "1,250." gives "1250".
    Q_INVOKABLE QString targetPriceText(const QString& typed) const;

    Q_INVOKABLE QString addressText(const QVariant& address, const QString& member) const;
    Q_INVOKABLE QVariantMap updateAddress(const QVariant& address, const QString& member, const QString& text) const;

    Q_INVOKABLE QString yesNo(const QVariant& value) const;
    Q_INVOKABLE QString confirmation(const QVariant& value) const;
};

std::vector<ChoiceOption> choiceOptions(const QVariantList& options);
std::vector<CountryChoice> countryChoices(const QVariantList& countries);

} // namespace tarnwell::forms
