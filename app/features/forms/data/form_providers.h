#pragma once
// The form engine's entries in the run's container.

#include "core/di/async_entry.h"
#include "features/forms/data/answers.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"

#include <memory>

#include <vector>

namespace tarnwell::di {
class Container;
}

namespace tarnwell::forms {

class DraftStore;
class FormRepository;

FormRepository* formRepositoryProvider(di::Container& container);
// The broker's unsubmitted answers, kept under the application's data folder.
DraftStore* draftStoreProvider(di::Container& container);
// The products the broker may quote, loaded once and refreshed on demand.
di::AsyncEntry<std::vector<ProductInfo>>& availableProductsProvider(di::Container& container);
// A product's questionnaire, per product code; Retry refreshes it.
di::AsyncEntry<std::shared_ptr<const FormDefinition>>& formDefinitionProvider(di::Container& container,
                                                                              const QString& product);
di::AsyncEntry<std::vector<Currency>>& currenciesProvider(di::Container& container);
di::AsyncEntry<std::vector<Country>>& countriesProvider(di::Container& container);
// The product's demo answer sets; a failure reads as no sets.
di::AsyncEntry<std::vector<Answers>>& demoDataProvider(di::Container& container, const QString& product);

} // namespace tarnwell::forms
