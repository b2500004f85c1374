#pragma once
// The company question's control state: reports the typed name at once and screens it against
// the sanctions list after a pause; the broker confirms a listed match or declines them all.

#include "core/json/json_reader.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace tarnwell::api {
class ApiClient;
}

namespace tarnwell::forms {

struct CompanyResult {
    QString name;
    // Address, City and Country of the first address, the non-empty ones joined with ", ".
    std::optional<QString> address;
    // The match as received.
    nlohmann::ordered_json data;

    // Throws json::ParseError for a name or address part that is not text, Addresses that are
    // no array, or a first address that is neither an object nor null.
    static CompanyResult fromJson(const json::JsonObject& match);
    // {name, address ("" for none), data}
    QVariantMap toVariant() const;
};

// The object elements of result.Matches, then those of result.Entities; other elements are
// skipped. Throws json::ParseError for a body, result or list of the wrong type and for a bad match.
std::vector<CompanyResult> companyResultsFromJson(const nlohmann::ordered_json& body);

} // namespace tarnwell::forms

namespace tarnwell::features {

// Where the screening of the shown name stands. A failed or unfinished screening must never
// read as a clean one.
class SanctionsScreening : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("enum")
public:
    enum Value {
        NotScreened, // no name to screen (empty or too short)
        InProgress,  // a screening is pending or on its way
        Screened,    // the service answered; matches, if any, are in results
        Unavailable, // the screening failed: the broker may retry
    };
    Q_ENUM(Value)
};

class CompanyFieldState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The name stored for the question; "" for none.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The field's content.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // Each {name, address}.
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool showResults READ showResults NOTIFY changed)
    Q_PROPERTY(tarnwell::features::SanctionsScreening::Value screening READ screening NOTIFY changed)
public:
    static constexpr int debounceMs = 700;
    static constexpr int minSearchLength = 3;

    explicit CompanyFieldState(QObject* parent = nullptr);
    ~CompanyFieldState() override;

    // Without one, the run's container gives its client when the control is created.
    void setApiClient(api::ApiClient* client);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QString text() const { return m_text; }
    QVariantList results() const;
    bool searching() const { return m_searching; }
    bool showResults() const { return m_showResults; }
    SanctionsScreening::Value screening() const { return m_screening; }

    // The broker changed the field's text.
    Q_INVOKABLE void edit(const QString& text);
    // "Select" on a row of the matches.
    Q_INVOKABLE void select(int index);
    // "None of these match".
    Q_INVOKABLE void declineSanctions();
    // The close button of the warning.
    Q_INVOKABLE void close();
    // Screens the shown name again after a failed screening.
    Q_INVOKABLE void retry();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void nameChanged();
    void textChanged();
    void changed();
    void resultsChanged();
    // {name, "sanctions-declined": "0" or "1", data (after "Select")}
    void edited(const QVariantMap& change);

private:
    void _onSearch(const QString& text);
    // A name that did not come from typing here (voice, demo data, undo): the matches shown
    // belong to the old name, and the new one is screened at once.
    void _screenNewName(const QString& name);
    QCoro::Task<> _search(QString term);
    void _selectCompany(const forms::CompanyResult& company);
    void _declineSanctions();
    void _setText(const QString& text);
    // The broker closed the panel: a pending search and the answer of one in flight must not
    // open it again.
    void _supersedeSearches();
    api::ApiClient* _client() const;

    QPointer<api::ApiClient> m_client;
    bool m_complete = false;
    QString m_name;
    QString m_text;
    QTimer m_debounce;
    QString m_pendingTerm;
    std::vector<forms::CompanyResult> m_results;
    bool m_searching = false;
    bool m_showResults = false;
    SanctionsScreening::Value m_screening = SanctionsScreening::NotScreened;
    // Only the answer of the latest search may change the list.
    int m_searchSerial = 0;
};

} // namespace tarnwell::features
