/*
 * Offers the container's product entry to a selector as code and title pairs, and routes a pick to
 * a new quote. Nothing is cached here: the getters read the entry at each call, and its change
 * signal is forwarded so that bindings read again. initState does not start a load; load() does.
 */
#include "features/quotes/providers/product_list_view.h"

#include "config/routes.h"
#include "core/di/container.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/models/reference_records.h"

namespace tarnwell::features {

ProductListView::ProductListView(QObject* parent)
    : ScreenState(parent)
{}

void ProductListView::initState()
{
    connect(forms::availableProductsProvider(*container()).notifier(), &di::EntrySignals::changed, this,
            &ProductListView::changed);
    // Bindings read without a container got loading as true and an empty list, so they are told to
    // read again now.
    Q_EMIT changed();
}

void ProductListView::load()
{
    auto* c = container();
    if (!c) return;
    auto& entry = forms::availableProductsProvider(*c);
    if (entry.hasError())
        entry.refresh();
    else
        entry.ensureLoaded();
}

bool ProductListView::loading() const
{
    auto* c = container();
    if (!c) return true;
    const auto& entry = forms::availableProductsProvider(*c);
    return !entry.hasValue() && !entry.hasError();
}

// Empty while a list is held, so a failed refresh does not hide the products behind an error.
QString ProductListView::errorText() const
{
    auto* c = container();
    if (!c || forms::availableProductsProvider(*c).hasValue()) return {};
    return forms::availableProductsProvider(*c).errorText();
}

QVariantList ProductListView::products() const
{
    QVariantList list;
    auto* c = container();
    if (!c || !forms::availableProductsProvider(*c).hasValue()) return list;
    for (const auto& p : forms::availableProductsProvider(*c).value())
        list.append(QVariantMap{{QStringLiteral("code"), p.code}, {QStringLiteral("title"), p.title}});
    return list;
}

void ProductListView::choose(const QString& code)
{
    if (auto* c = container()) c->routerProvider()->go(config::newQuoteLocation(code));
}

} // namespace tarnwell::features
