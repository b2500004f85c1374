#pragma once
// What a heard phrase does to a new quote's answers, end to end as the client and the sandbox do
// it: the fields the quote form offers for a product's required section (empty answers, USD), the
// sandbox's extractor on the transcript, the client's reading of its answer, and the actions
// written into an empty answers map. Compared with the answers the phrase states.

#include "core/llm/llm_field.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"
#include "voice_extractor.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// "id=value;id=value": the answers a phrase states, values as the answers map holds them as text.
// None for a malformed list (an entry without "=", an empty id, or an id given twice).
std::optional<std::map<std::string, std::string>> parseExpectedAnswers(const QString& column);

struct FieldOutcome {
    int expected = 0;
    int correct = 0;
    int extra = 0;        // fields changed that the phrase does not name
    QStringList problems; // "id: want X, got Y" and "extra id=Y", for the verbose listing
    QString answers;      // what was written, in the expected column's form
    bool allRight() const { return correct == expected && extra == 0; }
};

class FieldCheck {
public:
    // Reads the forms, countries and currencies under the sandbox's data folder; exits with a
    // message when one cannot be read.
    explicit FieldCheck(const QString& dataDir);

    FieldOutcome check(const QString& product, const QString& transcript,
                       const std::map<std::string, std::string>& expected);

    // The ids of the fields offered for product, to check an expected column against.
    const std::vector<tarnwell::llm::LlmFieldSpec>& offeredFields(const QString& product);

private:
    struct Product {
        std::shared_ptr<const tarnwell::forms::FormDefinition> definition;
        std::vector<tarnwell::llm::LlmFieldSpec> all;
        std::vector<tarnwell::llm::LlmFieldSpec> sent;
    };
    const Product& product(const QString& code);

    QString _dataDir;
    std::vector<tarnwell::forms::Country> _countries;
    std::vector<tarnwell::forms::Currency> _currencies;
    sandbox::voice::Reference _reference;
    std::map<QString, Product> _products;
};

} // namespace bench
