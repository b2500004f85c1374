#pragma once
// The questionnaire of one product, new or being edited: the answers, the display rows the form
// shows, and saving and submitting them. Undo, the local copy and voice are member objects.

#include "answer_history.h"
#include "features/common/screen_state.h"
#include "features/forms/data/answers.h"
#include "features/forms/logic/voice_fields.h"
#include "quote_form_voice.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tarnwell::forms {
class FormDisplayModel;
struct FormDisplayState;
} // namespace tarnwell::forms

namespace tarnwell::features {

class LocalDraftKeeper;

class QuoteFormScreenState : public ScreenState, private QuoteFormVoice::Host {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString product READ product WRITE setProduct NOTIFY paramsChanged)
    // "" for a new quote; the id the service gave once a new quote was first saved.
    Q_PROPERTY(QString quoteId READ quoteId WRITE setQuoteId NOTIFY paramsChanged)
    // The quote whose stored answers a new quote starts from ("Duplicate Quote").
    Q_PROPERTY(QString from READ from WRITE setFrom NOTIFY paramsChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY paramsChanged)
    Q_PROPERTY(QString title READ title NOTIFY paramsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString productTitle READ productTitle NOTIFY changed)
    Q_PROPERTY(bool demoAvailable READ demoAvailable NOTIFY changed)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY submittingChanged)
    Q_PROPERTY(bool showValidationErrors READ showValidationErrors NOTIFY answersChanged)
    Q_PROPERTY(int errorCount READ errorCount NOTIFY answersChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY answersChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY answersChanged)
    // Answers changed since they were loaded, saved or submitted.
    Q_PROPERTY(bool dirty READ dirty NOTIFY answersChanged)
    Q_PROPERTY(bool llmWaiting READ llmWaiting NOTIFY llmWaitingChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY listeningChanged)
    Q_PROPERTY(bool speechAvailable READ speechAvailable NOTIFY listeningChanged)
    // What is being heard and not yet sent, and what the last few chunks did to the form.
    Q_PROPERTY(QString transcript READ transcript NOTIFY voiceChanged)
    Q_PROPERTY(QStringList voiceOutcomes READ voiceOutcomes NOTIFY voiceChanged)
    Q_PROPERTY(QObject* displayModel READ displayModel CONSTANT)
    // A copy of answers left unsaved on this computer by an earlier visit, waiting for the broker's word.
    Q_PROPERTY(bool draftOffered READ draftOffered NOTIFY draftChanged)
    Q_PROPERTY(QString draftQuestion READ draftQuestion NOTIFY draftChanged)
public:
    explicit QuoteFormScreenState(QObject* parent = nullptr);
    ~QuoteFormScreenState() override;

    QString product() const { return _product; }
    void setProduct(const QString& product);
    QString quoteId() const { return _id.value_or(QString()); }
    void setQuoteId(const QString& id);
    QString from() const { return _from; }
    void setFrom(const QString& from);
    bool isEditing() const { return _id.has_value(); }
    QString title() const;
    bool loading() const;
    bool loaded() const;
    QString errorText() const;
    QString productTitle() const;
    bool demoAvailable() const;
    bool isSubmitting() const { return _isSubmitting; }
    bool showValidationErrors() const { return _showValidationErrors; }
    int errorCount() const { return static_cast<int>(_invalidFields.size()); }
    bool canUndo() const { return _history.canUndo(); }
    bool canRedo() const { return _history.canRedo(); }
    bool dirty() const;
    bool llmWaiting() const { return _voice->llmWaiting(); }
    bool isListening() const { return _voice->isListening(); }
    bool speechAvailable() const { return _voice->speechAvailable(); }
    QString transcript() const { return _voice->transcript(); }
    QStringList voiceOutcomes() const { return _voice->voiceOutcomes(); }
    QObject* displayModel() const;
    bool draftOffered() const;
    QString draftQuestion() const;

    const forms::Answers& answers() const { return _answers; }
    std::optional<QString> currentCurrency() const { return _currentCurrency; }

    // A control's report for its question, as the renderer receives it.
    Q_INVOKABLE void answerChanged(const QString& questionId, const QVariant& value);
    Q_INVOKABLE void limitToggled(qint64 amount, bool selected);
    Q_INVOKABLE void targetPriceEdited(const QString& text);
    Q_INVOKABLE void searchStateChanged(const QString& questionId, const QString& term, const QVariantList& results,
                                        bool isOpen);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void loadDemo();
    Q_INVOKABLE void save();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void uploadDocuments();
    // The broker chose to leave without saving: nothing is left to protect.
    Q_INVOKABLE void discardChanges();
    // The row of the next (or previous) question in error after the given row, wrapping; -1 when none.
    Q_INVOKABLE int nextErrorRow(int fromRow, bool backwards) const;
    // Takes the offered copy over as the answers (one undo step), or deletes it.
    Q_INVOKABLE void restoreDraft();
    Q_INVOKABLE void dismissDraft();
    // The Listen button and its shortcut.
    Q_INVOKABLE void toggleListening();
    // Whether leaving now would lose changes (the screen then asks first).
    Q_INVOKABLE bool shouldConfirmLeave() const { return dirty() && !_isSubmitting; }

Q_SIGNALS:
    void paramsChanged();
    void changed();
    void answersChanged();
    void submittingChanged();
    void llmWaitingChanged();
    void listeningChanged();
    void draftChanged();
    // The answers as they are now are kept on this computer.
    void draftKept();
    // A transient bar for the broker; error bars are red.
    void message(const QString& text, int milliseconds, bool error);
    void voiceChanged();
    // The form scrolls by this share of the window's height (negative: up), animated.
    void scrollRequested(double fraction);

protected:
    void initState() override;

private:
    // What a save or submit sends, taken when it starts: the call finishes its bookkeeping from
    // these even when the screen has gone meanwhile.
    struct Sending {
        QPointer<di::Container> owner;
        QString product;
        std::optional<QString> id;
        forms::Answers sent;
        std::vector<std::int64_t> underwriterIDs;
        bool submit = false;
    };

    void watchEntries();
    void update();
    void brokerIdentified();
    void rebuild();
    // The source of the answers the form starts from: the edited quote, or a duplicate's original.
    QString source() const { return _id ? *_id : _from; }
    // The form takes edits once it shows the definition and, for an edit or a duplicate, the
    // stored answers: anything typed before them would be overwritten or would replace them.
    bool editable() const;
    void applyChanges(const std::vector<std::pair<std::string, forms::Json>>& changes, const QString& mergeKey);
    // Replaces the answers in one undo step (demo data, a restored copy).
    void replaceAnswers(forms::Answers next);
    // A changed company name was not screened under the earlier decision: that decision goes in
    // the same step. flagGiven: the change itself says what it is (the company control's report).
    void resetSanctionsOnNewCompany(const forms::Answers& before, bool flagGiven);
    void answersEdited();
    void mergeStoredAnswers(const forms::Answers& stored);
    forms::FormDisplayState displayState() const;
    std::optional<Sending> startSending(bool submit);
    QCoro::Task<forms::Json> send(const Sending& call);
    // The service holds call.sent under quoteId: the caches, the id and the local copy follow,
    // whether or not the screen is still open.
    static void afterStored(QPointer<QuoteFormScreenState> self, const Sending& call,
                            const std::optional<QString>& quoteId);
    void finishSending();
    QCoro::Task<> _handleSave();
    QCoro::Task<> _handleSubmit();
    void _loadDemoData(const std::vector<forms::Answers>& sets);
    QCoro::Task<> _identifyBroker();
    std::optional<forms::Answers> unsaved() const;
    void scheduleDraft();

    // What the voice asks of the form.
    platform::SpeechRecognizer* recognizer() const override;
    bool answersPending() const override;
    std::optional<QuoteFormVoice::Offer> offer() const override;
    QCoro::Task<std::vector<llm::LlmAction>> extract(QString chunk, std::vector<llm::LlmFieldSpec> sent,
                                                     std::optional<QStringList> industryOptions) override;
    void applyActions(const std::vector<llm::LlmAction>& actions, const std::vector<llm::LlmFieldSpec>& fields,
                      const std::vector<forms::Country>& countries) override;

    QString _product;
    std::optional<QString> _id;
    QString _from;
    forms::Answers _answers = forms::Answers::object();
    AnswerHistory _history;
    std::optional<QString> _currentCurrency;
    bool _isSubmitting = false;
    bool _showValidationErrors = false;
    QSet<QString> _invalidFields;
    bool _existingAnswersLoaded = false;
    // Until the broker is known, an edit would have no local copy to go to if the screen closed at once.
    bool _brokerKnown = false;
    forms::IndustrySearches _industrySearches; // the industry fields' last reports, by question id
    bool _watching = false;
    forms::FormDisplayModel* _model;
    QuoteFormVoice* _voice;

    LocalDraftKeeper* _drafts;
    bool _draftLookedFor = false;
};

} // namespace tarnwell::features
