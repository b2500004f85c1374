/*
 * Holds the answers of one questionnaire while a broker fills it in, by hand, by voice, from a
 * demo set or from a restored local copy, and sends them to the service. Provider entries signal
 * update; editable stays false until the definition and any stored answers to start from are in
 * and the wait for the account is over. An edit takes a snapshot, changes the answers, records the
 * snapshot for undo, rebuilds the display model and schedules the local copy. Save and submit send
 * a snapshot, so typing can go on or the screen can close meanwhile; afterStored and the keeper
 * then settle what was sent.
 */
#include "quote_form_screen_state.h"

#include "local_draft_keeper.h"

#include "config/routes.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/json/json_text.h"
#include "core/llm/llm_service.h"
#include "core/log/log.h"
#include "core/platform/speech_recognizer.h"
#include "features/forms/data/draft_store.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/form_repository.h"
#include "features/forms/logic/form_validator.h"
#include "features/forms/logic/visibility_evaluator.h"
#include "features/forms/presentation/dynamic_form_widget.h"
#include "features/quotes/providers/quotes_provider.h"

#include <QLocale>
#include <QScopeGuard>
#include <QStringList>
#include <QTimer>

#include <stdexcept>

namespace tarnwell::features {

namespace {

using forms::Answers;
using forms::Json;
using log::Tag;

// The answer that resetSanctionsOnNewCompany puts back to "0" when a company changes.
const std::string kSanctionsDeclined = "sanctions-declined";
// How long the form waits for the account before it opens without one, in milliseconds.
constexpr int kIdentifyGraceMs = 3000;

// The values logged by applyChanges pass through redactedText; null holds nothing to redact and is
// written as it is.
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
    // The test is on the start of the key, so "limit1" and "limit2" both match. The text "250000"
    // becomes the number 250000, while "250,000" does not parse and stays a text.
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
    // Text and integer ids are both taken and returned as text. Anything else counts as no id, and
    // the callers then go by the id they sent, if there was one.
    if (id == result.end() || !(id->is_string() || id->is_number_integer())) return std::nullopt;
    return json::textForm(*id);
}

// Walks the question and its children to any depth, parents first.
void addCompanyQuestions(const forms::FormQuestion& question, std::vector<std::string>& ids)
{
    if (question.def.type == u"company") ids.push_back(question.id);
    for (const auto& child : question.children)
        addCompanyQuestions(child, ids);
}

// Every company question of the definition, underwriter forms included.
std::vector<std::string> companyQuestions(const forms::FormDefinition& definition)
{
    std::vector<std::string> ids;
    // The main section may be missing while underwriter forms are there, so the two are collected
    // independently.
    if (definition.section)
        for (const auto& question : definition.section->questions)
            addCompanyQuestions(question, ids);
    for (const auto& form : definition.underwriterForms)
        for (const auto& section : form.sections)
            for (const auto& question : section.questions)
                addCompanyQuestions(question, ids);
    return ids;
}

// What a changed field now holds, as the broker would read it in the transcript strip.
QString shownValue(const llm::LlmFieldSpec& field, const forms::Answers& answers)
{
    const Json& value = forms::answerValue(answers, field.id);
    // An industry answer has its readable name under a second key, the field's id with "_name"
    // added. Without a text there, the value itself is shown by the steps below.
    if (field.type == QLatin1String("industry")) {
        const Json& name = forms::answerValue(answers, field.id + "_name");
        if (name.is_string()) return QString::fromStdString(name.get<std::string>());
    }
    // An answer of several parts is joined with commas, leaving out null and empty parts.
    if (value.is_object()) {
        QStringList parts;
        for (const auto& [key, part] : value.items())
            if (!part.is_null() && json::textForm(part) != QString()) parts.append(json::textForm(part));
        return parts.join(QStringLiteral(", "));
    }
    const QString text = json::textForm(value);
    // A choice is stored by its key, so the label is looked up; a key without a label is shown as
    // it is.
    if (field.optionLabels)
        for (const auto& [key, label] : *field.optionLabels)
            if (key == text && !label.isEmpty()) return label;
    return text;
}

} // namespace

// The model, the voice and the keeper are children of this state and are deleted with it. Their
// signals are passed on from here, so the screen needs to know this object alone.
QuoteFormScreenState::QuoteFormScreenState(QObject* parent)
    : ScreenState(parent)
    , _model(new forms::FormDisplayModel(this))
    , _voice(new QuoteFormVoice(*this, this))
    , _drafts(new LocalDraftKeeper(this))
{
    connect(_drafts, &LocalDraftKeeper::offeredChanged, this, &QuoteFormScreenState::draftChanged);
    connect(_drafts, &LocalDraftKeeper::kept, this, &QuoteFormScreenState::draftKept);
    connect(_drafts, &LocalDraftKeeper::keepFailed, this, [this](const QString& reason) {
        Q_EMIT message(tr("Unsaved answers cannot be kept on this computer: %1").arg(reason), 6000, true);
    });
    connect(_voice, &QuoteFormVoice::llmWaitingChanged, this, &QuoteFormScreenState::llmWaitingChanged);
    connect(_voice, &QuoteFormVoice::listeningChanged, this, &QuoteFormScreenState::listeningChanged);
    connect(_voice, &QuoteFormVoice::voiceChanged, this, &QuoteFormScreenState::voiceChanged);
    connect(_voice, &QuoteFormVoice::scrollRequested, this, &QuoteFormScreenState::scrollRequested);
    connect(_voice, &QuoteFormVoice::message, this, &QuoteFormScreenState::message);
    // Highlights are part of the display state, so the rows must be rebuilt for them to disappear.
    connect(_voice, &QuoteFormVoice::highlightsEnded, this, &QuoteFormScreenState::rebuild);
}

QuoteFormScreenState::~QuoteFormScreenState()
{
    // Here rather than in the voice's own destructor: the recogniser is found through this state.
    _voice->release();
}

QObject* QuoteFormScreenState::displayModel() const
{
    return _model;
}

void QuoteFormScreenState::setProduct(const QString& product)
{
    if (product == _product) return;
    _product = product;
    // The keeper needs the product for the name of the local copy, so it has to follow each
    // change.
    _drafts->setProduct(product);
    Q_EMIT paramsChanged();
}

void QuoteFormScreenState::setQuoteId(const QString& id)
{
    // QML passes an empty text for a new quote. It becomes none here, because the rest of the code
    // takes a present id to mean that the quote exists.
    std::optional<QString> next = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    if (next == _id) return;
    _id = next;
    _drafts->setQuoteId(_id);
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
    // The keeper gets its store before the broker is identified, since the lookup for an earlier
    // copy can follow as soon as the account is known.
    if (auto* c = container()) _drafts->setStore(forms::draftStoreProvider(*c));
    watchEntries();
    _identifyBroker();
    _voice->initSpeech();
}

// Asks the token manager for the account id, the name and the subject in turn and hands them to
// the keeper. However it ends, the form is released; without an account id the keeper is never
// given an account, and no local copy is kept.
QCoro::Task<> QuoteFormScreenState::_identifyBroker()
{
    auto* c = container();
    if (!c) co_return;
    QPointer<QuoteFormScreenState> self(this);
    // A keyring that never answers (locked, prompting) must not hold the form: it opens without copies.
    QTimer::singleShot(kIdentifyGraceMs, this, [this] { brokerIdentified(); });
    // The guard covers each way out, errors and early returns included, so the form does not sit
    // out the timer when the answer is already known. The screen may be gone by then, hence the
    // check.
    const auto finished = qScopeGuard([self] {
        if (self) self->brokerIdentified();
    });
    QPointer<auth::TokenManager> tokens(c->tokenManagerProvider());
    std::optional<QString> account;
    std::optional<QString> name;
    std::optional<QString> subject;
    try {
        account = co_await tokens->userId();
        // The token manager can be destroyed during a wait, so it is checked before it is used
        // again.
        if (!tokens) co_return;
        name = co_await tokens->username();
        if (!tokens) co_return;
        subject = co_await tokens->accountSubject();
    } catch (const std::exception& e) {
        if (self) log::line(Tag::FormScreen, QStringLiteral("Local copies off, broker unknown: ") + e.what());
        co_return;
    }
    if (!self) co_return;
    if (!account || account->isEmpty()) {
        log::line(Tag::FormScreen, QStringLiteral("Local copies off, no signed-in account"));
        co_return;
    }
    // Answers typed after the grace time ran out had no key to be kept under, so they are
    // scheduled now. If the account came sooner, the form is not editable yet at this point, and
    // the earlier copy is looked for by the update that the guard causes on the way out.
    _drafts->setAccount(*account, name.value_or(QString()), subject.value_or(QString()));
    if (dirty()) scheduleDraft();
    update();
}

// Both the timer and the end of _identifyBroker come here, and the first one wins. The flag says
// that the wait is over, not that an account was found.
void QuoteFormScreenState::brokerIdentified()
{
    if (_brokerKnown) return;
    _brokerKnown = true;
    update();
}

// Gives the whole answer map, not just the changed fields, so that a copy can be restored without
// anything else.
std::optional<forms::Answers> QuoteFormScreenState::unsaved() const
{
    return dirty() ? std::optional<Answers>(_answers) : std::nullopt;
}

void QuoteFormScreenState::scheduleDraft()
{
    _drafts->changed(unsaved());
}

bool QuoteFormScreenState::draftOffered() const
{
    return _drafts->offered();
}

QString QuoteFormScreenState::draftQuestion() const
{
    if (!_drafts->offered()) return {};
    const QDateTime local = _drafts->offeredSavedAt().toLocalTime();
    // A copy saved today is named by its time alone, an older one by date and time.
    const QString when = local.date() == QDate::currentDate() ? QLocale().toString(local.time(), QLocale::ShortFormat)
                                                              : QLocale().toString(local, QLocale::ShortFormat);
    return tr("Restore unsaved answers from %1?").arg(when);
}

void QuoteFormScreenState::restoreDraft()
{
    // Both checks come before takeOffered, which ends the offer: a copy taken while the form is
    // not editable would be lost. They also make sure that restored holds a value below.
    if (!_drafts->offered() || !editable()) return;
    std::optional<Answers> restored = _drafts->takeOffered();
    log::line(Tag::FormScreen, QStringLiteral("Restored unsaved answers"));
    // Going through replaceAnswers makes the restore a single undo step and schedules the local
    // copy again.
    replaceAnswers(std::move(*restored));
}

void QuoteFormScreenState::dismissDraft()
{
    _drafts->dismiss(unsaved());
}

void QuoteFormScreenState::watchEntries()
{
    auto* c = container();
    // A second call would connect each entry twice and double the updates.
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
    if (!source().isEmpty()) {
        auto& stored = quotes::loadQuoteAnswers(*c, {_product, source()});
        connect(stored.notifier(), &di::EntrySignals::changed, this, &QuoteFormScreenState::update);
    }
    // Entries that were already loaded may not signal again, so their values are taken here.
    update();
}

// Runs after a change of any watched entry, in whatever order they arrive, so each one-time step
// has its own flag or test. The order matters: the currency is chosen from the lists set just
// before, and a local copy is looked for after the stored answers are merged.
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
        // The currency is chosen once. USD wins wherever it stands in the list, else the first
        // entry is taken: EUR, USD gives USD, and EUR, GBP gives EUR. Until the list is in, the
        // other methods fall back to USD.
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

    if (!source().isEmpty() && !_existingAnswersLoaded) {
        auto& stored = quotes::quoteAnswersProvider(*c, {_product, source()});
        // A refresh still shows the earlier value: only a finished load counts.
        if (stored.hasValue() && !stored.isLoading()) mergeStoredAnswers(stored.value());
    }
    // A local copy is compared with the answers the form starts from, so it waits for them.
    if (!_draftLookedFor && _drafts->hasAccount() && editable()) {
        // The flag goes up before the call, so a later update cannot start a second lookup and
        // offer a copy that was already declined.
        _draftLookedFor = true;
        _drafts->lookFor(_answers, dirty());
    }
    // A country or currency load that failed also counts as finished. The vocabulary is then set
    // from the lists as they are, possibly empty.
    if (!_voice->vocabularySet() && definition.hasValue() && !countries.isLoading() && !currencies.isLoading())
        _voice->setVocabulary(*definition.value(), _model->countryList(), _model->currencyList());
    // The model is rebuilt before the signal, so whoever reads it in response finds the new rows.
    rebuild();
    Q_EMIT changed();
}

// Called from update, once per screen, before the form is editable. Setting _existingAnswersLoaded
// both opens the form and keeps a later refresh of the entry from writing over the broker's edits.
void QuoteFormScreenState::mergeStoredAnswers(const Answers& stored)
{
    for (const auto& [key, value] : stored.items())
        forms::applyAnswerChange(_answers, key, value);
    _existingAnswersLoaded = true;
    // The stored answers are where the edit starts: nothing below them to undo to, and nothing
    // in them to save again.
    _history.reset(_answers);
    Q_EMIT answersChanged();
}

// The common gate for edits, restoring, demo data and sending. A new quote without a source needs
// just the definition and the end of the wait for the account; an edit or a duplicate also needs
// its stored answers merged.
bool QuoteFormScreenState::editable() const
{
    return _brokerKnown && _model->definition() && (source().isEmpty() || _existingAnswersLoaded);
}

forms::FormDisplayState QuoteFormScreenState::displayState() const
{
    forms::FormDisplayState state;
    state.currencyCode = _currentCurrency.value_or(QStringLiteral("USD"));
    state.showErrors = _showValidationErrors;
    state.errorFields = _invalidFields;
    state.highlightedFields = _voice->highlightedFields();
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
    // A failed definition that is being loaded again counts as loading, so Retry shows progress
    // instead of the old error.
    if (!definition.hasValue()) return !definition.hasError() || definition.isLoading();
    if (!_brokerKnown) return true;
    if (source().isEmpty() || _existingAnswersLoaded) return false;
    const auto& stored = quotes::quoteAnswersProvider(*c, {_product, source()});
    // Arrived answers are merged by update, which ends the loading through _existingAnswersLoaded.
    // Up to then, just a failure that is not being retried ends it.
    return !stored.hasError() || stored.isLoading();
}

bool QuoteFormScreenState::loaded() const
{
    return container() && editable();
}

QString QuoteFormScreenState::errorText() const
{
    auto* c = container();
    if (!c) return {};
    const auto& definition = forms::formDefinitionProvider(*c, _product);
    // An error under retry is not reported; loading covers that time.
    if (definition.hasError() && !definition.isLoading()) return definition.errorText();
    if (source().isEmpty() || _existingAnswersLoaded) return {};
    // Without the stored answers the form would start empty, and a save would wipe them.
    const auto& stored = quotes::quoteAnswersProvider(*c, {_product, source()});
    return stored.hasError() && !stored.isLoading() ? stored.errorText() : QString();
}

QString QuoteFormScreenState::productTitle() const
{
    const forms::FormDefinition* definition = _model->definition();
    return definition ? definition->product.getTitle() : QString();
}

bool QuoteFormScreenState::demoAvailable() const
{
    auto* c = container();
    // Demo data is for quotes without an id. A duplicate has none until its first save, so it can
    // still be filled this way.
    if (!c || _id) return false;
    const auto& demo = forms::demoDataProvider(*c, _product);
    return demo.hasValue() && !demo.value().empty();
}

bool QuoteFormScreenState::dirty() const
{
    // The history holds the state that counts as saved. mergeStoredAnswers, afterStored and
    // discardChanges move it.
    return _history.isDirty(_answers);
}

// The common end of field edits, undo, redo and replaced answers. applyActions has its own
// sequence, because it must set highlights before the rebuild.
void QuoteFormScreenState::answersEdited()
{
    rebuild();
    Q_EMIT answersChanged();
    scheduleDraft();
}

// Puts a given sanctions answer back to "0" when any company answer differs from before, because
// it was given for another company. With the flag at "1" and a company changed from A to B, the
// flag becomes "0". Callers run it in the same step as the change, so one undo brings back both.
void QuoteFormScreenState::resetSanctionsOnNewCompany(const Answers& before, bool flagGiven)
{
    const forms::FormDefinition* definition = _model->definition();
    // When the same change sets the flag itself, that value stands.
    if (flagGiven || !definition) return;
    const Json& flag = forms::answerValue(_answers, kSanctionsDeclined);
    // A flag that is unset or already "0" needs no reset, which spares the walk through the
    // definition on most edits.
    if (flag.is_null() || flag == Json("0")) return;
    for (const std::string& id : companyQuestions(*definition)) {
        if (forms::answerValue(before, id) != forms::answerValue(_answers, id)) {
            forms::applyAnswerChange(_answers, kSanctionsDeclined, Json("0"));
            return;
        }
    }
}

// The path for edits made in the fields. A list of changes is applied as a whole and recorded as
// one step; an empty list or a form that is not editable leaves everything as it was.
void QuoteFormScreenState::applyChanges(const std::vector<forms::AnswerChange>& changes, const QString& mergeKey)
{
    if (changes.empty() || !editable()) return;
    // The full map is copied before the first change, since undo goes back to it and the company
    // check compares with it.
    const Answers before = _answers;
    bool flagGiven = false;
    for (const auto& [key, value] : changes) {
        const QString id = QString::fromStdString(key);
        log::line(Tag::FormScreen, QStringLiteral("onAnswerChanged: %1 = %2").arg(id, logValue(value)));
        forms::applyAnswerChange(_answers, key, value);
        log::line(Tag::FormScreen, QStringLiteral("Updated _answers[%1] = %2").arg(id, logValue(value)));
        // Editing a field takes away its error mark at once. Whether the new value is valid is not
        // checked until the next submit.
        if (_showValidationErrors) _invalidFields.remove(id);
        flagGiven = flagGiven || key == kSanctionsDeclined;
    }
    resetSanctionsOnNewCompany(before, flagGiven);
    _history.record(before, mergeKey);
    answersEdited();
}

void QuoteFormScreenState::replaceAnswers(Answers next)
{
    const Answers before = _answers;
    _answers = std::move(next);
    // The error marks belong to the answers that are being replaced, so they go with them.
    _showValidationErrors = false;
    _invalidFields.clear();
    resetSanctionsOnNewCompany(before, false);
    _history.record(before);
    answersEdited();
}

void QuoteFormScreenState::answerChanged(const QString& questionId, const QVariant& value)
{
    const forms::FormQuestion* question = _model->question(questionId);
    // An id that the current definition does not have is ignored.
    if (!question) return;
    const QString mergeKey = mergesKeystrokes(forms::controlFor(question->def)) ? questionId : QString();
    applyChanges(forms::answerChangesFor(*question, value, _model->countryList()), mergeKey);
}

void QuoteFormScreenState::limitToggled(qint64 amount, bool selected)
{
    // The new limits are worked out from the current answers. The merge key is empty, unlike for
    // typed text.
    applyChanges(forms::limitChanges(_answers, amount, selected), {});
}

void QuoteFormScreenState::targetPriceEdited(const QString& text)
{
    const forms::AnswerChange change = forms::targetPriceChange(text);
    // Typing a price that does not read as a number yet changes nothing that was not there.
    if (change.second.is_null() && forms::answerValue(_answers, change.first).is_null()) return;
    // The fixed key lets the keystrokes of one price merge into a single undo step.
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
    // With nothing to undo the history gives none and the form is not touched. The result is
    // assigned without record, so that undoing does not itself become a step; redo works the same
    // way.
    if (auto previous = _history.undo(_answers)) {
        _answers = std::move(*previous);
        answersEdited();
    }
}

void QuoteFormScreenState::redo()
{
    if (auto next = _history.redo(_answers)) {
        _answers = std::move(*next);
        answersEdited();
    }
}

// Finds the error row after or before fromRow and wraps around at the ends; -1 means there are no
// errors. With rows 2, 5 and 9, going forwards from 5 gives 9 and from 9 gives 2, and going
// backwards from 2 gives 9. It takes the first match, so it relies on errorRows being in ascending
// order.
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

// Asks again just for what is missing. A definition that is already in stays, and a load of stored
// answers that is still running is not started twice.
void QuoteFormScreenState::retry()
{
    auto* c = container();
    if (!c) return;
    auto& definition = forms::formDefinitionProvider(*c, _product);
    if (!definition.hasValue()) definition.refresh();
    if (!source().isEmpty() && !_existingAnswersLoaded) {
        auto& stored = quotes::quoteAnswersProvider(*c, {_product, source()});
        if (!stored.isLoading()) stored.refresh();
    }
}

void QuoteFormScreenState::toggleListening()
{
    // While a save or submit runs, the request is ignored.
    if (_isSubmitting) return;
    _voice->toggleListening();
}

platform::SpeechRecognizer* QuoteFormScreenState::recognizer() const
{
    auto* c = container();
    return c ? platform::speechRecognizerProvider(*c) : nullptr;
}

bool QuoteFormScreenState::answersPending() const
{
    // True while the form could already be drawn but the account or the stored answers are still
    // awaited.
    return !editable() && _model->definition();
}

std::optional<QuoteFormVoice::Offer> QuoteFormScreenState::offer() const
{
    auto* c = container();
    // Two different outcomes: a missing container is an error the caller has to handle, while a
    // definition that is not in yet gives none.
    if (!c) throw std::runtime_error("Signed out");
    const auto& definitionEntry = forms::formDefinitionProvider(*c, _product);
    // The shared pointer keeps this definition alive for as long as the offer is in use, even if
    // the provider loads another one meanwhile.
    std::shared_ptr<const forms::FormDefinition> definition =
        definitionEntry.hasValue() ? definitionEntry.value() : nullptr;
    if (!definition || !definition->section) return std::nullopt;
    const auto& currencyEntry = forms::currenciesProvider(*c);
    const auto& countryEntry = forms::countriesProvider(*c);
    const std::vector<forms::Currency> currencies =
        currencyEntry.hasValue() ? currencyEntry.value() : std::vector<forms::Currency>{};
    std::vector<forms::Country> countries =
        countryEntry.hasValue() ? countryEntry.value() : std::vector<forms::Country>{};
    // The evaluator works on the answers as they are now, so each offer reflects what the broker
    // has filled in up to this point.
    const forms::VisibilityEvaluator evaluator(currencies, _currentCurrency.value_or(QStringLiteral("USD")));
    forms::VoiceFieldList fields =
        forms::voiceFieldList(*definition->section, _answers, evaluator, countries, _industrySearches);
    return QuoteFormVoice::Offer{std::move(definition), std::move(fields.all), std::move(fields.sent),
                                 std::move(fields.industryOptions), std::move(countries)};
}

QCoro::Task<std::vector<llm::LlmAction>> QuoteFormScreenState::extract(QString chunk,
                                                                       std::vector<llm::LlmFieldSpec> sent,
                                                                       std::optional<QStringList> industryOptions)
{
    // Not a coroutine: the call goes on without this state once it has started.
    auto* c = container();
    // Thrown at the call itself, not when the task is awaited.
    if (!c) throw std::runtime_error("Signed out");
    return llm::llmServiceProvider(*c)->sendToLLM(std::move(chunk), std::move(sent), std::move(industryOptions));
}

void QuoteFormScreenState::applyActions(const std::vector<llm::LlmAction>& actions,
                                        const std::vector<llm::LlmFieldSpec>& fields,
                                        const std::vector<forms::Country>& countries)
{
    // Actions can come back well after the speech, so whether the form takes edits is checked
    // again here.
    if (!editable()) return;
    const Answers before = _answers;
    const std::vector<std::string> changed =
        forms::applyLlmActions(_answers, actions, fields, countries, _industrySearches);
    resetSanctionsOnNewCompany(before, false);
    // An action may set the value that is already there. That makes no undo step and no
    // answersChanged, but the field is still highlighted and named in the transcript strip.
    const bool anyChange = _answers != before;
    // All of one chunk's changes are one undo step and one update of the form.
    if (anyChange) _history.record(before);

    QStringList seen;
    QStringList shown;
    for (const std::string& id : changed) {
        const QString qid = QString::fromStdString(id);
        // An id that occurs more than once is highlighted and listed once, with the value it holds
        // after the whole chunk.
        if (seen.contains(qid)) continue;
        seen.append(qid);
        for (const auto& field : fields)
            if (field.id == id) {
                // The label is copied because replace works in place. "Limit (%currencycode%)"
                // would read "Limit (USD)".
                const QString label =
                    QString(field.label)
                        .replace(QLatin1String("%currencycode%"), _currentCurrency.value_or(QStringLiteral("USD")));
                shown.append(QStringLiteral("%1 \u2192 %2").arg(label, shownValue(field, _answers)));
                break;
            }
    }
    // The highlights must be set before rebuild, which reads them through displayState.
    _voice->flashUpdated(seen);
    rebuild();
    if (anyChange) Q_EMIT answersChanged();
    if (!shown.isEmpty()) _voice->addOutcome(shown.join(QStringLiteral("; ")));
    if (!changed.empty()) scheduleDraft();
}

void QuoteFormScreenState::uploadDocuments()
{
    Q_EMIT message(tr("Document upload coming soon"), 4000, false);
}

void QuoteFormScreenState::discardChanges()
{
    // The answers stay as they are and merely count as saved, so dirty turns false and leaving is
    // no longer held up. The local copy goes with them.
    _history.markClean(_answers);
    _drafts->drop();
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
    if (!editable()) return;
    const std::optional<Answers> set = forms::FormRepository::getRandomDemoData(sets);
    // There may be no set to pick, or the picked one may not be a map; the form then stays as it
    // is, without a message.
    if (!set || !set->is_object()) return;
    QStringList keys;
    for (const auto& [key, value] : set->items())
        keys.append(QString::fromStdString(key));
    log::line(Tag::Demo, QStringLiteral("Loading demo data with keys: [%1]").arg(keys.join(QStringLiteral(", "))));
    // Starts from an empty map, so answers that the demo set does not name are gone afterwards;
    // undo brings them back.
    Answers next = Answers::object();
    for (const auto& [key, value] : set->items()) {
        if (key == "special") continue;
        forms::applyAnswerChange(next, key, demoValue(key, value));
    }
    replaceAnswers(std::move(next));
    Q_EMIT message(tr("Demo data loaded"), 2000, false);
}

void QuoteFormScreenState::save()
{
    // The task is not awaited: QCoro starts it at once and lets it run to its end after the handle
    // is dropped. Errors are therefore handled inside the coroutine.
    _handleSave();
}

void QuoteFormScreenState::submit()
{
    _handleSubmit();
}

// Checks that a call may start, takes the snapshot it works on and raises the submitting flag.
// None means that nothing was started and the caller must stop; whoever gets a value has to reach
// finishSending while the screen exists.
std::optional<QuoteFormScreenState::Sending> QuoteFormScreenState::startSending(bool submit)
{
    auto* c = container();
    const forms::FormDefinition* definition = _model->definition();
    // An edit whose stored answers are not in would send a partial map that replaces them.
    if (!c || !editable()) {
        Q_EMIT message(tr("Form not loaded yet"), 4000, false);
        return std::nullopt;
    }
    // A second tap during a call is dropped without a message.
    if (_isSubmitting) return std::nullopt;
    // The answers, the id and the underwriters are copied, because the broker may go on typing or
    // close the screen while the call runs.
    Sending call{c, _product, _id, _answers, definition->underwriterIDs, submit};
    _isSubmitting = true;
    Q_EMIT submittingChanged();
    return call;
}

// Passes on the repository's task. The call is taken by reference, so the caller has to keep it
// alive until the task ends; both callers hold it in their own coroutine frame.
QCoro::Task<Json> QuoteFormScreenState::send(const Sending& call)
{
    if (!call.owner) throw std::runtime_error("Signed out");
    QPointer<forms::FormRepository> repository(forms::formRepositoryProvider(*call.owner));
    return repository->submitQuote(call.product, call.sent, call.id, call.underwriterIDs);
}

// Brings the shared entries up to date first, which is due even when the screen is gone, and then
// the screen itself. It takes self as a guarded pointer for that reason and must touch no member
// before the check.
void QuoteFormScreenState::afterStored(QPointer<QuoteFormScreenState> self, const Sending& call,
                                       const std::optional<QString>& quoteId)
{
    if (call.owner) {
        // The quote list and the quote's detail are renewed after a submit. A save renews just the
        // stored answers.
        if (call.submit) quotes::allQuotesProvider(*call.owner).refresh();
        if (quoteId) {
            quotes::invalidateQuoteAnswers(*call.owner, {call.product, *quoteId});
            if (call.submit) quotes::invalidateQuoteDetail(*call.owner, {call.product, *quoteId});
        }
    }
    if (!self) return;
    // The service gave a new quote its id: later saves and the submit must name it, or each
    // save would create another quote.
    if (!self->_id && quoteId) {
        self->_id = quoteId;
        // What the form holds is what the new quote stores: there is nothing to wait for.
        self->_existingAnswersLoaded = true;
        self->_drafts->setQuoteId(quoteId);
        Q_EMIT self->paramsChanged();
    }
    // The clean point is what was sent, not what the form holds now. If a limit was changed while
    // the call ran, the form stays dirty and that change is still to be saved.
    self->_history.markClean(call.sent);
    Q_EMIT self->answersChanged();
}

void QuoteFormScreenState::finishSending()
{
    _isSubmitting = false;
    Q_EMIT submittingChanged();
}

QCoro::Task<> QuoteFormScreenState::_handleSave()
{
    std::optional<Sending> call = startSending(false);
    if (!call) co_return;
    QPointer<QuoteFormScreenState> self(this);
    // Taken before the wait, because the keeper may be destroyed or hold another id by the time
    // the call ends.
    const LocalDraftKeeper::Handoff drafts = _drafts->handoff();
    try {
        const Json result = co_await send(*call);
        // A save keeps the id it was sent under and looks at the service's answer just for a new
        // quote.
        std::optional<QString> quoteId = call->id;
        if (!quoteId) quoteId = givenId(result);
        afterStored(self, *call, quoteId);
        if (!self) {
            // Closed while the call ran: the local copy still moves to the quote it now belongs to.
            LocalDraftKeeper::settle(drafts, quoteId, call->sent);
            co_return;
        }
        // Comes after afterStored, which gives the keeper the new id and moves the clean point.
        // unsaved therefore holds something just when the form was changed during the call.
        _drafts->stored(drafts, unsaved());
        Q_EMIT message(tr("Quote saved as draft"), 4000, false);
    } catch (const std::exception& e) {
        // With the screen gone there is no one to tell. The local copy is left alone, so the
        // answers can still be offered on a later visit.
        if (!self) co_return;
        Q_EMIT message(tr("Failed to save: %1").arg(QString::fromUtf8(e.what())), 4000, true);
    }
    finishSending();
}

QCoro::Task<> QuoteFormScreenState::_handleSubmit()
{
    const forms::FormDefinition* definition = _model->definition();
    // When the form is not ready or a call is running, validation is skipped and startSending
    // below decides what to say.
    if (definition && editable() && !_isSubmitting) {
        const forms::FormValidator validator(
            *definition,
            forms::VisibilityEvaluator(_model->currencyList(), _currentCurrency.value_or(QStringLiteral("USD"))));
        const std::vector<forms::ValidationError> errors = validator.validate(_answers);
        if (!errors.empty()) {
            // From here on the rows show their errors, until replaceAnswers puts in another set of
            // answers.
            _showValidationErrors = true;
            // The set is built anew, so fields that were invalid at an earlier submit and are fine
            // now lose their mark.
            _invalidFields.clear();
            for (const forms::ValidationError& error : errors)
                _invalidFields.insert(QString::fromStdString(error.questionId));
            rebuild();
            Q_EMIT answersChanged();
            const int count = static_cast<int>(errors.size());
            Q_EMIT message(count >= 2 ? tr("Please fill in %1 required fields").arg(count)
                                      : tr("Please fill in %1 required field").arg(count),
                           4000, true);
            // Nothing has been sent and the submitting flag was not raised, so there is nothing to
            // finish.
            co_return;
        }
    }
    std::optional<Sending> call = startSending(true);
    if (!call) co_return;
    QPointer<QuoteFormScreenState> self(this);
    const LocalDraftKeeper::Handoff drafts = _drafts->handoff();
    try {
        const Json result = co_await send(*call);
        // Unlike a save, a submit prefers the id in the service's answer and falls back to the one
        // it was sent under.
        std::optional<QString> quoteId = givenId(result);
        if (!quoteId) quoteId = call->id;
        afterStored(self, *call, quoteId);
        if (!self) {
            LocalDraftKeeper::settle(drafts, quoteId, call->sent);
            co_return;
        }
        _drafts->stored(drafts, unsaved());
        // The call is finished before the router moves on, because leaving may destroy this
        // screen. The lines after it use the call and local values, no members.
        finishSending();
        if (call->owner) {
            config::Router* router = call->owner->routerProvider();
            // Without any id there is no quote to open, so the broker is taken to the list.
            router->go(quoteId ? config::quoteDetailLocation(*quoteId, call->product) : QStringLiteral("/quotes"));
            router->announce(tr("Quote submitted successfully"), 4000);
        }
        co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        Q_EMIT message(tr("Failed to submit: %1").arg(QString::fromUtf8(e.what())), 4000, true);
    }
    // Reached after a failure: the form is released and the answers are still there for another
    // try.
    finishSending();
}

} // namespace tarnwell::features
