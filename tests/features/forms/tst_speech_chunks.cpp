// Recognised speech cut into chunks, and the spoken commands told apart from answers.

#include "features/forms/logic/speech_chunks.h"

#include <QTest>

using tarnwell::forms::VoiceCommand;

// A QTest data column stores its cells by metatype, so the type is declared here, at global scope
// and ahead of the column that commands_data() adds and commands() fetches.
Q_DECLARE_METATYPE(VoiceCommand)

class SpeechChunksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newWords_data()
    {
        QTest::addColumn<QString>("lastDispatched");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chunk");
        // Decodes the literals as UTF-8 and fills the cells in the order the columns were added.
        auto row = [](const char* name, const char* lastDispatched, const char* text, const char* chunk) {
            QTest::newRow(name) << QString::fromUtf8(lastDispatched) << QString::fromUtf8(text)
                                << QString::fromUtf8(chunk);
        };
        // With nothing dispatched only the outer blanks go; the double space inside the text
        // survives.
        row("nothing dispatched: the whole text, trimmed", "", "  turnover is  two million ",
            "turnover is  two million");
        row("only blanks dispatched counts as nothing", "   ", "turnover is two", "turnover is two");
        row("two words more", "the company is", "the company is Acme Limited", "Acme Limited");
        // Words are compared by position: "the company" agrees, "is" against "was" does not, so
        // the chunk starts at "was" and repeats the "Acme" already dispatched.
        row("third word revised: from there on", "the company is Acme", "the company was Acme Limited",
            "was Acme Limited");
        row("first word revised: everything", "the company", "a company here", "a company here");
        row("same text again: nothing", "the company is Acme", "the company is Acme", "");
        row("fewer words than dispatched: nothing", "the company is Acme", "the company", "");
        row("blank text: nothing", "the company", "   ", "");
        // The white space between words plays no part in the comparison, and the words left over
        // come back joined by single spaces.
        row("runs of white space between words", " the\tcompany  is ", "the company\n is   Acme \t Limited ",
            "Acme Limited");
        row("words compared in their case", "the Company is", "the company is Acme", "company is Acme");
        // "two" and "two." differ, so "two." is handed out again together with the new word.
        row("punctuation is part of a word", "turnover is two", "turnover is two. Million", "two. Million");
    }
    void newWords()
    {
        QFETCH(QString, lastDispatched);
        QFETCH(QString, text);
        QFETCH(QString, chunk);
        QCOMPARE(tarnwell::forms::newSpeechWords(lastDispatched, text), chunk);
    }

    void commands_data()
    {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<VoiceCommand>("command");
        auto row = [](const char* chunk, VoiceCommand command) {
            // An empty chunk would leave its row without a readable name in the test output.
            QTest::newRow(*chunk ? chunk : "(empty)") << QString::fromUtf8(chunk) << command;
        };
        row("Stop.", VoiceCommand::Stop);
        row("stop", VoiceCommand::Stop);
        row("stop listening", VoiceCommand::Stop);
        row("STOP RECORDING!", VoiceCommand::Stop);
        row("  stop ,  listening ", VoiceCommand::Stop);
        row("Scroll down!", VoiceCommand::ScrollDown);
        row("scroll\tdown", VoiceCommand::ScrollDown);
        row("scroll up", VoiceCommand::ScrollUp);
        // The hyphen separates words just as a blank does, so this reads as "scroll up".
        row("Scroll-up.", VoiceCommand::ScrollUp);
        // The command has to be the whole chunk. Extra words before or after it make the chunk an
        // answer.
        row("please stop", VoiceCommand::None);
        row("stop it", VoiceCommand::None);
        row("stopping", VoiceCommand::None);
        row("scroll", VoiceCommand::None);
        row("scroll down please", VoiceCommand::None);
        row("", VoiceCommand::None);
        row("?!", VoiceCommand::None);
        row("stöp", VoiceCommand::None);
    }
    void commands()
    {
        QFETCH(QString, chunk);
        QFETCH(VoiceCommand, command);
        QCOMPARE(tarnwell::forms::voiceCommandOf(chunk), command);
    }
};

// Runs the test under a QCoreApplication, with no GUI. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(SpeechChunksTest)
#include "tst_speech_chunks.moc"
