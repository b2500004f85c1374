#pragma once
// One quote's screen: its information, the priced options of each underwriter as display rows,
// the actions its status allows, and proceed-to-bind.

#include "features/common/screen_state.h"
#include "features/quotes/data/models/quote.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tarnwell::quotes {
struct QuoteParams;

// One priced option as the table and the cards show it: underwriterName, status (OptionStatus),
// statusLabel, slipButton ("" for none) and three cells {present, limit, premium, priced, deductible}.
QVariantMap pricingRow(const QuoteOption& option);

// Amounts as the screen shows them: "$500", "$250,000", "$2M", "$2.5M", "N/A" for none.
QString _formatCurrency(std::optional<std::int64_t> amount);
// Integers and texts of plain digits are amounts; any other value counts as 0.
QString _formatCurrency(const nlohmann::ordered_json* value);
} // namespace tarnwell::quotes

namespace tarnwell::features {

// What the broker may do with a quote in its status.
class QuoteActionSet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("enum")
public:
    enum Value {
        None,          // nothing loaded
        Edit,          // edit only
        EditDuplicate, // edit or start a new quote of the same product
        Bind,          // proceed to bind, nothing else
        Bound,         // the bound notice only
    };
    Q_ENUM(Value)

    static Value forStatus(quotes::QuoteStatus::Value status);
};

class QuoteDetailScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString quoteId READ id WRITE setId NOTIFY paramsChanged)
    Q_PROPERTY(QString product READ product WRITE setProduct NOTIFY paramsChanged)
    Q_PROPERTY(QString title READ title NOTIFY paramsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // A QuoteStatus value.
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(bool showEditAction READ showEditAction NOTIFY changed)
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY changed)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    // A QuoteActionSet value.
    Q_PROPERTY(int actions READ actions NOTIFY changed)
    Q_PROPERTY(bool binding READ binding NOTIFY bindingChanged)
    Q_PROPERTY(QString productName READ productName NOTIFY changed)
public:
    explicit QuoteDetailScreenState(QObject* parent = nullptr);
    ~QuoteDetailScreenState() override;

    QString id() const { return m_id; }
    void setId(const QString& id);
    QString product() const { return m_product; }
    void setProduct(const QString& product);
    QString title() const;
    bool loading() const;
    bool refreshing() const;
    bool hasQuote() const;
    QString errorText() const;
    int status() const;
    QString statusLabel() const;
    bool showEditAction() const;
    QVariantList infoRows() const { return m_infoRows; }
    QVariantList options() const { return m_options; }
    int actions() const;
    bool binding() const { return m_binding; }
    QString productName() const { return m_productName; }

    // Pull-to-refresh, F5 and Retry: the quote loads again while the current one stays on show.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void proceedToBind();
    Q_INVOKABLE void editQuote();
    Q_INVOKABLE void duplicateQuote();
    // The slip viewer's inputs for one option: quoteId, product, underwriterId, underwriterName, isVri.
    Q_INVOKABLE QVariantMap slipArguments(int option) const;
    Q_INVOKABLE bool canOpenSlip(int option) const { return !slipArguments(option).isEmpty(); }

Q_SIGNALS:
    void paramsChanged();
    void changed();
    void bindingChanged();
    // A transient message for the broker, shown for the given time.
    void message(const QString& text, int milliseconds);

protected:
    void initState() override;

private:
    quotes::QuoteParams params() const;
    const quotes::Quote* quote() const;
    void update();
    void resolveProductName();
    QCoro::Task<> runProceedToBind();

    QString m_id;
    QString m_product;
    bool m_binding = false;
    QString m_productName;
    QVariantList m_infoRows;
    QVariantList m_options;
};

} // namespace tarnwell::features
