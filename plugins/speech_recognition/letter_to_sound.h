#pragma once
// Pronunciations for words the recogniser's dictionary lacks (company names, invented terms),
// from the speech synthesiser's English lexicon and its letter-to-sound rules.

#include <string>

namespace tarnwell::plugins {

// Phones in the recogniser's set ("HH AH L OW"), or empty when the word cannot be pronounced.
// Safe to call from any one thread at a time.
std::string pronounce(const std::string& word);

} // namespace tarnwell::plugins
