/*
 * Builds the address of a rendered quote slip and tracks what a web view reports while showing it.
 * A start reads the token, derives the host, asks which languages exist and then loads the page,
 * in that order because the address needs all of them. Loads and reloads both take their address
 * from one helper that reads the token anew, and serial counters let a later request supersede one
 * still waiting. Page events, console lines and main frame failures come back through the
 * invokable methods and end in the shared loading flag and error text, which the view rereads on
 * changed().
 */
#include "features/quotes/presentation/slip_viewer_screen_state.h"

#include "config/environment.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/json/json_text.h"
#include "core/log/log.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace tarnwell::quotes {

using log::Tag;

QString slipHostUrl(const QUrl& baseUrl)
{
    QString host = baseUrl.scheme() + QStringLiteral("://") + baseUrl.host();
    // Used when the address names no port, so an https base without one yields 443 and gets no
    // suffix, while https with port 8443 ends in ":8443".
    const int implied = baseUrl.scheme() == QLatin1String("https") ? 443 : 80;
    const int port = baseUrl.port(implied);
    if (port != 80 && port != 443) host += QLatin1Char(':') + QString::number(port);
    return host;
}

QUrl slipAddress(const QString& hostUrl, const QString& quoteId, qint64 underwriterId, const QString& language,
                 const QString& accessToken)
{
    // Each text value is encoded on its own, so a slash in the quote id stays inside its path
    // segment and an "&" or "+" in the token cannot split or alter the query.
    const auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    return QUrl(hostUrl + QStringLiteral("/product/slip/") + enc(quoteId) + QStringLiteral("?u=")
                    + QString::number(underwriterId) + QStringLiteral("&sliplang=") + enc(language)
                    + QStringLiteral("&jwt=") + enc(accessToken),
                QUrl::StrictMode);
}

QString withoutToken(const QUrl& address)
{
    // Works on a copy: the caller's address keeps its token and remains loadable.
    QUrl url(address);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("jwt"));
    url.setQuery(query);
    return url.toString();
}

QStringList slipLanguagesFrom(const nlohmann::ordered_json* result)
{
    // A missing result and a JSON null are treated alike. An empty array is different: it passes
    // through the loop below and returns an empty list.
    if (!result || result->is_null()) return {QStringLiteral("en"), QStringLiteral("es")};
    if (!result->is_array()) return {QStringLiteral("en")};
    QStringList languages;
    for (const auto& v : *result)
        languages.append(json::textForm(v));
    return languages;
}

} // namespace tarnwell::quotes

namespace tarnwell::features {

using log::Tag;

SlipViewerScreenState::SlipViewerScreenState(QObject* parent)
    : ScreenState(parent)
{}

SlipViewerScreenState::~SlipViewerScreenState() = default;

QString SlipViewerScreenState::title() const
{
    return (m_isVri ? QStringLiteral("VRI - ") : QStringLiteral("Quote Slip - ")) + m_underwriterName;
}

void SlipViewerScreenState::initState()
{
    _initSlipViewer();
}

QCoro::Task<> SlipViewerScreenState::_initSlipViewer()
{
    // The screen can be destroyed while a coroutine is suspended, so self is tested after an await
    // before members are touched again.
    QPointer<SlipViewerScreenState> self(this);
    // A retry while an earlier start still waits supersedes it.
    const int start = ++m_startSerial;
    auto* tokens = container()->tokenManagerProvider();
    std::optional<QString> token;
    try {
        // This read only establishes that there is a token at all; expiry is dealt with when the
        // page address is built. If it throws, token stays empty and the start ends as not
        // authenticated.
        token = co_await tokens->accessToken();
    } catch (const std::exception& e) {
        log::line(Tag::Slip, QStringLiteral("Could not read the access token: ") + QString::fromUtf8(e.what()));
    }
    // If retry() runs during the first start's wait, the serial goes from 1 to 2; the first start
    // resumes holding 1 and leaves without touching the newer start's state.
    if (!self || start != m_startSerial) co_return;
    m_accessToken = token && !token->isEmpty() ? token : std::nullopt;
    if (!m_accessToken) {
        m_errorText = tr("Not authenticated");
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    m_hostUrl = quotes::slipHostUrl(QUrl(config::EnvironmentConfig::baseUrl()));
    // Must finish before the load, since it may change m_selectedLanguage, which goes into the
    // address.
    co_await _fetchAvailableLanguages();
    if (!self || start != m_startSerial) co_return;
    co_await _loadSlip();
}

QCoro::Task<> SlipViewerScreenState::_fetchAvailableLanguages()
{
    QPointer<SlipViewerScreenState> self(this);
    const QString path = QStringLiteral("/form/slip/") + QString::fromLatin1(QUrl::toPercentEncoding(m_product))
                         + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(m_quoteId))
                         + QStringLiteral("/languages/") + QString::number(m_underwriterId);
    // The outcome is collected in locals, so no member is written until self has been tested
    // below.
    QStringList languages;
    bool failed = false;
    try {
        const api::Response response = co_await container()->apiClientProvider()->get(path);
        // Stays null when the answer is not an object or has no "result"; slipLanguagesFrom then
        // offers its default pair.
        const nlohmann::ordered_json* result = nullptr;
        if (response.data.is_object()) {
            auto it = response.data.find("result");
            if (it != response.data.end()) result = &*it;
        }
        languages = quotes::slipLanguagesFrom(result);
    } catch (const std::exception& e) {
        failed = true;
        log::line(Tag::Slip, QStringLiteral("Could not fetch slip languages: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (failed) {
        m_availableLanguages = {QStringLiteral("en")};
    } else {
        m_availableLanguages = languages;
        // English wins wherever it stands in the list; otherwise the first entry is taken, so
        // "es", "pt" selects "es". An empty list leaves the selection as it was.
        if (languages.contains(QStringLiteral("en")))
            m_selectedLanguage = QStringLiteral("en");
        else if (!languages.isEmpty())
            m_selectedLanguage = languages.first();
    }
    Q_EMIT changed();
}

// Checks expiry, refreshes if needed, then reads the token. A refused refresh, an exception and an
// empty token all come out as no value, so the caller has one case to handle.
QCoro::Task<std::optional<QString>> SlipViewerScreenState::_currentAccessToken()
{
    QPointer<SlipViewerScreenState> self(this);
    auto* tokens = container()->tokenManagerProvider();
    auto* auth = container()->authServiceProvider();
    try {
        // The page is not fetched through the API client, so nothing else renews the token it carries.
        if (co_await tokens->isTokenExpired()) {
            log::line(Tag::Slip, QStringLiteral("Access token expired, refreshing it before loading the slip"));
            const bool refreshed = co_await auth->refreshToken();
            if (!self) co_return std::nullopt;
            if (!refreshed) {
                log::line(Tag::Slip, QStringLiteral("Token refresh failed"));
                co_return std::nullopt;
            }
        }
        const auto token = co_await tokens->accessToken();
        if (token && !token->isEmpty()) co_return token;
    } catch (const std::exception& e) {
        log::line(Tag::Slip, QStringLiteral("Could not read the access token: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// Ends a load that has no token. m_hostUrl is kept, and retry() goes through the whole start
// again.
void SlipViewerScreenState::_notAuthenticated()
{
    m_accessToken.reset();
    m_errorText = tr("Not authenticated");
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QUrl>> SlipViewerScreenState::_addressWithCurrentToken()
{
    QPointer<SlipViewerScreenState> self(this);
    // Loads and reloads share this counter: if a language change raises it from 4 to 5 while a
    // reload waits, the reload finds 5 and gives up.
    const int load = ++m_loadRequest;
    // Read at each load: a page opened long after the screen would otherwise carry a dead token.
    const auto token = co_await _currentAccessToken();
    // A superseded request returns before the token test, so it cannot put an error over the state
    // of the newer one.
    if (!self || load != m_loadRequest) co_return std::nullopt;
    if (!token) {
        _notAuthenticated();
        co_return std::nullopt;
    }
    m_accessToken = token;
    // The language is read after the wait, so the address carries the latest selection.
    // Dereferencing m_hostUrl relies on both callers having tested it.
    co_return quotes::slipAddress(*m_hostUrl, m_quoteId, m_underwriterId, m_selectedLanguage, *m_accessToken);
}

QCoro::Task<> SlipViewerScreenState::_loadSlip()
{
    if (!m_hostUrl) co_return;
    QPointer<SlipViewerScreenState> self(this);
    const auto fresh = co_await _addressWithCurrentToken();
    if (!self || !fresh) co_return;
    const QUrl address = *fresh;
    log::line(Tag::Slip, QStringLiteral("Loading URL: ") + quotes::withoutToken(address));
    log::line(Tag::Slip, QStringLiteral("Host URL derived from baseUrl: ") + config::EnvironmentConfig::baseUrl());
    m_pageUrl = address;
    m_shownUrl = address;
    // Raised before pageChanged() because the address, the serial and hasWebView are all reread on
    // that signal. The first increment is also what makes hasWebView() true and reload()
    // effective.
    ++m_loadSerial;
    Q_EMIT pageChanged();
    Q_EMIT changed();
}

QCoro::Task<> SlipViewerScreenState::_reloadSlip()
{
    if (!hasWebView() || !m_hostUrl) co_return;
    QPointer<SlipViewerScreenState> self(this);
    const auto fresh = co_await _addressWithCurrentToken();
    if (!self || !fresh) co_return;
    const QUrl address = *fresh;
    // With token and language unchanged the address is identical and the view just reloads. A
    // renewed token gives a different address, which is sent through renewRequested(); m_pageUrl
    // is left alone, as changing it would call for a new web view.
    if (address == m_shownUrl) {
        Q_EMIT reloadRequested();
        co_return;
    }
    log::line(Tag::Slip, QStringLiteral("Loading URL: ") + quotes::withoutToken(address));
    m_shownUrl = address;
    Q_EMIT renewRequested(address);
}

void SlipViewerScreenState::_onLanguageChanged(const QString& language)
{
    // Besides refusing unknown languages, this ensures the host is known: the list is only filled
    // after m_hostUrl has been set.
    if (!m_availableLanguages.contains(language)) return;
    m_selectedLanguage = language;
    m_loading = true;
    m_errorText.reset();
    Q_EMIT changed();
    // The returned task is dropped on purpose; a QCoro task starts at once and carries on without
    // its handle.
    _loadSlip();
}

void SlipViewerScreenState::reload()
{
    _reloadSlip();
}

void SlipViewerScreenState::retry()
{
    m_errorText.reset();
    m_loading = true;
    Q_EMIT changed();
    _initSlipViewer();
}

void SlipViewerScreenState::pageStarted()
{
    m_loading = true;
    Q_EMIT changed();
}

// Clears only the loading flag, so an error reported during the load stays visible after the page
// finishes.
void SlipViewerScreenState::pageFinished()
{
    m_loading = false;
    Q_EMIT changed();
}

// Common end of subresource and main frame failures. Each call replaces the previous error text,
// so the last failure is the one shown; type, address and mainFrame go to the log only.
void SlipViewerScreenState::resourceError(const QString& description, int code, const QString& type,
                                          const QUrl& failingUrl, bool mainFrame)
{
    log::line(Tag::Slip, QStringLiteral("WebView error: ") + description);
    log::line(Tag::Slip, QStringLiteral("Error code: ") + QString::number(code));
    log::line(Tag::Slip, QStringLiteral("Error type: ") + type);
    log::line(Tag::Slip, QStringLiteral("Failed URL: ") + quotes::withoutToken(failingUrl));
    log::line(Tag::Slip,
              QStringLiteral("Is for main frame: ") + (mainFrame ? QStringLiteral("true") : QStringLiteral("false")));
    m_errorText = description + QStringLiteral(" (code: ") + QString::number(code) + QLatin1Char(')');
    m_loading = false;
    Q_EMIT changed();
}

// Listens in the capture phase, the final true, because error events of elements do not bubble up
// to window. Errors whose target is window itself are script exceptions and are skipped. The line
// written, such as "tarnwell-resource-error 404 img" plus the address, must keep matching the
// pattern in consoleMessage(); -2 stands in when the second request gets no response.
QString SlipViewerScreenState::resourceWatchScript()
{
    // The page's failed images, styles and scripts, with the status a second request gets for them:
    // the engine reports only the page's own failures.
    return QStringLiteral("window.addEventListener('error', function (e) {"
                          "  var t = e.target; if (!t || t === window) return;"
                          "  var u = t.currentSrc || t.src || t.href; if (!u) return;"
                          "  var k = (t.tagName || 'resource').toLowerCase();"
                          "  fetch(u, {cache: 'no-store'}).then(function (r) {"
                          "    console.error('tarnwell-resource-error ' + r.status + ' ' + k + ' ' + u);"
                          "  }, function () { console.error('tarnwell-resource-error -2 ' + k + ' ' + u); });"
                          "}, true);");
}

void SlipViewerScreenState::consoleMessage(int level, const QString& message)
{
    // The page's own console lines are not logged: they may carry the slip address, token included.
    static const QRegularExpression failed(QStringLiteral("^tarnwell-resource-error (-?\\d+) ([a-z0-9]+) (\\S+)$"));
    const auto match = failed.match(message);
    if (!match.hasMatch()) return;
    const int status = match.captured(1).toInt();
    const QString element = match.captured(2);
    const QUrl url(match.captured(3));
    // The status sorts the failure: 200 to 299 means the content came but was unusable, another
    // positive value such as 404 is reported as an http error, and zero or less, such as the
    // script's -2, as a connection failure.
    if (status >= 200 && status < 300) {
        // It arrived whole, so the page could not use what came: an image that does not decode,
        // a style or script of the wrong type. Chromium's code for content it could not decode.
        const QString what = element == QLatin1String("img") ? QStringLiteral("The image could not be decoded")
                                                             : QStringLiteral("The resource could not be read");
        resourceError(what, -330, QStringLiteral("decode"), url, false);
    } else if (status > 0) {
        resourceError(QStringLiteral("The server responded with a status of %1").arg(status), status,
                      QStringLiteral("http"), url, false);
    } else {
        resourceError(QStringLiteral("The resource could not be loaded"), status, QStringLiteral("connection"), url,
                      false);
    }
}

// Turns the engine's description into plain text before reporting it. "<b>Not found</b>: " loses
// its tags, then the outer space, then the colon, leaving "Not found"; trimming has to come before
// the colon test, which looks at the last character only.
void SlipViewerScreenState::mainFrameFailed(const QString& description, int code, const QString& type, const QUrl& url)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = description;
    text.remove(tags);
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    resourceError(text, code, type, url, true);
}

} // namespace tarnwell::features
