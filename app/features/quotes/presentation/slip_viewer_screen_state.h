#pragma once
// The quote slip of one underwriter's option, as the service renders it: the page address with
// the broker's token, the slip languages, and what the web view reports while it loads.

#include "features/common/screen_state.h"

#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwell::quotes {
// Scheme, host and the port unless the scheme implies it; the path is dropped.
QString slipHostUrl(const QUrl& baseUrl);
QUrl slipAddress(const QString& hostUrl, const QString& quoteId, qint64 underwriterId, const QString& language,
                 const QString& accessToken);
// The address with its jwt parameter left out, for the log.
QString withoutToken(const QUrl& address);
// The languages answer's result: absent or null offers both, a list its texts, anything else English.
QStringList slipLanguagesFrom(const nlohmann::ordered_json* result);
} // namespace tarnwell::quotes

namespace tarnwell::features {

class SlipViewerScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString quoteId MEMBER m_quoteId NOTIFY inputsChanged)
    Q_PROPERTY(QString product MEMBER m_product NOTIFY inputsChanged)
    Q_PROPERTY(int underwriterId MEMBER m_underwriterId NOTIFY inputsChanged)
    Q_PROPERTY(QString underwriterName MEMBER m_underwriterName NOTIFY inputsChanged)
    Q_PROPERTY(bool isVri MEMBER m_isVri NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QStringList availableLanguages READ availableLanguages NOTIFY changed)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage NOTIFY changed)
    // The page to show; a new address (or the same one with a new loadSerial) means a new web view.
    // Reloads keep the view: see reloadRequested and renewRequested.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageChanged)
    Q_PROPERTY(int loadSerial READ loadSerial NOTIFY pageChanged)
    Q_PROPERTY(bool hasWebView READ hasWebView NOTIFY pageChanged)
public:
    explicit SlipViewerScreenState(QObject* parent = nullptr);
    ~SlipViewerScreenState() override;

    QString title() const;
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText.value_or(QString()); }
    bool hasError() const { return m_errorText.has_value(); }
    QStringList availableLanguages() const { return m_availableLanguages; }
    QString selectedLanguage() const { return m_selectedLanguage; }
    QUrl pageUrl() const { return m_pageUrl; }
    int loadSerial() const { return m_loadSerial; }
    bool hasWebView() const { return m_loadSerial > 0; }

    Q_INVOKABLE bool offers(const QString& language) const { return m_availableLanguages.contains(language); }
    Q_INVOKABLE void _onLanguageChanged(const QString& language);
    Q_INVOKABLE void retry();
    // The refresh button: the current page again, in the current web view.
    Q_INVOKABLE void reload();
    // Events of the current web view.
    Q_INVOKABLE void pageStarted();
    Q_INVOKABLE void pageFinished();
    Q_INVOKABLE void resourceError(const QString& description, int code, const QString& type, const QUrl& failingUrl,
                                   bool mainFrame);
    // A console line of the page; the watch script reports failed subresources there.
    Q_INVOKABLE void consoleMessage(int level, const QString& message);
    // The page itself failed; type is the engine's error domain in a word.
    Q_INVOKABLE void mainFrameFailed(const QString& description, int code, const QString& type, const QUrl& url);
    Q_INVOKABLE static QString resourceWatchScript();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void pageChanged();
    // The current web view loads its page again, from the same address.
    void reloadRequested();
    // The current web view loads its page from a new address: the token in it was renewed.
    void renewRequested(const QUrl& address);

protected:
    void initState() override;

private:
    QCoro::Task<> _initSlipViewer();
    QCoro::Task<> _fetchAvailableLanguages();
    QCoro::Task<> _loadSlip();
    QCoro::Task<> _reloadSlip();
    // The access token as it is now, renewed first when it has run out; none when there is none.
    QCoro::Task<std::optional<QString>> _currentAccessToken();
    // The page address with a token read now; none when the token is missing or a newer load began.
    QCoro::Task<std::optional<QUrl>> _addressWithCurrentToken();
    void _notAuthenticated();

    QString m_quoteId;
    QString m_product;
    int m_underwriterId = 0;
    QString m_underwriterName;
    bool m_isVri = false;

    bool m_loading = true;
    std::optional<QString> m_errorText;
    QStringList m_availableLanguages;
    QString m_selectedLanguage = QStringLiteral("en");
    std::optional<QString> m_accessToken;
    std::optional<QString> m_hostUrl;
    QUrl m_pageUrl;
    // The address the current web view was last told to load.
    QUrl m_shownUrl;
    int m_loadSerial = 0;
    int m_startSerial = 0;
    // A later load or reload supersedes one still waiting for its token.
    int m_loadRequest = 0;
};

} // namespace tarnwell::features
