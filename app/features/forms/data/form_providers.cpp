/*
 * Builds the forms feature's repository, draft store and loadable entries on request and registers
 * them in the given container. The repository comes from the container's API client, and each
 * loadable entry asks for the repository first, then wraps one of its coroutines. Questionnaires
 * and demo sets are held per product code, the other lists once per container. The entries watch
 * the repository through a QPointer rather than own it.
 */
#include "features/forms/data/form_providers.h"

#include "core/di/container.h"
#include "core/platform/secure_storage.h"
#include "features/forms/data/draft_store.h"
#include "features/forms/data/form_repository.h"

#include <QPointer>
#include <QStandardPaths>

namespace tarnwell::forms {

FormRepository* formRepositoryProvider(di::Container& container)
{
    // Only the address of this variable matters: it identifies the entry in the container. Each
    // provider needs a static of its own, because two providers sharing one address would ask for
    // the same entry under different types.
    static const char key = 0;
    return container.single<FormRepository>(&key,
                                            [&container] { return new FormRepository(container.apiClientProvider()); });
}

DraftStore* draftStoreProvider(di::Container& container)
{
    static const char key = 0;
    return container.single<DraftStore>(&key, [&container] {
        // A local is enough here, since the store takes its own handle on the channel during
        // construction and does not keep this pointer.
        platform::SecureStorage storage(container.channels());
        return new DraftStore(&storage, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                            + QStringLiteral("/drafts"));
    });
}

di::AsyncEntry<std::vector<ProductInfo>>& availableProductsProvider(di::Container& container)
{
    static const char key = 0;
    return container.entry<std::vector<ProductInfo>>(&key, [&container] {
        QPointer<FormRepository> repository(formRepositoryProvider(container));
        return [repository]() -> QCoro::Task<std::vector<ProductInfo>> {
            // The check runs when a load starts, which may be long after the entry was made.
            // Thrown inside a coroutine, the error reaches whoever awaits the task.
            if (!repository) throw std::runtime_error("The form repository is gone");
            co_return co_await repository->getAvailableProducts();
        };
    });
}

di::AsyncEntry<std::shared_ptr<const FormDefinition>>& formDefinitionProvider(di::Container& container,
                                                                              const QString& product)
{
    static const char key = 0;
    using Value = std::shared_ptr<const FormDefinition>;
    return container.family<QString, Value>(&key).get(product, [&container](const QString& code) {
        QPointer<FormRepository> repository(formRepositoryProvider(container));
        // The code is captured by value because the loader outlives this call. Captures live in
        // the lambda object, not in the coroutine's frame, so they are used up before the first
        // suspension; reading one after a co_await would need the lambda to be still alive.
        return [repository, code]() -> QCoro::Task<Value> {
            if (!repository) throw std::runtime_error("The form repository is gone");
            co_return co_await repository->getFormDefinition(code);
        };
    });
}

di::AsyncEntry<std::vector<Currency>>& currenciesProvider(di::Container& container)
{
    static const char key = 0;
    return container.entry<std::vector<Currency>>(&key, [&container] {
        QPointer<FormRepository> repository(formRepositoryProvider(container));
        return [repository]() -> QCoro::Task<std::vector<Currency>> {
            if (!repository) throw std::runtime_error("The form repository is gone");
            co_return co_await repository->getCurrencies();
        };
    });
}

di::AsyncEntry<std::vector<Country>>& countriesProvider(di::Container& container)
{
    static const char key = 0;
    return container.entry<std::vector<Country>>(&key, [&container] {
        QPointer<FormRepository> repository(formRepositoryProvider(container));
        return [repository]() -> QCoro::Task<std::vector<Country>> {
            if (!repository) throw std::runtime_error("The form repository is gone");
            co_return co_await repository->getCountries();
        };
    });
}

di::AsyncEntry<std::vector<Answers>>& demoDataProvider(di::Container& container, const QString& product)
{
    static const char key = 0;
    // One entry per product code: asking again with the same code reaches the same loaded sets,
    // another code gets its own.
    return container.family<QString, std::vector<Answers>>(&key).get(product, [&container](const QString& code) {
        QPointer<FormRepository> repository(formRepositoryProvider(container));
        return [repository, code]() -> QCoro::Task<std::vector<Answers>> {
            if (!repository) throw std::runtime_error("The form repository is gone");
            co_return co_await repository->getDemoData(code);
        };
    });
}

} // namespace tarnwell::forms
