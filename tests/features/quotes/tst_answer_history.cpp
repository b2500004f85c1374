// Undo and redo of the quote form's answers: keystrokes of one field merge, other changes are
// steps of their own, the map the form started from is the bottom and the clean state.

#include "features/quotes/presentation/answer_history.h"

#include <QTest>

using tarnwell::features::AnswerHistory;
using tarnwell::forms::Answers;

namespace {

// One edit: the field it touches (merged while equal and not empty) and the value it sets.
struct Edit {
    QString mergeKey;
    std::string field;
    std::string value;
};

} // namespace

// Lets the vector travel in a QVariant, which addColumn and QFETCH need. It stands outside the
// unnamed namespace because the macro specialises a template of Qt's.
Q_DECLARE_METATYPE(std::vector<Edit>)

class AnswerHistoryTest : public QObject {
    Q_OBJECT

    static void apply(AnswerHistory& history, Answers& answers, const Edit& edit)
    {
        // The history is given the answers as they were before the edit, so this must precede the
        // assignment; swapped, an undo would hand back the value just set.
        history.record(answers, edit.mergeKey);
        answers[edit.field] = edit.value;
    }

private Q_SLOTS:
    void undoSteps_data()
    {
        QTest::addColumn<std::vector<Edit>>("edits");
        QTest::addColumn<int>("steps");
        // Only the first record keeps a state: the two after it carry the same key, so one undo
        // goes from "Har" straight to the stored answers.
        QTest::newRow("keystrokes in one field are one step")
            << std::vector<Edit>{{"name", "name", "H"}, {"name", "name", "Ha"}, {"name", "name", "Har"}} << 1;
        // The empty key in between ends the run, so "Ha" can't join "H" though both carry the key
        // "name".
        QTest::newRow("another field in between starts a new step")
            << std::vector<Edit>{{"name", "name", "H"}, {"", "yes", "y"}, {"name", "name", "Ha"}} << 3;
        // Same field twice, yet two steps: merging goes by the key, not by the field that changed.
        QTest::newRow("choices never merge") << std::vector<Edit>{{"", "a", "1"}, {"", "a", "2"}} << 2;
    }
    void undoSteps()
    {
        QFETCH(std::vector<Edit>, edits);
        QFETCH(int, steps);
        const Answers base{{"company_name", "Stored Ltd"}};
        AnswerHistory history;
        history.reset(base);
        Answers answers = base;
        for (const Edit& edit : edits)
            apply(history, answers, edit);
        QVERIFY(history.isDirty(answers));
        int taken = 0;
        // The current answers are passed in because the history has only seen states from before
        // each edit, and a later redo needs them. At the bottom undo returns nothing, which ends
        // the loop.
        while (auto previous = history.undo(answers)) {
            answers = std::move(*previous);
            ++taken;
        }
        QCOMPARE(taken, steps);
        // Everything undone is where the form started, never an empty map.
        QCOMPARE(answers.dump(), base.dump());
        QVERIFY(!history.isDirty(answers));
    }

    void resetMakesTheStartTheBottom()
    {
        AnswerHistory history;
        Answers answers = Answers::object();
        apply(history, answers, {"", "typed", "before"});
        const Answers stored{{"company_name", "Stored Ltd"}};
        history.reset(stored);
        QVERIFY(!history.canUndo());
        QVERIFY(!history.canRedo());
        QVERIFY(!history.isDirty(stored));
        QVERIFY(!history.undo(stored));
    }

    void typingAfterAnUndoIsANewStep()
    {
        AnswerHistory history;
        Answers answers = Answers::object();
        apply(history, answers, {"name", "name", "A"});
        apply(history, answers, {"", "other", "x"});
        answers = *history.undo(answers);
        // The key matches the step still on the history, the one for "A". Were it merged, the next
        // undo would return an empty map instead of name "A".
        apply(history, answers, {"name", "name", "AB"});
        QVERIFY(!history.canRedo());
        answers = *history.undo(answers);
        QCOMPARE(answers.dump(), Answers({{"name", "A"}}).dump());
    }

    void redoGoesForwardUntilANewChange()
    {
        AnswerHistory history;
        Answers answers = Answers::object();
        apply(history, answers, {"", "a", "1"});
        apply(history, answers, {"", "b", "2"});
        const Answers both = answers;
        answers = *history.undo(answers);
        answers = *history.redo(answers);
        QCOMPARE(answers.dump(), both.dump());
        answers = *history.undo(answers);
        apply(history, answers, {"", "c", "3"});
        QVERIFY(!history.redo(answers));
    }

    void markCleanMovesTheSavedState()
    {
        AnswerHistory history;
        Answers answers = Answers::object();
        apply(history, answers, {"", "a", "1"});
        history.markClean(answers);
        QVERIFY(!history.isDirty(answers));
        // Undo stays possible after a save; what it reaches is then unsaved.
        answers = *history.undo(answers);
        QVERIFY(history.isDirty(answers));
    }

    void oldestStepsGoBeyondTheDepth()
    {
        // Five edits record the states empty, 0, 1, 2 and 3. With a depth of 3 the first two drop
        // out, so from 4 the undos reach 3, 2 and 1, and the empty start is out of reach.
        AnswerHistory history(3);
        Answers answers = Answers::object();
        for (int i = 0; i < 5; ++i)
            apply(history, answers, {"", "n", std::to_string(i)});
        int taken = 0;
        while (auto previous = history.undo(answers)) {
            answers = std::move(*previous);
            ++taken;
        }
        QCOMPARE(taken, 3);
        QCOMPARE(answers.dump(), Answers({{"n", "1"}}).dump());
    }
};

QTEST_GUILESS_MAIN(AnswerHistoryTest)
#include "tst_answer_history.moc"
