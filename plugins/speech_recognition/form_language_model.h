#pragma once
// A small trigram language model of what a questionnaire lets the broker say: its own texts plus
// the numbers, dates, yes/no answers and commands every form takes.

#include <QString>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

namespace tarnwell::plugins {

// Lower case words the recogniser's dictionary can hold: digits spelled out ("2.5" → "two point
// five", "1,250" → "one thousand two hundred fifty"), "%" and "&" as words, punctuation dropped.
std::vector<std::string> spokenWords(const QString& text);

// Phrases any form takes besides its own texts.
QStringList commonFormPhrases();

class FormLanguageModel {
public:
    // Each text is one sentence; empty texts are skipped. Sentences lose the words in drop (words
    // the recogniser could never say).
    explicit FormLanguageModel(const QStringList& texts, const std::set<std::string>& drop = {});

    const std::set<std::string>& vocabulary() const { return m_vocabulary; }
    bool isEmpty() const { return m_sentences.empty(); }

    // The model in ARPA text (absolute discounting with back-off), as the decoder's reader takes it.
    std::string arpa() const;

private:
    std::vector<std::vector<std::string>> m_sentences;
    std::set<std::string> m_vocabulary;
};

} // namespace tarnwell::plugins
