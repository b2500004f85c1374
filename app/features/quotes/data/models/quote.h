#pragma once
// The quote records the repository builds from service JSON, and the two status tables every
// quote screen shares. Records are read-only once built; a value of the wrong JSON type fails the
// whole record with a json::ParseError naming where it sits.

#include "features/forms/data/answers.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tarnwell::json {
class JsonObject;
}

namespace tarnwell::quotes {

using Json = nlohmann::ordered_json;

struct UnderwriterCompany {
    std::int64_t id = 0;
    QString name;

    static UnderwriterCompany fromJson(const Json& json);
    static UnderwriterCompany fromJson(const json::JsonObject& object);
};

// Company id to name, later entries of the same id winning.
using CompanyNames = std::map<std::int64_t, QString>;

struct QuoteOption {
    std::optional<std::int64_t> limit1, limit2, limit3;
    std::optional<std::int64_t> premium1, premium2, premium3;
    std::optional<std::int64_t> deductible1, deductible2, deductible3;
    std::optional<std::int64_t> underwriter;
    std::optional<QString> underwriterName;
    std::int64_t status = 1;
    bool hideDeductible = false;

    static QuoteOption fromJson(const Json& json, const CompanyNames& companyNames);
    static QuoteOption fromJson(const json::JsonObject& object, const CompanyNames& companyNames);
};

struct QuoteResults {
    std::int64_t status = 1;
    QString id;
    std::vector<QuoteOption> quotes;

    static QuoteResults fromJson(const Json& json);
    static QuoteResults fromJson(const json::JsonObject& object);
};

struct Quote {
    QString id;
    QString productCode;
    QString insured;
    QString country;
    QString industry;
    QDateTime created;
    std::int64_t status = 1;
    std::optional<forms::Answers> answers;
    std::optional<QuoteResults> quoteResults;

    // The options of the results, or none when the quote has no results.
    const std::vector<QuoteOption>& pricing() const;

    static Quote fromListJson(const Json& json, const QString& productCode);
    static Quote fromListJson(const json::JsonObject& object, const QString& productCode);
    static Quote fromDetailJson(const Json& json, const QString& productCode);
    static Quote fromDetailJson(const json::JsonObject& object, const QString& productCode);
};

// Newest first by creation time; quotes created at the same moment keep their order.
std::vector<Quote> newestFirst(std::vector<Quote> quotes);

// Quote status table: 2 Quoted to 9 Not Taken Up; every other code is Unknown. The theme picks
// each status's colour.
class QuoteStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("enum")
public:
    enum Value {
        Unknown = 0,
        Quoted = 2,
        Vri = 3,
        Refer = 4,
        Declined = 5,
        ForStamping = 6,
        Bound = 7,
        Expired = 8,
        NotTakenUp = 9,
    };
    Q_ENUM(Value)

    static Value fromCode(std::int64_t code);
    static QString label(Value status);
};

enum class DashboardCounter { None, Quoted, PendingReview, Bound };
DashboardCounter dashboardCounter(QuoteStatus::Value status);

// Option status table: 2 to 5; every other code is Unknown.
class OptionStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("enum")
public:
    enum Value {
        Unknown = 0,
        Quoted = 2,
        Vri = 3,
        Referred = 4,
        Declined = 5,
    };
    Q_ENUM(Value)

    static Value fromCode(std::int64_t code);
    static QString label(Value status);
};

} // namespace tarnwell::quotes
