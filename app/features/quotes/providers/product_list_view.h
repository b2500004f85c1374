#pragma once
// The product selector's view of the products the broker may quote.

#include "features/common/screen_state.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnwell::features {

class ProductListView : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Each {code, title}, in the order the service sent them.
    Q_PROPERTY(QVariantList products READ products NOTIFY changed)
public:
    explicit ProductListView(QObject* parent = nullptr);

    bool loading() const;
    QString errorText() const;
    QVariantList products() const;

    // Loads the list when no load has happened yet; a failed list is asked again.
    Q_INVOKABLE void load();
    // Starts a new quote of the product.
    Q_INVOKABLE void choose(const QString& code);

Q_SIGNALS:
    void changed();

protected:
    void initState() override;
};

} // namespace tarnwell::features
