/*
 * Backs a company name field that screens what is entered against a sanctions search and offers
 * the companies found. Typing goes through edit and a debounce timer, while a name set from
 * outside and a retry search at once; all of them end in _search, which parses the response into
 * results and a screening state. Each search takes a new serial, and an answer whose serial is no
 * longer current is dropped. Methods that decide or close call _supersedeSearches first, so a late
 * response cannot reopen the list or change the state.
 */
#include "features/forms/presentation/company_field.h"

#include "core/api/api_client.h"
#include "core/di/container.h"
#include "core/log/log.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarnwell::forms {

namespace {

using json::Json;
using json::JsonObject;
using json::JsonPath;

// Uses the first address only and joins its non-empty parts, so a missing city gives "1 High
// Street, France". No address list, an empty one or a null first entry yields nothing; an address
// with all parts blank yields an empty text.
std::optional<QString> firstAddress(const JsonObject& match)
{
    const Json* addresses = match.find("Addresses");
    if (!addresses) return std::nullopt;
    const JsonPath at = match.path().member("Addresses");
    if (!addresses->is_array()) json::throwTypeError(at, "array", *addresses);
    if (addresses->empty() || addresses->front().is_null()) return std::nullopt;
    const JsonObject first(addresses->front(), at.element(0));
    QStringList parts;
    for (const char* key : {"Address", "City", "Country"}) {
        const QString part = first.text(key);
        if (!part.isEmpty()) parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

CompanyResult CompanyResult::fromJson(const JsonObject& match)
{
    CompanyResult r;
    r.name = match.text("Name");
    r.address = firstAddress(match);
    // Kept whole: copying it later recurses once per level.
    json::expectWithinDepth(match.json(), match.path());
    r.data = match.json();
    return r;
}

QVariantMap CompanyResult::toVariant() const
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("address"), address.value_or(QString())}};
}

// Matches come before entities in one list, and select relies on that order through its index. An
// answer without a result object is an empty list, not a failure.
std::vector<CompanyResult> companyResultsFromJson(const Json& body)
{
    const JsonObject answer(body, JsonPath());
    std::vector<CompanyResult> out;
    const auto result = answer.optionalObject("result");
    if (!result) return out;
    for (const char* key : {"Matches", "Entities"}) {
        const Json* list = result->find(key);
        if (!list) continue;
        const JsonPath at = result->path().member(key);
        if (!list->is_array()) json::throwTypeError(at, "array", *list);
        std::size_t i = 0;
        for (const Json& element : *list) {
            // The index advances for skipped elements too, so a path in an error names the
            // element's real position.
            const JsonPath here = at.element(i++);
            if (element.is_object()) out.push_back(CompanyResult::fromJson(JsonObject(element, here)));
        }
    }
    return out;
}

} // namespace tarnwell::forms

namespace tarnwell::features {

namespace {

using log::Tag;

QString failureText(const std::exception& e)
{
    // Line breaks are replaced so that a failure takes up one log line.
    return QString::fromUtf8(e.what()).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QVariantMap variantOf(const nlohmann::ordered_json& object)
{
    // Invalid UTF-8 is replaced here; the default handler would throw while a selection is being
    // made.
    const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().toVariantMap();
}

QVariantMap change(const QString& name, const char* sanctionsDeclined)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("sanctions-declined"), QString::fromLatin1(sanctionsDeclined)}};
}

} // namespace

CompanyFieldState::CompanyFieldState(QObject* parent)
    : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    // The term is read when the timer fires, so only the last text of a burst of typing is
    // searched.
    connect(&m_debounce, &QTimer::timeout, this, [this] { _search(m_pendingTerm); });
}

CompanyFieldState::~CompanyFieldState() = default;

void CompanyFieldState::setApiClient(api::ApiClient* client)
{
    m_client = client;
}

// A client set explicitly wins over the container's. The result may be null, which _search reports
// as a failed screening.
api::ApiClient* CompanyFieldState::_client() const
{
    if (m_client) return m_client;
    auto* container = di::Container::of(this);
    return container ? container->apiClientProvider() : nullptr;
}

QVariantList CompanyFieldState::results() const
{
    QVariantList out;
    for (const auto& r : m_results)
        out.append(r.toVariant());
    return out;
}

void CompanyFieldState::setName(const QString& name)
{
    if (m_name == name) return;
    m_name = name;
    Q_EMIT nameChanged();
    // Typing comes back as the name the field already shows; anything else was set elsewhere.
    if (!m_complete || name == m_text) return;
    _setText(name);
    _screenNewName(name);
}

void CompanyFieldState::_screenNewName(const QString& name)
{
    _supersedeSearches();
    m_results.clear();
    Q_EMIT resultsChanged();
    m_showResults = false;
    // A name set from outside is final, not half typed, so it skips the debounce.
    if (name.size() >= minSearchLength) {
        _search(name);
        return;
    }
    m_screening = SanctionsScreening::NotScreened;
    Q_EMIT changed();
}

void CompanyFieldState::retry()
{
    if (m_text.size() < minSearchLength) return;
    // Stops a waiting debounce, which would otherwise repeat the same search shortly afterwards.
    _supersedeSearches();
    _search(m_text);
}

void CompanyFieldState::componentComplete()
{
    m_complete = true;
    _setText(m_name);
}

void CompanyFieldState::edit(const QString& text)
{
    // The text must be updated before edited is emitted: when the owner writes the name back,
    // setName sees it equals the text and does not search again.
    _setText(text);
    Q_EMIT edited(change(text, "0"));
    _onSearch(text);
}

void CompanyFieldState::_onSearch(const QString& text)
{
    m_debounce.stop();
    if (text.size() < minSearchLength) {
        // Shorter text keeps the matches shown so far; a screening still on its way goes on.
        if (!m_searching && m_screening != SanctionsScreening::Screened) {
            m_screening = SanctionsScreening::NotScreened;
            Q_EMIT changed();
        }
        return;
    }
    m_pendingTerm = text;
    // Each call restarts the interval. A request already under way remains current until the timer
    // fires and _search takes a new serial.
    m_debounce.start();
    if (m_screening != SanctionsScreening::InProgress) {
        m_screening = SanctionsScreening::InProgress;
        Q_EMIT changed();
    }
}

// The term is taken by value because the coroutine outlives the call, and m_pendingTerm or m_text
// may change while it waits.
QCoro::Task<> CompanyFieldState::_search(QString term)
{
    QPointer<CompanyFieldState> self(this);
    const int serial = ++m_searchSerial;
    m_searching = true;
    m_screening = SanctionsScreening::InProgress;
    Q_EMIT changed();

    std::vector<forms::CompanyResult> matches;
    std::optional<QString> failure;
    try {
        auto* client = _client();
        // Thrown inside the try so that a missing client ends like a failed request or an
        // unreadable body: logged, with the state unavailable.
        if (!client) throw std::runtime_error("no service client");
        const QString path = QStringLiteral("/sanctions/search");
        api::QueryParameters query{{QStringLiteral("q"), term}};
        const api::Response response = co_await client->get(path, std::move(query));
        matches = forms::companyResultsFromJson(response.data);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (failure) log::line(Tag::Company, QStringLiteral("Search error: ") + *failure);
    // The field may have been destroyed during the wait, so self is tested before any member is
    // read. If a search with serial 1 returns after serial 2 has started, its results are
    // discarded here.
    if (!self || serial != m_searchSerial) co_return;

    m_searching = false;
    if (failure) {
        m_results.clear();
        Q_EMIT resultsChanged();
        m_screening = SanctionsScreening::Unavailable;
    } else {
        m_screening = SanctionsScreening::Screened;
        m_results = std::move(matches);
        Q_EMIT resultsChanged();
        // An empty result does not open the list, nor does it close one already open.
        if (!m_results.empty()) m_showResults = true;
    }
    Q_EMIT changed();
}

void CompanyFieldState::select(int index)
{
    // The index comes from the caller and may refer to a list that has since been replaced.
    if (index < 0 || index >= int(m_results.size())) return;
    _selectCompany(m_results[std::size_t(index)]);
}

void CompanyFieldState::_selectCompany(const forms::CompanyResult& chosen)
{
    const forms::CompanyResult company = chosen; // the list may change below
    _supersedeSearches();
    // Set before edited is emitted, for the same reason as in edit: the name coming back must not
    // start a new screening.
    _setText(company.name);
    m_showResults = false;
    Q_EMIT changed();
    QVariantMap selection = change(company.name, "1");
    selection.insert(QStringLiteral("data"), variantOf(company.data));
    Q_EMIT edited(selection);
}

void CompanyFieldState::declineSanctions()
{
    _declineSanctions();
}

void CompanyFieldState::_declineSanctions()
{
    _supersedeSearches();
    m_showResults = false;
    Q_EMIT changed();
    Q_EMIT edited(change(m_text, "0"));
}

// Hides the list but keeps the text and the matches, and reports no edit.
void CompanyFieldState::close()
{
    _supersedeSearches();
    m_showResults = false;
    Q_EMIT changed();
}

void CompanyFieldState::_setText(const QString& text)
{
    if (m_text == text) return;
    m_text = text;
    Q_EMIT textChanged();
}

// Does not cancel a running request; raising the serial makes its answer stale. No signal is
// emitted here, so callers must emit changed themselves or go on to _search, which does.
void CompanyFieldState::_supersedeSearches()
{
    m_debounce.stop();
    ++m_searchSerial;
    m_searching = false;
    // The broker decided on the matches shown; a superseded screening is no longer pending.
    if (m_screening == SanctionsScreening::InProgress) m_screening = SanctionsScreening::Screened;
}

} // namespace tarnwell::features
