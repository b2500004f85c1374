#include "quote_form_screen_state.h"

#include "config/routes.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/json/json_text.h"
#include "core/log/log.h"
#include "core/platform/speech_recognizer.h"
#include "features/forms/data/draft_store.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/form_repository.h"
#include "features/forms/logic/form_validator.h"
#include "features/forms/presentation/dynamic_form_widget.h"
#include "features/quotes/providers/quotes_provider.h"

#include <QLocale>
#include <QStringList>
#include <QTimer>

namespace tarnwell::features {

namespace {

using forms::Answers;
using forms::Json;
using log::Tag;

constexpr std::size_t kUndoDepth = 200;
// Long enough that typing does not write on every keystroke, short enough that a crash loses little.
constexpr int kDraftDelayMs = 700;
constexpr int kSpeechPauseMs = 900;

QString logValue(const Json& value)
{
    return value.is_null() ? QStringLiteral("null") : log::redactedText(value);
}

// Text the broker types arrives a keystroke at a time: those reports merge into one undo step.
bool mergesKeystrokes(forms::FieldControl control)
{
    switch (control) {
    case forms::FieldControl::Text:
    case forms::FieldControl::TextArea:
    case forms::FieldControl::Number:
    case forms::FieldControl::Money:
    case forms::FieldControl::Company:
        return true;
    default:
        return false;
    }
}

// A demo set's limits may come as texts: a text that is a whole integer is stored as that integer.
Json demoValue(const std::string& key, const Json& value)
{
    if (key.rfind("limit", 0) != 0 || !value.is_string()) return value;
    const QString text = QString::fromStdString(value.get<std::string>());
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? Json(static_cast<std::int64_t>(n)) : value;
}

// The id the service gave a submitted quote, when its answer names one.
std::optional<QString> givenId(const Json& result)
{
    if (!result.is_object()) return std::nullopt;
    const auto id = result.find("id");
    if (id == result.end() || !(id->is_string() || id->is_number_integer())) return std::nullopt;
    return json::textForm(*id);
}

} // namespace

QuoteFormScreenState::QuoteFormScreenState(QObject* parent)
    : ScreenState(parent)
    , _speechPauseTimer(new QTimer(this))
    , _model(new forms::FormDisplayModel(this))
    , _draftTimer(new QTimer(this))
{
    _draftTimer->setSingleShot(true);
    _draftTimer->setInterval(kDraftDelayMs);
    connect(_draftTimer, &QTimer::timeout, this, [this] { _keepDraft(); });
    _speechPauseTimer->setSingleShot(true);
    _speechPauseTimer->setInterval(kSpeechPauseMs);
    connect(_speechPauseTimer, &QTimer::timeout, this, [this] {
        _restartListeningAfterChunk = true;
        _dispatchSpeechChunk(_lastRecognizedText);
    });
}

QuoteFormScreenState::~QuoteFormScreenState()
{
    // The microphone is not left open behind a closed screen.
    if (_isListening)
        if (auto* recognizer = speech()) recognizer->stop();
    // Closing the screen (or the app) must not wait for the debounce to keep the last keystrokes.
    const auto key = draftKey();
    if (!_draftTimer->isActive() || !_drafts || !key) return;
    if (dirty())
        _drafts->save(*key, _answers);
    else
        _drafts->remove(*key); // undone back to the start just before leaving
}

QObject* QuoteFormScreenState::displayModel() const
{
    return _model;
}

void QuoteFormScreenState::setProduct(const QString& product)
{
    if (product == _product) return;
    _product = product;
    Q_EMIT paramsChanged();
}

void QuoteFormScreenState::setQuoteId(const QString& id)
{
    std::optional<QString> next = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    if (next == _id) return;
    _id = next;
    Q_EMIT paramsChanged();
}

void QuoteFormScreenState::setFrom(const QString& from)
{
    if (from == _from) return;
    _from = from;
    Q_EMIT paramsChanged();
}

QString QuoteFormScreenState::title() const
{
    return _id ? tr("Edit Quote") : tr("New Quote");
}

void QuoteFormScreenState::initState()
{
    if (auto* c = container()) _drafts = forms::draftStoreProvider(*c);
    watchEntries();
    _identifyBroker();
    _initSpeech();
}

QCoro::Task<> QuoteFormScreenState::_identifyBroker()
{
    auto* c = container();
    if (!c) co_return;
    QPointer<QuoteFormScreenState> self(this);
    QPointer<auth::TokenManager> tokens(c->tokenManagerProvider());
    std::optional<QString> user;
    std::optional<QString> office;
    try {
        user = co_await tokens->username();
        if (!tokens) co_return;
        office = co_await tokens->userId();
    } catch (const std::exception& e) {
        if (self) log::line(Tag::FormScreen, QStringLiteral("Local copies off, broker unknown: ") + e.what());
        co_return;
    }
    if (!self) co_return;
    if (!user && !office) {
        log::line(Tag::FormScreen, QStringLiteral("Local copies off, no broker signed in"));
        co_return;
    }
    _broker = user.value_or(QString()) + QLatin1Char('\n') + office.value_or(QString());
    if (dirty()) scheduleDraft();
    update();
}

std::optional<forms::DraftKey> QuoteFormScreenState::draftKey() const
{
    if (!_broker || _product.isEmpty()) return std::nullopt;
    return forms::DraftKey{*_broker, _product, _id.value_or(QString())};
}

void QuoteFormScreenState::scheduleDraft()
{
    const auto key = draftKey();
    if (!_drafts || !key) return;
    if (dirty()) _drafts->stage(*key, _answers);
    _draftTimer->start();
}

QCoro::Task<> QuoteFormScreenState::_keepDraft()
{
    const auto key = draftKey();
    if (!_drafts || !key) co_return;
    if (!dirty()) {
        _drafts->remove(*key);
        co_return;
    }
    QPointer<QuoteFormScreenState> self(this);
    try {
        co_await _drafts->save(*key, _answers);
        if (!self) co_return;
        Q_EMIT draftKept();
    } catch (const std::exception& e) {
        if (!self) co_return;
        const QString reason = QString::fromUtf8(e.what());
        log::line(Tag::FormScreen, QStringLiteral("Local copy not kept: ") + reason);
        if (!_draftErrorShown) {
            _draftErrorShown = true;
            Q_EMIT message(tr("Unsaved answers cannot be kept on this computer: %1").arg(reason), 6000, true);
        }
    }
}

QCoro::Task<> QuoteFormScreenState::_lookForDraft()
{
    const auto key = draftKey();
    if (!_drafts || !key) co_return;
    QPointer<QuoteFormScreenState> self(this);
    const std::optional<forms::Draft> draft = co_await _drafts->load(*key);
    if (!self || !draft) co_return;
    if (draft->answers == _answers) {
        // Nothing in it that the form does not show already.
        if (!dirty()) _drafts->remove(*key);
        co_return;
    }
    log::line(Tag::FormScreen, QStringLiteral("Offering unsaved answers from ") + draft->savedAt.toString(Qt::ISODate));
    _offeredDraft = draft->answers;
    _offeredDraftSavedAt = draft->savedAt;
    Q_EMIT draftChanged();
}

QString QuoteFormScreenState::draftQuestion() const
{
    if (!_offeredDraft) return {};
    const QDateTime local = _offeredDraftSavedAt.toLocalTime();
    const QString when = local.date() == QDate::currentDate() ? QLocale().toString(local.time(), QLocale::ShortFormat)
                                                              : QLocale().toString(local, QLocale::ShortFormat);
    return tr("Restore unsaved answers from %1?").arg(when);
}

void QuoteFormScreenState::restoreDraft()
{
    if (!_offeredDraft) return;
    pushStep({});
    _answers = std::move(*_offeredDraft);
    _offeredDraft.reset();
    _showValidationErrors = false;
    _invalidFields.clear();
    log::line(Tag::FormScreen, QStringLiteral("Restored unsaved answers"));
    rebuild();
    Q_EMIT draftChanged();
    Q_EMIT answersChanged();
    scheduleDraft();
}

void QuoteFormScreenState::dismissDraft()
{
    if (!_offeredDraft) return;
    _offeredDraft.reset();
    if (const auto key = draftKey(); _drafts && key && !dirty()) _drafts->remove(*key);
    Q_EMIT draftChanged();
    // Answers typed while the question was open are kept in its place.
    if (dirty()) scheduleDraft();
}

void QuoteFormScreenState::afterStored(const std::optional<QString>& keyIdBefore)
{
    if (!_drafts || !_broker) return;
    _drafts->remove(forms::DraftKey{*_broker, _product, keyIdBefore.value_or(QString())});
    // What was typed while the call ran is not on the service yet.
    if (dirty()) {
        scheduleDraft();
    } else {
        _draftTimer->stop();
        if (const auto key = draftKey()) _drafts->remove(*key);
    }
}

void QuoteFormScreenState::watchEntries()
{
    auto* c = container();
    if (!c || _watching) return;
    _watching = true;
    auto& definition = forms::formDefinitionProvider(*c, _product);
    auto& currencies = forms::currenciesProvider(*c);
    auto& countries = forms::countriesProvider(*c);
    auto& demo = forms::demoDataProvider(*c, _product);
    for (di::EntrySignals* notifier :
         {definition.notifier(), currencies.notifier(), countries.notifier(), demo.notifier()})
        connect(notifier, &di::EntrySignals::changed, this, &QuoteFormScreenState::update);
    definition.ensureLoaded();
    currencies.ensureLoaded();
    countries.ensureLoaded();
    demo.ensureLoaded();
    // Editing starts from the quote's stored answers, a duplicate from its source's.
    const QString source = _id ? *_id : _from;
    if (!source.isEmpty()) {
        auto& stored = quotes::quoteAnswersProvider(*c, {_product, source});
        connect(stored.notifier(), &di::EntrySignals::changed, this, &QuoteFormScreenState::update);
        stored.ensureLoaded();
    }
    update();
}

void QuoteFormScreenState::update()
{
    auto* c = container();
    if (!c) return;
    auto& definition = forms::formDefinitionProvider(*c, _product);
    auto& currencies = forms::currenciesProvider(*c);
    auto& countries = forms::countriesProvider(*c);
    auto& demo = forms::demoDataProvider(*c, _product);

    if (demo.hasError()) log::line(Tag::FormScreen, QStringLiteral("Demo data error: ") + demo.errorText());

    std::vector<forms::Currency> currencyList =
        currencies.hasValue() ? currencies.value() : std::vector<forms::Currency>{};
    std::vector<forms::Country> countryList = countries.hasValue() ? countries.value() : std::vector<forms::Country>{};
    if (currencyList.size() != _model->currencyList().size() || countryList.size() != _model->countryList().size())
        _model->setReferences(std::move(currencyList), std::move(countryList));

    if (definition.hasValue()) {
        _model->setDefinition(definition.value());
        if (!_currentCurrency && !_model->currencyList().empty()) {
            const auto& list = _model->currencyList();
            QString code = list.front().code;
            for (const forms::Currency& currency : list) {
                if (currency.code == u"USD") {
                    code = currency.code;
                    break;
                }
            }
            log::line(Tag::FormScreen, QStringLiteral("Setting _currentCurrency to: ") + code);
            _currentCurrency = code;
        }
    }

    const QString source = _id ? *_id : _from;
    if (!source.isEmpty() && !_existingAnswersLoaded) {
        auto& stored = quotes::quoteAnswersProvider(*c, {_product, source});
        if (stored.hasValue() && stored.value().is_object() && !stored.value().empty())
            mergeStoredAnswers(stored.value());
    }
    // A local copy is compared with the answers the form starts from, so it waits for them.
    if (!_draftLookedFor && _broker && definition.hasValue()) {
        bool startReady = source.isEmpty();
        if (!startReady) {
            const auto& stored = quotes::quoteAnswersProvider(*c, {_product, source});
            startReady = (stored.hasValue() || stored.hasError()) && !stored.isLoading();
        }
        if (startReady) {
            _draftLookedFor = true;
            _lookForDraft();
        }
    }
    if (!_vocabularySet && definition.hasValue() && !countries.isLoading() && !currencies.isLoading()) {
        _vocabularySet = true;
        _updateVocabulary();
    }
    rebuild();
    Q_EMIT changed();
}

void QuoteFormScreenState::mergeStoredAnswers(const Answers& stored)
{
    for (const auto& [key, value] : stored.items())
        forms::applyAnswerChange(_answers, key, value);
    _existingAnswersLoaded = true;
    _cleanAnswers = _answers;
    Q_EMIT answersChanged();
}

forms::FormDisplayState QuoteFormScreenState::displayState() const
{
    forms::FormDisplayState state;
    state.currencyCode = _currentCurrency.value_or(QStringLiteral("USD"));
    state.showErrors = _showValidationErrors;
    state.errorFields = _invalidFields;
    state.highlightedFields = _llmUpdatedFields;
    return state;
}

void QuoteFormScreenState::rebuild()
{
    _model->update(_answers, displayState());
}

bool QuoteFormScreenState::loading() const
{
    auto* c = container();
    if (!c) return true;
    const auto& definition = forms::formDefinitionProvider(*c, _product);
    return !definition.hasValue() && (!definition.hasError() || definition.isLoading());
}

bool QuoteFormScreenState::loaded() const
{
    auto* c = container();
    return c && forms::formDefinitionProvider(*c, _product).hasValue();
}

QString QuoteFormScreenState::errorText() const
{
    auto* c = container();
    if (!c) return {};
    const auto& definition = forms::formDefinitionProvider(*c, _product);
    return definition.hasError() && !definition.isLoading() ? definition.errorText() : QString();
}

QString QuoteFormScreenState::productTitle() const
{
    const forms::FormDefinition* definition = _model->definition();
    return definition ? definition->product.getTitle() : QString();
}

bool QuoteFormScreenState::demoAvailable() const
{
    auto* c = container();
    if (!c || _id) return false;
    const auto& demo = forms::demoDataProvider(*c, _product);
    return demo.hasValue() && !demo.value().empty();
}

bool QuoteFormScreenState::dirty() const
{
    return _answers != _cleanAnswers;
}

void QuoteFormScreenState::pushStep(const QString& mergeKey)
{
    _redo.clear();
    if (!mergeKey.isEmpty() && !_undo.empty() && _undo.back().mergeKey == mergeKey) return;
    pushStepFrom(_answers, mergeKey);
}

void QuoteFormScreenState::pushStepFrom(forms::Answers before, const QString& mergeKey)
{
    _redo.clear();
    _undo.push_back({std::move(before), mergeKey});
    if (_undo.size() > kUndoDepth) _undo.erase(_undo.begin());
}

void QuoteFormScreenState::applyChanges(const std::vector<forms::AnswerChange>& changes, const QString& mergeKey)
{
    if (changes.empty()) return;
    pushStep(mergeKey);
    for (const auto& [key, value] : changes) {
        const QString id = QString::fromStdString(key);
        log::line(Tag::FormScreen, QStringLiteral("onAnswerChanged: %1 = %2").arg(id, logValue(value)));
        forms::applyAnswerChange(_answers, key, value);
        log::line(Tag::FormScreen, QStringLiteral("Updated _answers[%1] = %2").arg(id, logValue(value)));
        if (_showValidationErrors) _invalidFields.remove(id);
    }
    rebuild();
    Q_EMIT answersChanged();
    scheduleDraft();
}

void QuoteFormScreenState::answerChanged(const QString& questionId, const QVariant& value)
{
    const forms::FormQuestion* question = _model->question(questionId);
    if (!question) return;
    const QString mergeKey = mergesKeystrokes(forms::controlFor(question->def)) ? questionId : QString();
    applyChanges(forms::answerChangesFor(*question, value, _model->countryList()), mergeKey);
}

void QuoteFormScreenState::limitToggled(qint64 amount, bool selected)
{
    applyChanges(forms::limitChanges(_answers, amount, selected), {});
}

void QuoteFormScreenState::targetPriceEdited(const QString& text)
{
    const forms::AnswerChange change = forms::targetPriceChange(text);
    // Typing a price that does not read as a number yet changes nothing that was not there.
    if (change.second.is_null() && forms::answerValue(_answers, change.first).is_null()) return;
    applyChanges({change}, QStringLiteral("targetPrice"));
}

void QuoteFormScreenState::searchStateChanged(const QString& questionId, const QString& term,
                                              const QVariantList& results, bool isOpen)
{
    Q_UNUSED(term)
    forms::IndustrySearch& search = _industrySearches[questionId.toStdString()];
    search.open = isOpen;
    search.results.clear();
    for (const QVariant& result : results) {
        const QVariantMap match = result.toMap();
        search.results.push_back(
            {match.value(QStringLiteral("code")).toLongLong(), match.value(QStringLiteral("name")).toString()});
    }
}

void QuoteFormScreenState::undo()
{
    if (_undo.empty()) return;
    _redo.push_back(_answers);
    _answers = std::move(_undo.back().before);
    _undo.pop_back();
    rebuild();
    Q_EMIT answersChanged();
    scheduleDraft();
}

void QuoteFormScreenState::redo()
{
    if (_redo.empty()) return;
    _undo.push_back({_answers, {}});
    _answers = std::move(_redo.back());
    _redo.pop_back();
    rebuild();
    Q_EMIT answersChanged();
    scheduleDraft();
}

int QuoteFormScreenState::nextErrorRow(int fromRow, bool backwards) const
{
    const QList<int> rows = _model->errorRows();
    if (rows.isEmpty()) return -1;
    if (backwards) {
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            if (*it < fromRow) return *it;
        return rows.back();
    }
    for (const int row : rows)
        if (row > fromRow) return row;
    return rows.front();
}

void QuoteFormScreenState::retry()
{
    if (auto* c = container()) forms::formDefinitionProvider(*c, _product).refresh();
}

void QuoteFormScreenState::uploadDocuments()
{
    Q_EMIT message(tr("Document upload coming soon"), 4000, false);
}

void QuoteFormScreenState::discardChanges()
{
    _cleanAnswers = _answers;
    _draftTimer->stop();
    if (const auto key = draftKey(); _drafts && key) _drafts->remove(*key);
    Q_EMIT answersChanged();
}

void QuoteFormScreenState::loadDemo()
{
    auto* c = container();
    if (!c) return;
    const auto& demo = forms::demoDataProvider(*c, _product);
    _loadDemoData(demo.hasValue() ? demo.value() : std::vector<Answers>{});
}

void QuoteFormScreenState::_loadDemoData(const std::vector<Answers>& sets)
{
    const std::optional<Answers> set = forms::FormRepository::getRandomDemoData(sets);
    if (!set || !set->is_object()) return;
    QStringList keys;
    for (const auto& [key, value] : set->items())
        keys.append(QString::fromStdString(key));
    log::line(Tag::Demo, QStringLiteral("Loading demo data with keys: [%1]").arg(keys.join(QStringLiteral(", "))));
    pushStep({});
    _answers = Answers::object();
    _showValidationErrors = false;
    _invalidFields.clear();
    for (const auto& [key, value] : set->items()) {
        if (key == "special") continue;
        forms::applyAnswerChange(_answers, key, demoValue(key, value));
    }
    rebuild();
    Q_EMIT answersChanged();
    scheduleDraft();
    Q_EMIT message(tr("Demo data loaded"), 2000, false);
}

void QuoteFormScreenState::save()
{
    _handleSave();
}

void QuoteFormScreenState::submit()
{
    _handleSubmit();
}

QCoro::Task<> QuoteFormScreenState::_handleSave()
{
    auto* c = container();
    const forms::FormDefinition* definition = _model->definition();
    if (!c || !definition) {
        Q_EMIT message(tr("Form not loaded yet"), 4000, false);
        co_return;
    }
    if (_isSubmitting) co_return;
    QPointer<QuoteFormScreenState> self(this);
    QPointer<di::Container> owner(c);
    const Answers sent = _answers;
    const QString product = _product;
    const std::optional<QString> id = _id;
    _isSubmitting = true;
    Q_EMIT submittingChanged();
    try {
        const Json result =
            co_await forms::formRepositoryProvider(*c)->submitQuote(product, sent, id, definition->underwriterIDs);
        if (!self) co_return;
        // The service gave a new quote its id: later saves and the submit must name it, or each
        // save would create another quote.
        if (!_id) {
            if (auto given = givenId(result)) {
                _id = std::move(given);
                Q_EMIT paramsChanged();
            }
        }
        if (_id && owner) quotes::invalidateQuoteAnswers(*owner, {product, *_id});
        _cleanAnswers = sent;
        afterStored(id);
        Q_EMIT answersChanged();
        Q_EMIT message(tr("Quote saved as draft"), 4000, false);
    } catch (const std::exception& e) {
        if (!self) co_return;
        Q_EMIT message(tr("Failed to save: %1").arg(QString::fromUtf8(e.what())), 4000, true);
    }
    _isSubmitting = false;
    Q_EMIT submittingChanged();
}

QCoro::Task<> QuoteFormScreenState::_handleSubmit()
{
    auto* c = container();
    const forms::FormDefinition* definition = _model->definition();
    if (!c || !definition) {
        Q_EMIT message(tr("Form not loaded yet"), 4000, false);
        co_return;
    }
    if (_isSubmitting) co_return;
    const forms::FormValidator validator(
        *definition,
        forms::VisibilityEvaluator(_model->currencyList(), _currentCurrency.value_or(QStringLiteral("USD"))));
    const std::vector<forms::ValidationError> errors = validator.validate(_answers);
    if (!errors.empty()) {
        _showValidationErrors = true;
        _invalidFields.clear();
        for (const forms::ValidationError& error : errors)
            _invalidFields.insert(QString::fromStdString(error.questionId));
        rebuild();
        Q_EMIT answersChanged();
        const int count = static_cast<int>(errors.size());
        Q_EMIT message(count >= 2 ? tr("Please fill in %1 required fields").arg(count)
                                  : tr("Please fill in %1 required field").arg(count),
                       4000, true);
        co_return;
    }

    QPointer<QuoteFormScreenState> self(this);
    QPointer<di::Container> owner(c);
    const Answers sent = _answers;
    const QString product = _product;
    const std::optional<QString> id = _id;
    _isSubmitting = true;
    Q_EMIT submittingChanged();
    try {
        const Json result =
            co_await forms::formRepositoryProvider(*c)->submitQuote(product, sent, id, definition->underwriterIDs);
        if (!self || !owner) co_return;
        quotes::allQuotesProvider(*owner).refresh();
        std::optional<QString> quoteId = givenId(result);
        if (!quoteId) quoteId = id;
        if (quoteId) {
            quotes::invalidateQuoteAnswers(*owner, {product, *quoteId});
            quotes::invalidateQuoteDetail(*owner, {product, *quoteId});
        }
        _cleanAnswers = sent;
        afterStored(id);
        _isSubmitting = false;
        Q_EMIT submittingChanged();
        Q_EMIT answersChanged();
        config::Router* router = owner->routerProvider();
        router->go(quoteId ? config::quoteDetailLocation(*quoteId, product) : QStringLiteral("/quotes"));
        router->announce(tr("Quote submitted successfully"), 4000);
        co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        Q_EMIT message(tr("Failed to submit: %1").arg(QString::fromUtf8(e.what())), 4000, true);
    }
    _isSubmitting = false;
    Q_EMIT submittingChanged();
}

} // namespace tarnwell::features
