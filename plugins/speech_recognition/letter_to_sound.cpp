#include "letter_to_sound.h"

extern "C" {
#include <flite/flite.h>
cst_lexicon* cmu_lex_init(void);
}

#include <cctype>
#include <mutex>

namespace tarnwell::plugins {

namespace {

// The lexicon's phones are the dictionary's, lower case with stress digits on vowels; "ax" is
// its reduced vowel, which the acoustic model writes "AH".
std::string toDictionaryPhone(const char* phone)
{
    std::string out;
    for (const char* c = phone; *c; ++c)
        if (std::isalpha(static_cast<unsigned char>(*c))) out += char(std::toupper(static_cast<unsigned char>(*c)));
    if (out == "AX") return "AH";
    if (out == "PAU") return {};
    return out;
}

} // namespace

std::string pronounce(const std::string& word)
{
    static std::mutex lock;
    const std::lock_guard guard(lock);
    static cst_lexicon* lexicon = cmu_lex_init();
    if (!lexicon || word.empty()) return {};
    for (const char c : word)
        if (!std::islower(static_cast<unsigned char>(c)) && c != '\'') return {};
    cst_val* phones = lex_lookup(lexicon, word.c_str(), nullptr, nullptr);
    std::string out;
    for (const cst_val* v = phones; v; v = val_cdr(v)) {
        const std::string phone = toDictionaryPhone(val_string(val_car(v)));
        if (phone.empty()) continue;
        if (!out.empty()) out += ' ';
        out += phone;
    }
    delete_val(phones);
    return out;
}

} // namespace tarnwell::plugins
