#pragma once
// The questionnaire as display rows: one card per section with a visible question (a header row,
// one row per displayed question, an end row), then the document card and the coverage limits.
// The rows are recomputed from the definition and the answers after every change and applied to
// the list as the rows inserted, removed and changed, so controls that did not change keep their
// editing state and a keystroke costs one pass over the form.

#include "features/forms/data/answers.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"

#include <QAbstractListModel>
#include <QSet>
#include <QVariant>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwell::forms {

// The control that edits a question, chosen from its field type; its name is the QML control's.
enum class FieldControl {
    Text,
    TextArea,
    Number,
    Money,
    MultiSelect,
    Options,
    YesNo,
    YesNoNotKnown,
    YesNoNA,
    Confirm,
    Country,
    Currency,
    Date,
    Slider,
    Industry,
    Company,
    Address,
    Risk,
};

FieldControl controlFor(const QuestionDef& def);
QString controlName(FieldControl control);

struct SliderBounds {
    std::int64_t min = 0;
    std::int64_t max = 100;
    std::int64_t increment = 1;
};
// The question's own bounds when 1 or more, else the def's, else 0, 100 and 1.
SliderBounds sliderBounds(const FormQuestion& question);

// The title as shown: every "%currencycode%" reads "USD", whatever the quote's currency.
QString displayTitle(const QuestionDef& def);

// One report of a control as the answer changes it stands for, in order; a null value removes.
using AnswerChange = std::pair<std::string, Json>;
std::vector<AnswerChange> answerChangesFor(const FormQuestion& question, const QVariant& reported,
                                           const std::vector<Country>& countries);
// Selecting a limit fills the first free slot of limit1..limit3 (nothing when all three hold a
// value); deselecting removes the first slot holding it.
std::vector<AnswerChange> limitChanges(const Answers& answers, std::int64_t limit, bool select);
// The target price field's text: "," removed and read as a number, or null (removed).
AnswerChange targetPriceChange(const QString& text);
// A stored target price as the field shows it: the shortest text of the number, "" for none.
QString targetPriceText(const Json& stored);

// What a rebuild depends on besides the definition and the answers.
struct FormDisplayState {
    QString currencyCode = QStringLiteral("USD");
    bool showErrors = false;
    QSet<QString> errorFields;
    QSet<QString> highlightedFields;
};

struct FormRow {
    enum class Kind { SectionHeader, Question, SectionEnd, Documents, Limits };

    Kind kind = Kind::Question;
    int ordinal = 0; // place in the whole definition; rows are ordered by it
    const FormSection* section = nullptr;
    const FormQuestion* question = nullptr;
    QString number; // "" for an unnumbered question
    bool mandatory = false;
    bool error = false;
    bool highlighted = false;
    QVariant value;                                       // what the control receives
    const std::vector<QuestionOption>* options = nullptr; // choice controls
    std::vector<bool> limitSelected;                      // limits row: one per limit
    QString targetPrice;                                  // limits row: targetPriceText of the answer

    bool sameContent(const FormRow& other) const;
};

// Every row's place in a definition, numbered once per definition.
struct FormOrdinals {
    std::unordered_map<const FormQuestion*, int> questions;
    std::unordered_map<const FormSection*, std::pair<int, int>> sections; // header, end
    int documents = 0;
    int limits = 0;

    explicit FormOrdinals(const FormDefinition& definition);
    FormOrdinals() = default;
};

// The rows of the whole questionnaire for the given answers.
std::vector<FormRow> buildFormRows(const FormDefinition& definition, const Answers& answers,
                                   const std::vector<Currency>& currencies, const FormDisplayState& state,
                                   const FormOrdinals& ordinals);

class FormDisplayModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QVariantList countries READ countries NOTIFY referencesChanged)
    Q_PROPERTY(QVariantList currencies READ currencies NOTIFY referencesChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "sectionHeader", "question", "sectionEnd", "documents", "limits"
        KeyRole,
        TitleRole,    // section title or question title
        SubtitleRole, // section subtitle
        QuestionIdRole,
        NumberRole,
        MandatoryRole,
        TooltipRole,
        ControlRole, // controlName of the question's control
        ValueRole,
        PropsRole, // the control's other inputs: options, slider bounds, currency code, ...
        IndentedRole,
        ErrorRole,
        HighlightedRole,
        LimitsRole,      // limits row: [{amount, label, selected}]
        TargetPriceRole, // limits row: the stored target price as text
    };
    Q_ENUM(Role)

    explicit FormDisplayModel(QObject* parent = nullptr);
    ~FormDisplayModel() override;

    void setDefinition(std::shared_ptr<const FormDefinition> definition);
    const FormDefinition* definition() const { return _definition.get(); }
    void setReferences(std::vector<Currency> currencies, std::vector<Country> countries);
    const std::vector<Country>& countryList() const { return _countries; }
    const std::vector<Currency>& currencyList() const { return _currencies; }

    // Recomputes the rows and applies what changed.
    void update(const Answers& answers, const FormDisplayState& state);

    const FormQuestion* question(const QString& id) const;
    Q_INVOKABLE int rowOfQuestion(const QString& id) const;
    // Rows whose question is in error, in display order.
    QList<int> errorRows() const;
    const FormRow& rowAt(int row) const { return _rows.at(static_cast<std::size_t>(row)); }

    QVariantList countries() const { return _countryItems; }
    QVariantList currencies() const { return _currencyItems; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void referencesChanged();

private:
    void applyRows(std::vector<FormRow> next);
    void logBuild(const FormRow& row, const Answers& answers) const;
    QVariantMap propsFor(const FormRow& row) const;

    std::shared_ptr<const FormDefinition> _definition;
    FormOrdinals _ordinals;
    std::vector<Currency> _currencies;
    std::vector<Country> _countries;
    QVariantList _countryItems;
    QVariantList _currencyItems;
    QString _currencyCode = QStringLiteral("USD");
    std::vector<FormRow> _rows;
    mutable std::unordered_map<const FormQuestion*, QVariantMap> _staticProps;
};

} // namespace tarnwell::forms
