// The check before submit: shown mandatory questions need an answer, the first limit is needed
// when limits are offered, and a child counts only where it is on screen.

#include "features/forms/data/models/form_definition.h"
#include "features/forms/logic/form_validator.h"

#include "form_fixtures.h"

#include <QFile>
#include <QTest>

using namespace tarnwell::forms;
using namespace tarnwell::forms::testing;

namespace {

// Uses an evaluator without currencies, which is enough for rules on plain values. A rule in US
// dollars needs rates, so currencyRulesUseTheQuoteCurrency() builds its own validator.
QStringList errorIds(const FormDefinition& definition, const Json& answers)
{
    QStringList out;
    for (const auto& e : FormValidator(definition, VisibilityEvaluator()).validate(answers))
        out << QString::fromStdString(e.questionId);
    return out;
}

} // namespace

// Each test parses a definition from JSON, runs the validator on a set of answers and compares the
// ids it reports, in order. There is no service and no state shared between tests, so each can run
// alone and in any order.
class FormValidatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty object is a valid definition without questions or limits. An answer to a question
    // that the definition does not know is ignored, not reported.
    void anEmptyDefinitionHasNothingToCheck()
    {
        const auto definition = FormDefinition::fromJson(Json::object());
        QCOMPARE(errorIds(definition, Json::object()), QStringList());
        QCOMPARE(errorIds(definition, parse(R"({"x": ""})")), QStringList());
    }

    // The definitions here have no questions, so limit1 is the only error that can appear. It is
    // due when the definition offers at least one limit and the answers hold no value other than
    // null under limit1.
    void firstLimit_data()
    {
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QStringList>("errors");
        const QByteArray withLimits = R"({"limits": [1000000, 2000000]})";
        QTest::newRow("limits offered, none chosen") << withLimits << QByteArray("{}") << QStringList{"limit1"};
        QTest::newRow("a second limit does not stand in for the first")
            << withLimits << QByteArray(R"({"limit2": 2000000})") << QStringList{"limit1"};
        QTest::newRow("a stored null is no limit")
            << withLimits << QByteArray(R"({"limit1": null})") << QStringList{"limit1"};
        // Only presence counts for the limit, so an empty text passes here, although blank text
        // leaves a text question unanswered.
        QTest::newRow("any value counts") << withLimits << QByteArray(R"({"limit1": ""})") << QStringList{};
        QTest::newRow("no limits offered") << QByteArray(R"({"limits": []})") << QByteArray("{}") << QStringList{};
    }
    void firstLimit()
    {
        QFETCH(QByteArray, definition);
        QFETCH(QByteArray, answers);
        QFETCH(QStringList, errors);
        QCOMPARE(errorIds(FormDefinition::fromJson(parse(definition)), parse(answers)), errors);
    }

    void mandatoryRules_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QStringList>("errors");
        // "website" and "exports" are optional, "revenue_split" needs a revenue above 1,000,000
        // and "export_countries" is hidden, which leaves three questions. The underwriter form's
        // "uw_staff" comes after the main section.
        QTest::newRow("nothing answered: in display order, limit last")
            << QByteArray("{}") << QStringList{"name", "revenue", "uw_staff", "limit1"};
        // The revenue is text with separators: "2,000,000" is read as 2000000, which is more than
        // 1000000, so "revenue_split" becomes mandatory.
        QTest::newRow("a condition that holds makes a question mandatory")
            << QByteArray(R"({"name": "Acme", "revenue": "2,000,000", "uw_staff": "12", "limit1": 1})")
            << QStringList{"revenue_split"};
        // "export_countries" has no "mandatory" entry, so it is required as soon as "exports" is
        // "yes" and it shows.
        QTest::newRow("a question revealed by another answer is checked")
            << QByteArray(R"({"name": "Acme", "revenue": "", "exports": "yes", "uw_staff": "3", "limit1": 1})")
            << QStringList{"export_countries"};
        QTest::newRow("a hidden question's empty answer is no error")
            << QByteArray(R"({"name": "Acme", "revenue": "", "export_countries": "", "uw_staff": "3", "limit1": 1})")
            << QStringList{};
        // Three spaces count as no answer for the text question, while an empty string in the
        // money and number questions does count as one.
        QTest::newRow("blank text is unanswered, a cleared number is answered")
            << QByteArray(R"({"name": "   ", "revenue": "", "uw_staff": "", "limit1": 1})") << QStringList{"name"};
    }
    void mandatoryRules()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QStringList, errors);
        // Covers each form of the rule: no "mandatory" entry means required, "no" means optional,
        // and "if" means required while its condition holds. In "never_required" both are given
        // and "no" wins: with the name "Acme" its condition holds, yet no row lists it.
        const auto definition = FormDefinition::fromJson(parse(R"({
            "required": {"section": {"questions": [
                {"id": "name", "def": {"type": "text"}},
                {"id": "website", "def": {"type": "text"}, "mandatory": {"no": true}},
                {"id": "revenue", "def": {"type": "money"}},
                {"id": "revenue_split", "def": {"type": "text"},
                 "mandatory": {"if": [{"question": "revenue", "calc": "gt", "value": 1000000}]}},
                {"id": "exports", "def": {"type": "yesno"}, "mandatory": {"no": true}},
                {"id": "export_countries", "def": {"type": "text"},
                 "visible": {"if": [{"question": "exports", "values": ["yes"]}]}},
                {"id": "never_required", "def": {"type": "text"},
                 "mandatory": {"no": true, "if": [{"question": "name", "values": ["Acme"]}]}}]}},
            "underwriter_forms": [{"sections": [{"questions": [{"id": "uw_staff", "def": {"type": "number"}}]}]}],
            "limits": [1000000]})"));
        QCOMPARE(errorIds(definition, parse(answers)), errors);
    }

    // A child shows only under a visible, numbered parent; one that is not on screen can be
    // neither filled nor marked, so it must not hold the submit back.
    void childrenCountOnlyWhereShown_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QStringList>("errors");
        // "website" is on screen, so its child "website_hosting" is due even while "website"
        // itself has no answer. "claims" and "claims_total" stay out because "has_claims" is
        // unanswered.
        QTest::newRow("under a hidden parent or a heading: no error")
            << QByteArray("{}") << QStringList{"website", "website_hosting"};
        QTest::newRow("revealing the parent brings its child in")
            << QByteArray(R"({"has_claims": "yes", "website": "x", "website_hosting": "x"})")
            << QStringList{"claims", "claims_total"};
        // "website_payments" is reported for "shop" but not for the "x" of the row above, so being
        // under a visible parent is not enough: the child's own rule must hold as well.
        QTest::newRow("a child hidden by its own rule stays out")
            << QByteArray(R"({"website": "shop"})") << QStringList{"website_hosting", "website_payments"};
        // The false under "website_payments" is a real answer. A check for truthy values would
        // wrongly report that question as open.
        QTest::newRow("all shown questions answered")
            << QByteArray(R"({"has_claims": true, "claims": "one", "claims_total": "", "website": "shop",
                              "website_hosting": "own", "website_payments": false})")
            << QStringList{};
    }
    void childrenCountOnlyWhereShown()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QStringList, errors);
        QCOMPARE(errorIds(FormDefinition::fromJson(fixture("children_off_screen.json")), parse(answers)), errors);
    }

    // The answers leave mandatory questions open, so the validator has real work to do. The
    // unknown key with a null value would reveal any clean-up that drops nulls or unknown keys,
    // and the copy taken beforehand would reveal added defaults.
    void validationLeavesTheAnswersAlone()
    {
        const auto definition = FormDefinition::fromJson(fixture("children_off_screen.json"));
        const Json answers = parse(R"({"website": "shop", "zz": null})");
        const Json before = answers;
        FormValidator(definition, VisibilityEvaluator()).validate(answers);
        QVERIFY(answers == before);
    }

    // The threshold is in US dollars, so the same figure gives two results. In EUR, 950,000 times
    // 1.1 is 1,045,000, above 1,000,000, so "audit" shows and is due. In USD it stays 950,000,
    // below the threshold, and "audit" is hidden. The list has no entry for USD, so that case must
    // work without one.
    void currencyRulesUseTheQuoteCurrency()
    {
        const auto definition = FormDefinition::fromJson(parse(R"({"required": {"section": {"questions": [
            {"id": "turnover", "def": {"type": "money"}},
            {"id": "audit", "def": {"type": "yesno"},
             "visible": {"if": [{"question": "turnover", "calc": "gtusd", "value": 1000000}]}}]}}})"));
        const Json answers = parse(R"({"turnover": "950,000"})");
        const std::vector<Currency> currencies{Currency::fromJson(parse(R"({"code": "EUR", "rate": 1.1})"))};
        QCOMPARE(FormValidator(definition, VisibilityEvaluator(currencies, "EUR")).validate(answers),
                 (std::vector<ValidationError>{{"audit"}}));
        QVERIFY(FormValidator(definition, VisibilityEvaluator(currencies, "USD")).validate(answers).empty());
    }
};

// Creates a QCoreApplication rather than a GUI application, so the test runs on machines without a
// display.
QTEST_GUILESS_MAIN(FormValidatorTest)
#include "tst_form_validator.moc"
