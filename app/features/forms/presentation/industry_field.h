#pragma once
// The industry question's control state: searches the industry classification as the broker
// types, looks a bare code up by name, and reports the chosen industry's integer code and name.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/json/json_reader.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace tarnwell::api {
class ApiClient;
}

namespace tarnwell::forms {

struct IndustryResult {
    qint64 code = 0;
    QString name;

    // Throws json::ParseError when a name is not text or a score is neither a number nor the
    // text of one.
    static IndustryResult fromJson(const json::JsonObject& match);
    static IndustryResult fromJson(const nlohmann::ordered_json& match);
    QVariantMap toVariant() const;
};

// The matches of a search answer in the order received; an answer without result or industries
// has none. Throws json::ParseError for a body, result, list or match of the wrong type.
std::vector<IndustryResult> industryResultsFromJson(const nlohmann::ordered_json& body);
// The match of a lookup answer whose code is exactly code, read alone: a search for a code also
// lists the longer codes that begin with it, and those are other industries.
std::optional<IndustryResult> industryWithCode(const nlohmann::ordered_json& body, qint64 code);

} // namespace tarnwell::forms

namespace tarnwell::features {

class IndustryFieldState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Inputs from the form; "" for none.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY inputsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY inputsChanged)
    // The field's content.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // Each {code, name}.
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool showResults READ showResults NOTIFY changed)
    Q_PROPERTY(bool lookingUp READ lookingUp NOTIFY changed)
public:
    static constexpr int debounceMs = 500;
    static constexpr int focusLossDelayMs = 200;
    static constexpr int minSearchLength = 2;

    explicit IndustryFieldState(QObject* parent = nullptr);
    ~IndustryFieldState() override;

    // Without one, the run's container gives its client when the control is created.
    void setApiClient(api::ApiClient* client);

    QString code() const { return m_code; }
    void setCode(const QString& code);
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString text() const { return m_text; }
    QVariantList results() const;
    bool searching() const { return m_searching; }
    bool showResults() const { return m_showResults; }
    bool lookingUp() const { return m_lookingUp; }

    // The broker changed the field's text.
    Q_INVOKABLE void edit(const QString& text);
    // A row of the result list was chosen.
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void focusChanged(bool hasFocus);
    // Escape: the list closes as on focus loss, and a search still running cannot open it again.
    Q_INVOKABLE void dismiss();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void inputsChanged();
    void textChanged();
    void changed();
    void resultsChanged();
    // {code: integer, name}
    void selected(const QVariantMap& industry);
    void searchStateChanged(const QString& term, const QVariantList& results, bool isOpen);
    // The field should take the keyboard focus.
    void focusRequested();

private:
    void _onSearch(const QString& text);
    QCoro::Task<> _search(QString term);
    void _selectIndustry(const forms::IndustryResult& industry);
    void _onFocusLost();
    void _applyNewInputsLater();
    void _applyNewInputs();
    void _lookupIndustryNameIfNeeded();
    QCoro::Task<> _lookupIndustryByCode(QString code);
    void _setText(const QString& text);
    // Drops a pending search and the answer of one in flight: the list was closed on purpose
    // and a late answer must not open it again.
    void _supersedeSearches();
    void _reportState(const QString& term, bool withResults, bool isOpen);
    api::ApiClient* _client() const;

    QPointer<api::ApiClient> m_client;
    bool m_complete = false;
    QString m_code;
    QString m_name;
    QString m_previousCode;
    QString m_previousName;
    bool m_inputsUpdatePending = false;

    QString m_text;
    bool m_hasFocus = false;
    QTimer m_debounce;
    QString m_pendingTerm;
    std::vector<forms::IndustryResult> m_results;
    bool m_searching = false;
    bool m_showResults = false;
    bool m_lookingUp = false;
    // Only the answer of the latest search may change the list.
    int m_searchSerial = 0;
};

} // namespace tarnwell::features
