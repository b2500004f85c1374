/*
 * Turns a stream of audio blocks into text through one PocketSphinx decoder, which holds a stock
 * search and, once a form's texts are given, a second search that mixes two language models. feed
 * pushes a block through the decoder and watches its speech flag; when the flag falls, the
 * utterance closes and its words join those already heard in the listening period. m_inUtterance,
 * m_inSpeech, m_partial and m_heard carry that state from call to call. setVocabulary closes an
 * open utterance before it switches searches, so the next feed starts a fresh one.
 */
#include "speech_decoder.h"

#include "form_language_model.h"
#include "letter_to_sound.h"

#include <QFileInfo>

#include <pocketsphinx.h>

#include <sys/mman.h>
#include <unistd.h>

namespace tarnwell::plugins {

namespace {

constexpr const char* kStockSearch = "_default";
constexpr const char* kFormSearch = "form";

// PocketSphinx returns null while it has no words; callers see that as an empty string and report
// nothing.
QString hypothesis(ps_decoder_t* decoder)
{
    int32 score = 0;
    const char* hyp = ps_get_hyp(decoder, &score);
    return hyp ? QString::fromUtf8(hyp).simplified() : QString();
}

// The model text never touches the disk: the reader opens it through the descriptor's path.
ngram_model_t* readArpaFromMemory(cmd_ln_t* config, logmath_t* logmath, const std::string& text)
{
    const int fd = memfd_create("tarnwell-form-model", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    size_t written = 0;
    // One write may take fewer bytes than asked, so the loop goes on from the offset reached. Zero
    // or an error gives up, and the null return makes setVocabulary fail.
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            close(fd);
            return nullptr;
        }
        written += size_t(n);
    }
    // Opening this path gives the reader its own file position at the start, although the writes
    // left the descriptor's position at the end.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ngram_model_t* model = ngram_model_read(config, path.c_str(), NGRAM_ARPA, logmath);
    close(fd);
    return model;
}

} // namespace

SpeechModel SpeechModel::installed()
{
    const QString base = QStringLiteral("/usr/share/pocketsphinx/model/en-us/");
    return {base + QStringLiteral("en-us"), base + QStringLiteral("cmudict-en-us.dict"),
            base + QStringLiteral("en-us.lm.bin")};
}

std::unique_ptr<SpeechDecoder> SpeechDecoder::create(const SpeechModel& model, QString* error)
{
    // A folder would fail isFile below, so its mdef file stands for the acoustic model.
    const QFileInfo mdef(model.acousticModel + QStringLiteral("/mdef"));
    for (const QFileInfo& file : {mdef, QFileInfo(model.dictionary), QFileInfo(model.languageModel)}) {
        if (!file.isFile() || !file.isReadable()) {
            *error = QStringLiteral("Speech model file missing: %1").arg(file.filePath());
            return nullptr;
        }
    }
    // Named arrays keep the bytes alive while cmd_ln_init reads the raw pointers.
    const QByteArray hmm = model.acousticModel.toLocal8Bit(), dict = model.dictionary.toLocal8Bit(),
                     lm = model.languageModel.toLocal8Bit();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(), "-lm",
                                   lm.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config) {
        *error = QStringLiteral("Speech model settings rejected");
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        *error = QStringLiteral("Speech model could not be loaded");
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. From here the object owns both
    // handles and frees them in its destructor.
    return std::unique_ptr<SpeechDecoder>(new SpeechDecoder(config, decoder, model));
}

SpeechDecoder::SpeechDecoder(cmd_ln_s* config, ps_decoder_s* decoder, SpeechModel model)
    : m_config(config)
    , m_decoder(decoder)
    , m_model(std::move(model))
{}

SpeechDecoder::~SpeechDecoder()
{
    if (m_inUtterance) ps_end_utt(m_decoder);
    ps_free(m_decoder);
    if (m_stock) ngram_model_free(m_stock);
    cmd_ln_free_r(m_config);
}

bool SpeechDecoder::setVocabulary(const QStringList& texts, VocabularyStats* stats, QString* error)
{
    // PocketSphinx refuses to change searches inside an utterance. The open one ends without its
    // hypothesis being read, so its words do not join m_heard, while earlier utterances of the
    // period stay there.
    if (m_inUtterance) {
        ps_end_utt(m_decoder);
        m_inUtterance = m_inSpeech = false;
        m_partial.clear();
    }
    *stats = {};
    // The stock search stays active until the form search is complete, so an early return or a
    // failure leaves the decoder on the stock model.
    ps_set_search(m_decoder, kStockSearch);
    if (texts.isEmpty()) return true;

    QStringList sentences = texts;
    sentences << commonFormPhrases();
    // A word the dictionary lacks could never be recognised: give it a pronunciation first, or
    // leave it out of the model.
    std::set<std::string> unsayable;
    // Built just to list the words that the texts turn into; the model that is used comes after
    // the loop, without the unsayable ones.
    const FormLanguageModel draft(sentences);
    for (const std::string& word : draft.vocabulary()) {
        if (char* known = ps_lookup_word(m_decoder, word.c_str())) {
            ckd_free(known);
            continue;
        }
        const std::string phones = pronounce(word);
        // FALSE puts off updating the active search, since the form search is built afterwards.
        // Added words stay in the decoder's dictionary: a name new in one call is found by
        // ps_lookup_word in the next, so sending the same texts twice counts it in added the first
        // time only.
        if (phones.empty() || ps_add_word(m_decoder, word.c_str(), phones.c_str(), FALSE) < 0)
            unsayable.insert(word);
        else
            ++stats->added;
    }
    const FormLanguageModel form(sentences, unsayable);
    stats->words = int(form.vocabulary().size());

    // Every model of a set is read with the decoder's own log tables, or the set is refused.
    logmath_t* logmath = ps_get_logmath(m_decoder);
    // A failed read leaves m_stock null, and the next call tries again.
    if (!m_stock)
        m_stock = ngram_model_read(m_config, m_model.languageModel.toLocal8Bit().constData(), NGRAM_AUTO, logmath);
    // The extra reference to m_stock is the one the loop below frees, so the member's own survives
    // for the next form.
    ngram_model_t* models[2] = {m_stock ? ngram_model_retain(m_stock) : nullptr,
                                readArpaFromMemory(m_config, logmath, form.arpa())};
    ngram_model_t* set = nullptr;
    if (models[0] && models[1]) {
        char stockName[] = "stock", formName[] = "form";
        char* names[2] = {stockName, formName};
        // The shares add up to 1: a form weight of 0.25 leaves 0.75 to the stock model.
        const float32 weights[2] = {1.0f - m_formWeight, m_formWeight};
        set = ngram_model_set_init(m_config, models, names, weights, 2);
    }
    for (ngram_model_t* model : models)
        if (model) ngram_model_free(model);
    // The search holds its own reference to the set.
    const bool installed = set && ps_set_lm(m_decoder, kFormSearch, set) == 0;
    if (set) ngram_model_free(set);
    // ps_set_lm registers the search under its name; ps_set_search makes it the active one.
    if (!installed || ps_set_search(m_decoder, kFormSearch) != 0) {
        ps_set_search(m_decoder, kStockSearch);
        *error = QStringLiteral("The form's language model could not be built");
        return false;
    }
    return true;
}

// Leaves an open utterance running, so its text counts towards the new period. Clearing m_partial
// lets an unchanged hypothesis be reported again.
void SpeechDecoder::beginPeriod()
{
    m_heard.clear();
    m_partial.clear();
}

// With "yes" already heard, the utterance "two point five" gives "yes two point five"; an empty
// side adds no stray space.
QString SpeechDecoder::periodText(const QString& utterance) const
{
    if (m_heard.isEmpty()) return utterance;
    return utterance.isEmpty() ? m_heard : m_heard + QLatin1Char(' ') + utterance;
}

std::optional<RecognitionResult> SpeechDecoder::feed(const int16_t* samples, size_t count)
{
    if (!m_inUtterance) {
        // If the start fails, this block is dropped and the next call tries again.
        if (ps_start_utt(m_decoder) < 0) return std::nullopt;
        m_inUtterance = true;
        m_inSpeech = false;
        m_partial.clear();
    }
    ps_process_raw(m_decoder, samples, count, FALSE, FALSE);
    const bool speech = ps_get_in_speech(m_decoder);
    // The block in which speech is first detected only raises the flag; words are read from the
    // next block on.
    if (!m_inSpeech) {
        m_inSpeech = speech;
        return std::nullopt;
    }
    // Speech was on and has gone off, which ends the utterance. The hypothesis is read after
    // ps_end_utt, when the decoder has finished its search.
    if (!speech) {
        ps_end_utt(m_decoder);
        m_inUtterance = m_inSpeech = false;
        const QString hyp = hypothesis(m_decoder);
        m_partial.clear();
        if (hyp.isEmpty()) return std::nullopt;
        m_heard = periodText(hyp);
        return RecognitionResult{m_heard, true};
    }
    const QString hyp = hypothesis(m_decoder);
    // m_partial holds this utterance's words alone, so a block that changes nothing sends nothing.
    if (hyp.isEmpty() || hyp == m_partial) return std::nullopt;
    m_partial = hyp;
    return RecognitionResult{periodText(hyp), false};
}

std::optional<RecognitionResult> SpeechDecoder::finish()
{
    if (!m_inUtterance) return std::nullopt;
    ps_end_utt(m_decoder);
    // Saved before the flags are reset: an utterance without detected speech must not yield words.
    const bool spoke = m_inSpeech;
    m_inUtterance = m_inSpeech = false;
    m_partial.clear();
    const QString hyp = spoke ? hypothesis(m_decoder) : QString();
    if (hyp.isEmpty()) return std::nullopt;
    m_heard = periodText(hyp);
    return RecognitionResult{m_heard, true};
}

} // namespace tarnwell::plugins
