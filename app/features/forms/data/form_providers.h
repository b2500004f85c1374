#pragma once
// The form engine's entries in the run's container.

#include "core/di/async_entry.h"
#include "features/forms/data/models/reference_records.h"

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

} // namespace tarnwell::forms
