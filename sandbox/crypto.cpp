/*
 * Turns byte strings into digests, keyed hashes, derived keys and text encodings, with binary data
 * held in std::string, zero bytes included. The functions share no state and need no order of
 * calls. The two decoders answer bad input with an empty optional, while a failed OpenSSL call for
 * random bytes, HMAC or key derivation throws std::runtime_error. Hashes come back as raw bytes,
 * so a caller that wants text passes them through toHex or base64UrlEncode.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

namespace sandbox::crypto {

namespace {

const unsigned char* bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Gives 0 to 15, or -1 as the mark that fromHex tests for. Both letter cases count, so 'a' and 'A'
// are each 10.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A character's index is its 6-bit value: the encoder subscripts this text and the decoder
// searches it, so the order must not change.
constexpr std::string_view kBase64UrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

} // namespace

std::string randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("random number generator failed");
    return out;
}

std::string toHex(std::string_view data)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    // Reading each byte as unsigned keeps the shifted index within 0 to 15, where a negative char
    // would fall outside the digits. The byte 0xAF gives "af".
    for (unsigned char c : data) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xf]);
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi << 4 | lo));
    }
    return out;
}

std::string base64UrlEncode(std::string_view data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : data) {
        // Old bits may run off the top of the buffer, as at most 4 unwritten bits wait between
        // bytes. The single byte 0xFF writes index 63, '_', then pads its last two bits to 110000,
        // index 48, for "_w".
        buffer = buffer << 8 | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kBase64UrlAlphabet[(buffer >> bits) & 0x3f]);
        }
    }
    if (bits > 0) out.push_back(kBase64UrlAlphabet[(buffer << (6 - bits)) & 0x3f]);
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text)
{
    // Unpadded input only; a length of 1 mod 4 cannot come from any byte string.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const auto pos = kBase64UrlAlphabet.find(c);
        if (pos == std::string_view::npos) return std::nullopt;
        buffer = buffer << 6 | static_cast<std::uint32_t>(pos);
        bits += 6;
        // One test per character is enough, because bits never exceeds 12 here.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // Leftover bits must be zero, otherwise two texts would decode to the same bytes.
    if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::string sha256(std::string_view data)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(bytes(data), data.size(), digest.data());
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string hmacSha256(std::string_view key, std::string_view data)
{
    // Sized for the largest digest OpenSSL has; HMAC sets length to the bytes really written, 32
    // for SHA-256, and the unused tail is left out.
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(), mac.data(), &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    return std::string(reinterpret_cast<const char*>(mac.data()), length);
}

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations, std::size_t length)
{
    std::string out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytes(salt),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(length),
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp reads a.size() bytes from both sides, so unequal lengths must stop here.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace sandbox::crypto
