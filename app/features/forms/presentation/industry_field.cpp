/*
 * Reads industry search answers into code and name pairs and drives the field that shows them.
 * Typed text, or new inputs from the form, passes a debounce timer to a coroutine search whose
 * answer fills and opens the result list. A code standing in for its own name takes a separate
 * lookup that puts the real name in its place. Searches carry a serial number, so closing the list
 * or starting a newer search voids older answers, while the lookup has its own running flag.
 * Inputs take effect only from componentComplete() on, and after waiting both coroutines check
 * that the object still exists before they touch it.
 */
#include "features/forms/presentation/industry_field.h"

#include "core/api/api_client.h"
#include "core/di/container.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/log/log.h"

namespace tarnwell::forms {

namespace {

using json::Json;
using json::JsonObject;
using json::JsonPath;

// Checks the score and keeps nothing of it: 0.87, the text "0.87" and a missing score pass, while
// the text "high" throws and so rejects the match.
void readScore(const JsonObject& match)
{
    const Json* score = match.find("score");
    if (!score || score->is_number()) return;
    const JsonPath at = match.path().member("score");
    if (!score->is_string()) json::throwTypeError(at, "a number or the text of one", *score);
    bool ok = false;
    QString::fromStdString(score->get_ref<const std::string&>()).trimmed().toDouble(&ok);
    if (!ok) throw json::ParseError(at.toString(), "expected the text of a number");
}

// An unreadable code becomes 0 instead of an error: 5412.9 and the text " 5412 " both give 5412,
// "54-12" gives 0.
qint64 codeOf(const Json& value)
{
    if (value.is_number()) return json::truncatedInteger(value).value_or(0);
    bool ok = false;
    const qlonglong code = json::textForm(value).trimmed().toLongLong(&ok);
    return ok ? code : 0;
}

// The industries array of an answer, or nullptr when it has none.
const Json* industriesOf(const Json& body, const JsonPath& top)
{
    // The returned pointer reaches into body, so body must outlive it.
    const JsonObject answer(body, top);
    const auto result = answer.optionalObject("result");
    if (!result) return nullptr;
    const Json* industries = result->find("industries");
    if (industries && !industries->is_array())
        json::throwTypeError(result->path().member("industries"), "array", *industries);
    return industries;
}

} // namespace

IndustryResult IndustryResult::fromJson(const JsonObject& o)
{
    IndustryResult r;
    const Json* code = o.find("id");
    // industryWithCode() tries id and code in the same order; the two places have to stay in step.
    if (!code) code = o.find("code");
    if (code) r.code = codeOf(*code);
    // Both names must be text, whichever of them is shown.
    const auto name = o.optionalText("name");
    const auto industry = o.optionalText("industry");
    r.name = name ? *name : industry.value_or(QString());
    readScore(o);
    return r;
}

IndustryResult IndustryResult::fromJson(const Json& match)
{
    return fromJson(JsonObject(match, JsonPath()));
}

QVariantMap IndustryResult::toVariant() const
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("name"), name}};
}

std::vector<IndustryResult> industryResultsFromJson(const Json& body)
{
    const JsonPath top;
    const Json* industries = industriesOf(body, top);
    std::vector<IndustryResult> out;
    if (!industries) return out;
    out.reserve(industries->size());
    // The path is built from the root again so that an error inside a match names its position in
    // the list.
    const JsonPath result = top.member("result");
    const JsonPath at = result.member("industries");
    std::size_t i = 0;
    for (const Json& element : *industries)
        out.push_back(IndustryResult::fromJson(JsonObject(element, at.element(i++))));
    return out;
}

std::optional<IndustryResult> industryWithCode(const Json& body, qint64 code)
{
    const Json* industries = industriesOf(body, JsonPath());
    if (!industries) return std::nullopt;
    const JsonPath top;
    const JsonPath result = top.member("result");
    const JsonPath at = result.member("industries");
    std::size_t i = 0;
    for (const Json& element : *industries) {
        const std::size_t index = i++;
        // Elements that are not objects are passed over here, while industryResultsFromJson() has
        // them refused: a bad neighbour must not spoil a lookup.
        if (!element.is_object()) continue;
        auto found = element.find("id");
        if (found == element.end()) found = element.find("code");
        if (found == element.end() || codeOf(*found) != code) continue;
        // Only the hit is parsed in full, so a wrong score in another match does not matter. Of
        // several matches with the same code the first wins.
        return IndustryResult::fromJson(JsonObject(element, at.element(index)));
    }
    return std::nullopt;
}

} // namespace tarnwell::forms

namespace tarnwell::features {

namespace {

using log::Tag;

// An error text may span several lines; joined by spaces it stays one log line.
QString failureText(const std::exception& e)
{
    return QString::fromUtf8(e.what()).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

bool isInteger(const QString& text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

} // namespace

IndustryFieldState::IndustryFieldState(QObject* parent)
    : QObject(parent)
{
    // start() on a running timer restarts it, so a search goes out 500 ms after the last edit and
    // carries the last term.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { _search(m_pendingTerm); });
}

IndustryFieldState::~IndustryFieldState() = default;

void IndustryFieldState::setApiClient(api::ApiClient* client)
{
    m_client = client;
}

api::ApiClient* IndustryFieldState::_client() const
{
    // A client set by hand wins. The QPointer reads null once that client is destroyed, and then
    // the container is asked. The result can be null, which both coroutines turn into an ordinary
    // failure.
    if (m_client) return m_client;
    auto* container = di::Container::of(this);
    return container ? container->apiClientProvider() : nullptr;
}

QVariantList IndustryFieldState::results() const
{
    QVariantList out;
    for (const auto& r : m_results)
        out.append(r.toVariant());
    return out;
}

void IndustryFieldState::setCode(const QString& code)
{
    if (m_code == code) return;
    m_code = code;
    Q_EMIT inputsChanged();
    _applyNewInputsLater();
}

void IndustryFieldState::setName(const QString& name)
{
    if (m_name == name) return;
    m_name = name;
    Q_EMIT inputsChanged();
    _applyNewInputsLater();
}

// The form sets code and name one after the other: both are taken together once it is done.
void IndustryFieldState::_applyNewInputsLater()
{
    // Before completion the inputs are only stored. Afterwards the flag folds several setter calls
    // into one queued update, which sees the final code and name.
    if (!m_complete || m_inputsUpdatePending) return;
    m_inputsUpdatePending = true;
    QMetaObject::invokeMethod(this, &IndustryFieldState::_applyNewInputs, Qt::QueuedConnection);
}

void IndustryFieldState::componentComplete()
{
    m_complete = true;
    // The first inputs count as already applied: they fill the text and may start a lookup, but
    // cause no search and no focus request.
    m_previousCode = m_code;
    m_previousName = m_name;
    _setText(m_name);
    _lookupIndustryNameIfNeeded();
}

void IndustryFieldState::_applyNewInputs()
{
    // Cleared before any signal goes out, so a handler that sets an input again can queue another
    // update.
    m_inputsUpdatePending = false;
    if (m_code == m_previousCode && m_name == m_previousName) return;
    m_previousCode = m_code;
    m_previousName = m_name;

    _setText(m_name);
    const QString trimmedName = m_name.trimmed();
    // Code "5412" with the name "Accounting" is resolved; with the name "5412" or a blank one it
    // is not.
    if (isInteger(m_code) && !trimmedName.isEmpty() && !isInteger(trimmedName)) {
        // A resolved industry: nothing left to search for.
        _supersedeSearches();
        m_showResults = false;
        Q_EMIT changed();
        Q_EMIT searchStateChanged(trimmedName, {}, false);
        return;
    }
    const QString trimmedText = m_text.trimmed();
    if (trimmedText.size() >= minSearchLength) {
        if (!m_hasFocus) {
            // Runs from the event loop and tests the focus again, since the field may have gained
            // it in between. With this as context the call is dropped when the control is gone.
            QTimer::singleShot(0, this, [this] {
                if (!m_hasFocus) Q_EMIT focusRequested();
            });
        }
        _onSearch(trimmedText);
    }
    _lookupIndustryNameIfNeeded();
}

void IndustryFieldState::edit(const QString& text)
{
    if (m_text != text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    _onSearch(text);
}

void IndustryFieldState::_onSearch(const QString& text)
{
    m_debounce.stop();
    if (text.size() >= minSearchLength) {
        m_pendingTerm = text;
        m_debounce.start();
        return;
    }
    // Below two characters the list empties at once, without the debounce, and an answer still on
    // its way is voided.
    _supersedeSearches();
    m_results.clear();
    Q_EMIT resultsChanged();
    m_showResults = false;
    Q_EMIT changed();
    Q_EMIT searchStateChanged(text, {}, false);
}

// The term is taken by value because the coroutine goes on after its caller's argument is gone.
QCoro::Task<> IndustryFieldState::_search(QString term)
{
    QPointer<IndustryFieldState> self(this);
    // If search 7 is still waiting when search 8 starts, answer 7 compares 7 with 8 further down
    // and is dropped.
    const int serial = ++m_searchSerial;
    m_searching = true;
    Q_EMIT changed();

    std::vector<forms::IndustryResult> matches;
    std::optional<QString> failure;
    try {
        auto* client = _client();
        if (!client) throw std::runtime_error("no service client");
        const QString path = QStringLiteral("/naic/search");
        api::QueryParameters query{{QStringLiteral("term"), term}, {QStringLiteral("lang"), QStringLiteral("en")}};
        const api::Response response = co_await client->get(path, std::move(query));
        matches = forms::industryResultsFromJson(response.data);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (failure) log::line(Tag::Industry, QStringLiteral("Search error: ") + *failure);
    // self is tested first, because reading m_searchSerial needs a living object. A voided search
    // leaves m_searching alone: the flag belongs to a newer search or was already cleared by
    // _supersedeSearches().
    if (!self || serial != m_searchSerial) co_return;

    m_searching = false;
    if (failure) {
        // The form sees a failure as a closed list without results; the reason goes to the log
        // only.
        m_results.clear();
        Q_EMIT resultsChanged();
        m_showResults = false;
        Q_EMIT changed();
        Q_EMIT searchStateChanged(term, {}, false);
        co_return;
    }
    m_results = std::move(matches);
    Q_EMIT resultsChanged();
    m_showResults = !m_results.empty();
    Q_EMIT changed();
    _reportState(term, true, m_showResults);
}

void IndustryFieldState::select(int index)
{
    // A row index can be out of date once a newer answer has replaced the list.
    if (index < 0 || index >= int(m_results.size())) return;
    _selectIndustry(m_results[std::size_t(index)]);
}

void IndustryFieldState::_selectIndustry(const forms::IndustryResult& chosen)
{
    const forms::IndustryResult industry = chosen; // the list may change below
    _supersedeSearches();
    _setText(industry.name);
    m_showResults = false;
    Q_EMIT changed();
    Q_EMIT searchStateChanged(industry.name, {}, false);
    // Sent last, so its handlers find the text set and the list closed.
    Q_EMIT selected(industry.toVariant());
}

void IndustryFieldState::focusChanged(bool hasFocus)
{
    m_hasFocus = hasFocus;
    // The list stays open for 200 ms, so a click on a row that takes the focus away can still
    // reach select().
    if (!hasFocus) QTimer::singleShot(focusLossDelayMs, this, &IndustryFieldState::_onFocusLost);
}

void IndustryFieldState::_onFocusLost()
{
    // Only the visibility changes: the matches stay in m_results and are reported along with the
    // closed state.
    m_showResults = false;
    Q_EMIT changed();
    _reportState(m_text.trimmed(), true, false);
}

void IndustryFieldState::dismiss()
{
    _supersedeSearches();
    _onFocusLost();
}

void IndustryFieldState::_lookupIndustryNameIfNeeded()
{
    // Applies when the form has a bare code in both inputs, such as "5412" and "5412". One lookup
    // runs at a time; a code that arrives meanwhile is picked up when the running one ends.
    if (m_code.isEmpty() || m_name.isEmpty() || m_name != m_code || !isInteger(m_name) || m_lookingUp) return;
    m_lookingUp = true;
    Q_EMIT changed();
    _lookupIndustryByCode(m_code);
}

QCoro::Task<> IndustryFieldState::_lookupIndustryByCode(QString code)
{
    QPointer<IndustryFieldState> self(this);
    log::line(Tag::Industry, QStringLiteral("Looking up code: ") + code);
    std::optional<forms::IndustryResult> match;
    try {
        auto* client = _client();
        if (!client) throw std::runtime_error("no service client");
        const QString path = QStringLiteral("/naic/search");
        api::QueryParameters query{{QStringLiteral("term"), code}, {QStringLiteral("lang"), QStringLiteral("en")}};
        const api::Response response = co_await client->get(path, std::move(query));
        if (self) match = forms::industryWithCode(response.data, code.trimmed().toLongLong());
    } catch (const std::exception& e) {
        log::line(Tag::Industry,
                  QStringLiteral("Lookup failed for code ") + code + QStringLiteral(": ") + failureText(e));
    }
    if (!self) co_return;
    // Must be cleared before the lookup below is tried again, which would otherwise return at
    // once.
    m_lookingUp = false;
    Q_EMIT changed();
    if (code != m_code) {
        // The form moved on meanwhile: this answer would overwrite its newer industry.
        _lookupIndustryNameIfNeeded();
        co_return;
    }
    // Without a match, or after a failure, the field goes on showing the code and nothing is
    // reported as selected.
    if (!match) co_return;
    log::line(Tag::Industry, QStringLiteral("Found: ") + match->name + QStringLiteral(" for code ") + code);
    _setText(match->name);
    Q_EMIT selected(match->toVariant());
}

void IndustryFieldState::_setText(const QString& text)
{
    if (m_text == text) return;
    m_text = text;
    Q_EMIT textChanged();
}

void IndustryFieldState::_supersedeSearches()
{
    // Raising the serial makes a waiting search fail its comparison. No signal is sent from here,
    // so each caller emits changed() afterwards.
    m_debounce.stop();
    ++m_searchSerial;
    m_searching = false;
}

void IndustryFieldState::_reportState(const QString& term, bool withResults, bool isOpen)
{
    Q_EMIT searchStateChanged(term, withResults ? results() : QVariantList(), isOpen);
}

} // namespace tarnwell::features
