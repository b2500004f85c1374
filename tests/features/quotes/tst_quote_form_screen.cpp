// The quote form's state against the sandbox: loading, currency, validation marks and bars,
// demo answers, undo and redo, and saving and submitting without duplicating quotes or losing
// what was submitted.

#include "config/routes.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/platform/secure_storage.h"
#include "features/forms/data/draft_store.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/form_repository.h"
#include "features/forms/presentation/dynamic_form_widget.h"
#include "features/quotes/data/quote_repository.h"
#include "features/quotes/presentation/quote_form_screen_state.h"
#include "features/quotes/providers/quotes_provider.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using features::QuoteFormScreenState;
using forms::DraftKey;
using forms::Json;

namespace {
// Forms, sandbox paths and draft keys below are built from this product. Another one would also
// need demo answers and the field ids the tests type into, such as company_name and it_outsourced.
const QString kProduct = QStringLiteral("cyber");
// The sandbox must hold this quote, with a stored company_name, after each reset: the tests that
// edit or duplicate it read that answer and have no step that creates it.
const QString kStoredQuote = QStringLiteral("Q-000001");

// For Q-000001 this gives /api/v1/quote/cyber/Q-000001, the path the stored answers are read from.
// Faults on loading answers go here, while faults on creating a quote go to the same path without
// the id, so neither kind uses up the other's count.
QString answersPath(const QString& id)
{
    return QStringLiteral("/api/v1/quote/") + kProduct + QLatin1Char('/') + id;
}

// Holds the parts of a message signal that the tests compare. The defaults, an empty text and no
// error, stand for no message so far.
struct Message {
    QString text;
    bool error = false;
};
} // namespace

class QuoteFormScreenTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    platform::ChannelRegistry registry;
    std::unique_ptr<di::Container> container;

    // Sets the properties first and calls componentComplete last, as QML does when it builds a
    // component. Loading then goes on in the event loop, so callers wait for loaded() before
    // relying on the answers. An id opens an edit, a source quote in `from` starts a duplicate,
    // and neither gives a new quote. The state works with the fixture's container and has to be
    // gone before cleanup() resets it.
    std::unique_ptr<QuoteFormScreenState> open(const QString& id = {}, const QString& from = {})
    {
        auto state = std::make_unique<QuoteFormScreenState>();
        state->setProduct(kProduct);
        state->setQuoteId(id);
        state->setFrom(from);
        state->setContainer(container.get());
        state->componentComplete();
        return state;
    }

    static Message lastMessage(const QSignalSpy& spy)
    {
        // Lets QTRY_COMPARE poll before the first message has come: QList::last() must not be
        // called on an empty list, so an empty spy gives a default Message, which simply does not
        // match yet.
        if (spy.isEmpty()) return {};
        // The text is argument 0 of the signal and the error flag argument 2. A change to the
        // order of the signal's parameters has to be followed here.
        return {spy.last().at(0).toString(), spy.last().at(2).toBool()};
    }

    // Asks the service through the repository and not the screen, so a second quote created by
    // mistake shows up in the number. It spins until the reply is there and can be used inside a
    // plain comparison.
    int quoteCount()
    {
        return static_cast<int>(await(quotes::quoteRepositoryProvider(*container)->getQuotes(kProduct)).size());
    }

    // Lists copies for whatever account and quote, so a size of 1 also proves that no second copy
    // lies beside the expected one, and an empty list that none was moved to another key.
    QStringList draftFiles()
    {
        return QDir(forms::draftStoreProvider(*container)->directory()).entryList({QStringLiteral("*.draft")});
    }

    // A new quote's form with one typed answer, kept on disk.
    std::unique_ptr<QuoteFormScreenState> typedAndKept(const QString& name)
    {
        auto state = open();
        // The QTRY macros leave a function with a bare return on failure, which a helper that
        // returns a pointer cannot do. So a timeout gives null here, and each caller checks the
        // pointer with QVERIFY before using it.
        if (!QTest::qWaitFor([&] { return state->loaded(); }, 10000)) return nullptr;
        // QSignalSpy::wait() only counts an emission that comes after it is called. That works
        // because the copy is written once the event loop runs again, not inside answerChanged().
        QSignalSpy kept(state.get(), &QuoteFormScreenState::draftKept);
        state->answerChanged(QStringLiteral("company_name"), name);
        if (!kept.wait(10000)) return nullptr;
        return state;
    }

    // Gives the ids and not just their number, so that comparing the lists from before and after a
    // save tells which id the service handed out.
    QStringList quoteIds()
    {
        QStringList ids;
        for (const auto& quote : await(quotes::quoteRepositoryProvider(*container)->getQuotes(kProduct)))
            ids.append(quote.id);
        return ids;
    }

    // The office part of the draft keys. A missing id turns into an empty string, because reading
    // the value of an empty optional would throw.
    QString userId() { return await(container->tokenManagerProvider()->userId()).value_or(QString()); }
    // Whose local copies the form keeps: the office and the signed-in broker.
    QString account()
    {
        // Tests build the expected file path from this and look for the screen's own copy there,
        // so it has to combine the same two parts in the same way as the screen does.
        return DraftKey::accountOf(userId(),
                                   await(container->tokenManagerProvider()->accountSubject()).value_or(QString()));
    }

    Json demoSet()
    {
        const auto sets = await(forms::formRepositoryProvider(*container)->getDemoData(kProduct));
        return sets.front();
    }

private Q_SLOTS:
    // The order counts: log capture comes before anything that could log, the sandbox has to be
    // running before useSandbox() can point the client at it, and the secure store must be
    // registered before it can be wiped through the registry. The registry then serves the whole
    // class, while each test gets a container of its own.
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
        wipeSecureStore(registry);
    }

    // Qt Test runs this before each data row too, not just once per test function, so rows cannot
    // see each other's quotes, faults or local copies.
    void init()
    {
        QVERIFY(sandbox.reset());
        // Draft files outlive the container. One left by an earlier test would be offered on the
        // next new form and would throw off the file counts.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts"))
            .removeRecursively();
        // A new container drops whatever the providers of the last test had cached. Login follows
        // at once, since the quote requests and the account part of the draft keys both depend on
        // the signed-in broker.
        container = std::make_unique<di::Container>(&registry, false);
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        // Comes last so that LogCapture::contains() finds what the test itself caused and not
        // lines written during login.
        LogCapture::clear();
    }

    // The states are locals of the test functions and are already destroyed when this runs, so
    // none is left holding the container pointer. The registry, which the container points to,
    // stays.
    void cleanup() { container.reset(); }

    void cleanupTestCase()
    {
        // Looked at once, after the last test, so a secret that leaked in any of them fails the
        // run here and not in the test that caused it. Each finding is printed on its own line.
        const QStringList leaks = leakedSecrets(sandbox);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void loadsTheDefinitionAndPicksUsd()
    {
        auto state = open();
        // Checked without waiting: loading has to be on as soon as componentComplete() returns, or
        // the screen would show an empty form for a moment.
        QVERIFY(state->loading());
        QTRY_VERIFY(state->loaded());
        // The currency may be settled later than the definition, hence a wait of its own. Until
        // then the optional is empty and compares as an empty string.
        QTRY_COMPARE(state->currentCurrency().value_or(QString()), QStringLiteral("USD"));
        QCOMPARE(state->title(), QStringLiteral("New Quote"));
        QVERIFY(!state->productTitle().isEmpty());
        QTRY_VERIFY(state->demoAvailable());
        auto* model = static_cast<forms::FormDisplayModel*>(state->displayModel());
        QVERIFY(model->rowOfQuestion(QStringLiteral("company_name")) >= 0);
        // Matches the log line word for word, so rewording it in the screen breaks this test.
        QVERIFY(LogCapture::contains(QStringLiteral("[FORM_SCREEN] Setting _currentCurrency to: USD")));
    }

    void failedDefinitionRetries()
    {
        // With a count of 1 the fault is used up by the first request for the definition. The
        // request made by retry() therefore gets the real answer, without the fault having to be
        // removed.
        QVERIFY(sandbox.addFault(
            {{"path", "/api/v1/form/def/" + kProduct}, {"mode", "status"}, {"status", 500}, {"count", 1}}));
        auto state = open();
        QTRY_VERIFY(!state->errorText().isEmpty());
        QVERIFY(!state->loading());
        state->retry();
        QTRY_VERIFY(state->loaded());
        QVERIFY(state->errorText().isEmpty());
    }

    // The column names have to match the QFETCH names in the test. `missing` can be 3 at most,
    // because the test takes that many entries from a list of three mandatory fields.
    void validationMarksAndBars_data()
    {
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("bar");
        QTest::newRow("one missing, no plural") << 1 << "Please fill in 1 required field";
        QTest::newRow("three missing, plural") << 3 << "Please fill in 3 required fields";
    }
    // Starts from the demo answers, which fill the mandatory fields, so exactly the ones taken
    // away are missing. Validation runs inside submit(): the bar, the marks and the error count
    // are compared right after the call with no waiting.
    void validationMarksAndBars()
    {
        QFETCH(int, missing);
        QFETCH(QString, bar);
        auto state = open();
        QTRY_VERIFY(state->loaded());
        QTRY_VERIFY(state->demoAvailable());
        QSignalSpy messages(state.get(), &QuoteFormScreenState::message);
        state->loadDemo();
        // Take answers away until the wanted number of mandatory ones is missing.
        const QStringList mandatory = {"company_name", "domicile", "industry"};
        // An invalid QVariant removes the answer. With `missing` at 3 this clears company_name,
        // domicile and industry; with 1 only company_name, which is why the checks further down
        // use the first entry.
        for (int i = 0; i < missing; ++i)
            state->answerChanged(mandatory[i], QVariant());
        const int before = sandbox.count(QStringLiteral("/api/v1/quote/") + kProduct);
        state->submit();
        QCOMPARE(lastMessage(messages).text, bar);
        QVERIFY(lastMessage(messages).error);
        QCOMPARE(state->errorCount(), missing);
        QCOMPARE(sandbox.count(QStringLiteral("/api/v1/quote/") + kProduct), before);
        auto* model = static_cast<forms::FormDisplayModel*>(state->displayModel());
        // Looked up by question id, as the row number depends on the form definition. The row
        // stays valid for the second look because changing this answer is expected to alter its
        // mark, not its place.
        const int row = model->rowOfQuestion(mandatory[0]);
        QVERIFY(model->index(row, 0).data(forms::FormDisplayModel::ErrorRole).toBool());
        // Editing a marked field unmarks it at once; the others stay.
        state->answerChanged(mandatory[0], QStringLiteral("Harbour Lane Bakery"));
        QVERIFY(!model->index(row, 0).data(forms::FormDisplayModel::ErrorRole).toBool());
        // With three fields missing the count goes from 3 to 2, with one it goes from 1 to 0. No
        // second submit is needed to bring it up to date.
        QCOMPARE(state->errorCount(), missing - 1);
    }

    void demoDataReplacesAnswersInOneStep()
    {
        auto state = open();
        QTRY_VERIFY(state->demoAvailable());
        // Gives undo something to return to: loading the demo set has to replace this answer, and
        // taking the set back has to restore it.
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Typed before"));
        state->loadDemo();
        const Json& answers = state->answers();
        // This key must not turn up among the form's answers once the demo set is loaded. The
        // limit below, if the set has one, must have become a JSON integer and not a string or a
        // fraction.
        QVERIFY(!answers.contains("special"));
        if (answers.contains("limit1")) QVERIFY(answers["limit1"].is_number_integer());
        QVERIFY(answers.value("company_name", Json()) != Json("Typed before"));
        state->undo();
        // Comparing the whole dump shows that a single undo removed every demo answer: just the
        // one typed field is left, not that field among remains of the set.
        QCOMPARE(state->answers().dump(), Json({{"company_name", "Typed before"}}).dump());
        state->redo();
        QVERIFY(state->answers().value("company_name", Json()) != Json("Typed before"));
    }

    void keystrokesMergeIntoOneUndoStep()
    {
        auto state = open();
        QTRY_VERIFY(state->loaded());
        // Three changes of one field in a row become one step that goes from no name to "Har".
        // With the yes/no choice and the later "Harb" there are three steps in all, which the
        // three undos below use up.
        for (const char* text : {"H", "Ha", "Har"})
            state->answerChanged(QStringLiteral("company_name"), QString::fromLatin1(text));
        state->answerChanged(QStringLiteral("it_outsourced"), QStringLiteral("yes"));
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Harb"));
        QVERIFY(state->dirty());
        state->undo(); // the later keystroke in the name: a new step, since another field came between
        QCOMPARE(state->answers().value("company_name", ""), std::string("Har"));
        state->undo(); // the yes/no choice
        QVERIFY(!state->answers().contains("it_outsourced"));
        state->undo(); // all three keystrokes at once
        QVERIFY(!state->answers().contains("company_name"));
        // At the bottom of undo the answers equal those the form was loaded with, so the form is
        // clean again although it was edited in between.
        QVERIFY(!state->canUndo());
        QVERIFY(!state->dirty());
        // Redo brings back the merged step as a whole: "Har" appears at once, not "H".
        state->redo();
        QCOMPARE(state->answers().value("company_name", ""), std::string("Har"));
    }

    // A new quote saved twice and then submitted is one quote on the service, and the screen
    // carries the id it was given from the first save on.
    void savesOfANewQuoteKeepItsId()
    {
        const int before = quoteCount();
        auto state = open();
        QTRY_VERIFY(state->demoAvailable());
        state->loadDemo();
        QSignalSpy messages(state.get(), &QuoteFormScreenState::message);
        state->save();
        QTRY_COMPARE(lastMessage(messages).text, QStringLiteral("Quote saved as draft"));
        // No wait here: by the time the message is out, the screen must already have taken over
        // the new quote's id and switched to editing. Otherwise a quick second save would create
        // another quote.
        QVERIFY(state->isEditing());
        QCOMPARE(state->title(), QStringLiteral("Edit Quote"));
        const QString id = state->quoteId();
        QVERIFY(!state->dirty());
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Second Save Ltd"));
        state->save();
        // Waits for the number of messages, not for the text. Both saves report the same words, so
        // a comparison of the text would already be true from the first one.
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(state->quoteId(), id);
        state->submit();
        QTRY_COMPARE(container->routerProvider()->location(), config::quoteDetailLocation(id, kProduct));
        // Of the two saves and the submit, only the first save may create a quote; the others have
        // to update it under the id compared above.
        QCOMPARE(quoteCount(), before + 1);
    }

    // Editing, submitting and editing again shows what was submitted, not the first answers.
    void aSubmittedEditIsWhatTheNextEditShows()
    {
        const QString id = QStringLiteral("Q-000001");
        {
            // The block destroys the first screen before the next one opens, so the second has to
            // get its answers anew and cannot share the first one's state.
            auto state = open(id);
            QTRY_VERIFY(state->loaded());
            QTRY_VERIFY(state->answers().contains("company_name"));
            QVERIFY(!state->dirty());
            QCOMPARE(state->title(), QStringLiteral("Edit Quote"));
            state->loadDemo(); // never offered while editing
            QVERIFY(!state->demoAvailable());
            state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Renamed Holdings"));
            QSignalSpy messages(state.get(), &QuoteFormScreenState::message);
            state->submit();
            QTRY_VERIFY(!state->isSubmitting());
            // A successful submit need not show a message at all, so an empty spy is accepted. If
            // there is one, it must not be an error, and its text is printed when it is.
            if (!messages.isEmpty()) QVERIFY2(!lastMessage(messages).error, qPrintable(lastMessage(messages).text));
            QTRY_COMPARE(container->routerProvider()->location(), config::quoteDetailLocation(id, kProduct));
        }
        auto again = open(id);
        QTRY_VERIFY(again->answers().contains("company_name"));
        QCOMPARE(again->answers()["company_name"].get<std::string>(), std::string("Renamed Holdings"));
    }

    void duplicateStartsFromTheSourceAnswers()
    {
        // Only the source is given, not an id: the answers come from that quote, but the screen
        // stays a new quote, so saving it would not touch the source.
        auto state = open({}, QStringLiteral("Q-000001"));
        QTRY_VERIFY(state->answers().contains("company_name"));
        QVERIFY(!state->isEditing());
        QCOMPARE(state->title(), QStringLiteral("New Quote"));
    }

    void failedSaveKeepsTheAnswers()
    {
        auto state = open();
        QTRY_VERIFY(state->loaded());
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Kept Ltd"));
        // The path without an id is the one a first save goes to. The fault is set after the form
        // has loaded and is gone after one failure.
        QVERIFY(sandbox.addFault(
            {{"path", "/api/v1/quote/" + kProduct}, {"mode", "status"}, {"status", 500}, {"count", 1}}));
        QSignalSpy messages(state.get(), &QuoteFormScreenState::message);
        state->save();
        QTRY_VERIFY(!messages.isEmpty());
        QVERIFY(lastMessage(messages).text.startsWith(QStringLiteral("Failed to save: ")));
        QVERIFY(!state->isSubmitting());
        // The failed save must not count as saved: the form stays dirty, keeps its answers and has
        // no id, so another try is still the first save of a new quote.
        QVERIFY(state->dirty());
        QCOMPARE(state->answers()["company_name"].get<std::string>(), std::string("Kept Ltd"));
        QVERIFY(!state->isEditing());
    }

    void typedAnswersAreOfferedBackOnTheNextVisit()
    {
        auto first = typedAndKept(QStringLiteral("Harbour Lane Bakery"));
        QVERIFY(first);
        QCOMPARE(draftFiles().size(), 1);
        // A copy by value, because the state that owns the answers is destroyed on the next line.
        const Json typed = first->answers();
        // Destroying the state without discardChanges() leaves the file on disk, which is what the
        // second visit depends on.
        first.reset();

        auto again = open();
        QTRY_VERIFY(again->draftOffered());
        // Only the fixed beginning is compared. If it does not match, the full question is
        // printed.
        QVERIFY2(again->draftQuestion().startsWith(QStringLiteral("Restore unsaved answers from ")),
                 qPrintable(again->draftQuestion()));
        // An offer alone changes nothing: the form stays empty until restoreDraft() is called.
        // Afterwards it is dirty, as the service has never seen these answers.
        QVERIFY(!again->answers().contains("company_name"));
        again->restoreDraft();
        QVERIFY(!again->draftOffered());
        QCOMPARE(again->answers().dump(), typed.dump());
        QVERIFY(again->dirty());
        // Restoring is one step the broker can take back.
        again->undo();
        QVERIFY(!again->answers().contains("company_name"));
    }

    // What ends a local copy: a save or submit reaching the service, Discard on the offer, or
    // the broker leaving without saving.
    void localCopyEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("saved") << QStringLiteral("save");
        QTest::newRow("offer discarded") << QStringLiteral("dismiss");
        QTest::newRow("left without saving") << QStringLiteral("leave");
        QTest::newRow("typed back to the start") << QStringLiteral("undo");
    }

    void localCopyEnds()
    {
        QFETCH(QString, how);
        auto state = typedAndKept(QStringLiteral("Gone Ltd"));
        QVERIFY(state);
        QCOMPARE(draftFiles().size(), 1);
        if (how == u"save") {
            state->save();
            QTRY_VERIFY(state->isEditing());
            QTRY_VERIFY(!state->isSubmitting());
        } else if (how == u"leave") {
            state->discardChanges();
        } else if (how == u"undo") {
            state->undo();
            QVERIFY(!state->dirty());
        } else {
            // An offer is made when a form opens, so this row needs a second visit before there is
            // anything to dismiss. The old state goes first, so that two screens never work on the
            // same file.
            state.reset();
            state = open();
            QTRY_VERIFY(state->draftOffered());
            state->dismissDraft();
            QVERIFY(!state->draftOffered());
        }
        // The file may be removed after the call has returned, hence the wait. As the list covers
        // all keys, the saved row also proves that the copy did not just move to the new quote's
        // id.
        QTRY_COMPARE(draftFiles(), QStringList());
        state.reset();
        auto again = open();
        QTRY_VERIFY(again->loaded());
        // That something does not happen can only be shown by giving it time: an offer could come
        // a little later than loaded().
        QTest::qWait(300);
        QVERIFY(!again->draftOffered());
    }

    void failedSaveKeepsTheLocalCopy()
    {
        auto state = typedAndKept(QStringLiteral("Kept Locally Ltd"));
        QVERIFY(state);
        QVERIFY(sandbox.addFault(
            {{"path", "/api/v1/quote/" + kProduct}, {"mode", "status"}, {"status", 500}, {"count", 1}}));
        QSignalSpy messages(state.get(), &QuoteFormScreenState::message);
        state->save();
        QTRY_VERIFY(!messages.isEmpty());
        QVERIFY(lastMessage(messages).error);
        // The file is counted right after the error message, with no wait that could hide a copy
        // being removed and written again.
        QCOMPARE(draftFiles().size(), 1);
    }

    // An edit (or a duplicate) whose stored answers did not load shows the failure with Retry and
    // sends nothing: a map not built on them would replace them on the service.
    void storedAnswersThatFailToLoadBlockTheForm_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("editing the quote") << true;
        QTest::newRow("duplicating it") << false;
    }
    void storedAnswersThatFailToLoadBlockTheForm()
    {
        QFETCH(bool, editing);
        // Read before the fault is set: this request goes to the same path and would otherwise use
        // up one of the two failures meant for the screens.
        const Json storedBefore =
            await(quotes::quoteRepositoryProvider(*container)->getQuoteAnswers(kProduct, kStoredQuote));
        QVERIFY(storedBefore.contains("company_name"));
        // Two failures: the second proves that a later screen asks again rather than keeping the first.
        QVERIFY(
            sandbox.addFault({{"path", answersPath(kStoredQuote)}, {"mode", "status"}, {"status", 500}, {"count", 2}}));
        // Editing and duplicating read the answers from the same path, so one fault covers both
        // rows. They differ only in whether the id goes in as the quote or as the source.
        auto state = editing ? open(kStoredQuote) : open({}, kStoredQuote);
        QTRY_VERIFY(!state->errorText().isEmpty());
        QVERIFY(!state->loading());
        QVERIFY(!state->loaded());
        QSignalSpy messages(state.get(), &QuoteFormScreenState::message);
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Typed Over"));
        // The refusal comes at once and without a request. Had the save gone out, it would have
        // replaced the stored answers with a map holding at most the name typed above.
        state->save();
        QCOMPARE(lastMessage(messages).text, QStringLiteral("Form not loaded yet"));
        state->submit();
        QCOMPARE(lastMessage(messages).text, QStringLiteral("Form not loaded yet"));
        QTest::qWait(300);
        QVERIFY(!state->isSubmitting());

        state.reset();
        // The second screen meets the second failure. The retry below is then the third request
        // and gets through, since the fault's count of 2 is used up.
        state = editing ? open(kStoredQuote) : open({}, kStoredQuote);
        QTRY_VERIFY(!state->errorText().isEmpty());
        state->retry();
        QTRY_VERIFY(state->loaded());
        QVERIFY(state->errorText().isEmpty());
        QCOMPARE(state->answers()["company_name"].dump(), storedBefore["company_name"].dump());
        QVERIFY(!state->dirty());
        const Json storedAfter =
            await(quotes::quoteRepositoryProvider(*container)->getQuoteAnswers(kProduct, kStoredQuote));
        // Equal dumps from before and after prove that neither the name typed into the blocked
        // form nor the refused save and submit reached the service.
        QCOMPARE(storedAfter.dump(), storedBefore.dump());
    }

    // Until the stored answers are merged the form takes nothing; once they are, they are the
    // bottom of undo and what counts as saved.
    void theStoredAnswersAreWhereTheEditStarts()
    {
        // The delay opens a gap in which the definition is already there but the answers are not.
        // The product title becoming non-empty marks the start of that gap.
        QVERIFY(sandbox.addFault(
            {{"path", answersPath(kStoredQuote)}, {"mode", "delay"}, {"delayMs", 1500}, {"count", 1}}));
        auto state = open(kStoredQuote);
        QTRY_VERIFY(!state->productTitle().isEmpty());
        QVERIFY(state->loading());
        QVERIFY(!state->loaded());
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Typed Early"));
        // Limits and target price enter the form through methods of their own, so the block has to
        // hold there as well as in answerChanged(). The answers must stay an empty object after
        // all three calls.
        state->limitToggled(1000000, true);
        state->targetPriceEdited(QStringLiteral("5000"));
        QCOMPARE(state->answers().dump(), Json::object().dump());
        QVERIFY(!state->dirty());
        QVERIFY(!state->canUndo());

        QTRY_VERIFY(state->loaded());
        // A copy by value, since it is compared with the answers again after an edit and an undo.
        const Json stored = state->answers();
        QVERIFY(stored.contains("company_name"));
        QVERIFY(!state->canUndo());
        QVERIFY(!state->dirty());
        QVERIFY(!state->shouldConfirmLeave());
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Edited After"));
        QVERIFY(state->shouldConfirmLeave());
        state->undo();
        QCOMPARE(state->answers().dump(), stored.dump());
        QVERIFY(!state->dirty());
        QVERIFY(!state->canUndo());
        // One undo too many has no effect. Without the stored answers as the bottom, it would
        // empty the form and a save could then wipe the quote.
        state->undo();
        QCOMPARE(state->answers().dump(), stored.dump());
    }

    // A save still running when the screen closes finishes its bookkeeping: the local copy goes,
    // or moves to the quote the save created, so restoring it never makes a second quote.
    void leavingWhileASaveRuns_data()
    {
        QTest::addColumn<bool>("typedDuringTheSave");
        QTest::newRow("nothing typed after Save: the copy goes") << false;
        QTest::newRow("typed after Save: the copy moves to the new quote") << true;
    }
    void leavingWhileASaveRuns()
    {
        QFETCH(bool, typedDuringTheSave);
        const QStringList before = quoteIds();
        auto state = typedAndKept(QStringLiteral("Left Behind Ltd"));
        QVERIFY(state);
        // Set only after the copy is on disk, so it is the save's request that is held back for
        // 800 ms, long enough to type and close the screen meanwhile.
        QVERIFY(sandbox.addFault(
            {{"path", "/api/v1/quote/" + kProduct}, {"mode", "delay"}, {"delayMs", 800}, {"count", 1}}));
        state->save();
        if (typedDuringTheSave)
            state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Typed While Saving"));
        // No question is asked while a save is running, even when something was typed after it:
        // that text is kept in the local copy and not lost.
        QVERIFY(!state->shouldConfirmLeave());
        state.reset();

        QStringList after;
        // The assignment inside the condition keeps the list from the last poll, so the loop below
        // works on the very list that satisfied the check.
        QTRY_VERIFY((after = quoteIds()).size() == before.size() + 1);
        QString created;
        for (const QString& id : after)
            if (!before.contains(id)) created = id;
        // An empty quote id is the key of a form not saved yet. Its file has to disappear in both
        // rows, or the next new form would offer answers that already belong to a quote.
        const QString newQuoteCopy =
            forms::draftStoreProvider(*container)->filePath(DraftKey::forAccount(account(), kProduct, QString()));
        QTRY_VERIFY(!QFile::exists(newQuoteCopy));
        QTRY_COMPARE(draftFiles().size(), typedDuringTheSave ? 1 : 0);

        auto fresh = open();
        QTRY_VERIFY(fresh->loaded());
        QTest::qWait(300);
        QVERIFY(!fresh->draftOffered());
        if (typedDuringTheSave) {
            auto edit = open(created);
            QTRY_VERIFY(edit->draftOffered());
            edit->restoreDraft();
            QCOMPARE(edit->answers()["company_name"].get<std::string>(), std::string("Typed While Saving"));
            QSignalSpy messages(edit.get(), &QuoteFormScreenState::message);
            // The restored copy is saved under the id the first save created, which is why the
            // final count is still one more than at the start, not two.
            edit->save();
            QTRY_COMPARE(lastMessage(messages).text, QStringLiteral("Quote saved as draft"));
        }
        QCOMPARE(quoteIds().size(), before.size() + 1);
    }

    // A local copy belongs to the signed-in account's id: a new display name keeps it.
    void aRenamedBrokerKeepsHisCopy()
    {
        auto first = typedAndKept(QStringLiteral("Renamed Broker Ltd"));
        QVERIFY(first);
        first.reset();
        // Changes the stored display name underneath the running container. The next screen can
        // find the copy only if its key does not depend on that name.
        await(platform::SecureStorage(&registry).write(auth::keys::username, QStringLiteral("Dana Whitfield-Moore")));
        auto again = open();
        QTRY_VERIFY(again->draftOffered());
        again->restoreDraft();
        QCOMPARE(again->answers()["company_name"].get<std::string>(), std::string("Renamed Broker Ltd"));
    }

    // A copy kept under the old key (display name and office) is offered once to the account
    // with that name and moves to the account's key; another name's copy is not offered.
    void aCopyUnderTheOldNameKeyMovesOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offered");
        QTest::newRow("the signed-in broker's name") << SandboxProcess::demoName << true;
        QTest::newRow("another broker's name") << QStringLiteral("Dana Whitfeld") << false;
    }
    void aCopyUnderTheOldNameKeyMovesOnce()
    {
        QFETCH(QString, name);
        QFETCH(bool, offered);
        auto* store = forms::draftStoreProvider(*container);
        const DraftKey old = DraftKey::byName(name, userId(), kProduct, QString());
        // Written through the store directly, which puts a file under the old key before the form
        // opens and looks for one.
        await(store->save(old, Json{{"company_name", "From Before"}}));
        auto state = open();
        QTRY_VERIFY(state->loaded());
        if (!offered) {
            QTest::qWait(500);
            QVERIFY(!state->draftOffered());
            // The copy under another name is left where it is, neither offered nor moved, so it is
            // still there for the broker it belongs to.
            QVERIFY(QFile::exists(store->filePath(old)));
            return;
        }
        QTRY_VERIFY(state->draftOffered());
        // The file changes its key while the offer is still open, before the broker decides.
        // Dismissing it then has to remove it under the new key, which the empty list below
        // confirms.
        QTRY_VERIFY(!QFile::exists(store->filePath(old)));
        QTRY_VERIFY(QFile::exists(store->filePath(DraftKey::forAccount(account(), kProduct, QString()))));
        state->dismissDraft();
        QTRY_COMPARE(draftFiles(), QStringList());
        state.reset();
        auto again = open();
        QTRY_VERIFY(again->loaded());
        QTest::qWait(500);
        QVERIFY(!again->draftOffered());
    }

    // A decision on a listed match was made for one name: a new name, from wherever it comes,
    // drops it in the same undo step.
    void aNewCompanyNameResetsTheSanctionsDecision_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a name set from outside the control") << QStringLiteral("text");
        QTest::newRow("demo data") << QStringLiteral("demo");
        QTest::newRow("a restored copy") << QStringLiteral("restore");
        QTest::newRow("the control's own Select keeps its flag") << QStringLiteral("select");
    }
    void aNewCompanyNameResetsTheSanctionsDecision()
    {
        QFETCH(QString, how);
        // The copy has to exist before open(), because the offer is made while the form is
        // loading. It carries the flag itself, so restoring must drop a decision that comes with
        // the copy too.
        if (how == u"restore") {
            await(forms::draftStoreProvider(*container)
                      ->save(DraftKey::forAccount(account(), kProduct, QString()),
                             Json{{"company_name", "Copied Co"}, {"sanctions-declined", "1"}}));
        }
        auto state = open();
        QTRY_VERIFY(state->loaded());
        QTRY_VERIFY(state->demoAvailable());
        if (how == u"restore") QTRY_VERIFY(state->draftOffered());
        // Does what the control sends when a listed match is selected: the name and the flag
        // arrive in one map and therefore in one undo step.
        const auto select = [&](const QString& name) {
            state->answerChanged(QStringLiteral("company_name"),
                                 QVariantMap{{QStringLiteral("name"), name},
                                             {QStringLiteral("sanctions-declined"), QStringLiteral("1")}});
        };
        select(QStringLiteral("Listed Co"));
        QVERIFY(forms::answerValue(state->answers(), "sanctions-declined") == Json("1"));
        // Another field in between, so that the name's next change is a step of its own.
        state->answerChanged(QStringLiteral("it_outsourced"), QStringLiteral("yes"));
        const Json before = state->answers();
        if (how == u"text")
            state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Another Co"));
        else if (how == u"demo")
            state->loadDemo();
        else if (how == u"restore")
            state->restoreDraft();
        else
            select(QStringLiteral("Second Listed Co"));
        // Guards the check below: if the name had not changed, the flag would rightly have stayed
        // and the comparison would say nothing about dropping it.
        QVERIFY(forms::answerValue(state->answers(), "company_name") != before["company_name"]);
        const bool flagKept = forms::answerValue(state->answers(), "sanctions-declined") == Json("1");
        QCOMPARE(flagKept, how == u"select");
        // One undo has to bring back both the old name and its decision. If the flag were reset in
        // a step of its own, the dump would still differ here.
        state->undo();
        QCOMPARE(state->answers().dump(), before.dump());
    }

    void typingDuringASaveIsKeptUnderTheNewId()
    {
        auto state = typedAndKept(QStringLiteral("First Ltd"));
        QVERIFY(state);
        QVERIFY(sandbox.addFault(
            {{"path", "/api/v1/quote/" + kProduct}, {"mode", "delay"}, {"delayMs", 800}, {"count", 1}}));
        state->save();
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Second Ltd"));
        QTRY_VERIFY(state->isEditing());
        // Made only once the quote has its id, so the emission waited for belongs to a write that
        // comes after the save and not to the first copy.
        QSignalSpy kept(state.get(), &QuoteFormScreenState::draftKept);
        QVERIFY(kept.wait(10000));
        // One file, not two: the text typed during the save is kept under the new id and the copy
        // of the unsaved form is gone.
        QTRY_COMPARE(draftFiles().size(), 1);
        const QString id = state->quoteId();
        state.reset();
        auto again = open(id);
        QTRY_VERIFY(again->draftOffered());
        again->restoreDraft();
        QCOMPARE(again->answers()["company_name"].get<std::string>(), std::string("Second Ltd"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc file has to be included below it.
// Without that line the meta-object code is missing and the test does not link.
TARNWELL_TEST_MAIN(QuoteFormScreenTest, QGuiApplication)
#include "tst_quote_form_screen.moc"
