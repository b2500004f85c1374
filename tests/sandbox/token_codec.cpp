/*
 * Encodes, decodes, signs and hashes token data so that tests can take JWTs apart, forge them and
 * look for stored hashes. The signing function returns its result already in unpadded base64url,
 * ready to be the third part of a token. Malformed or unreadable input gives an empty string, or
 * -1 for a time, instead of an exception.
 */
#include "token_codec.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

std::string base64Url(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = buffer << 8 | c;
        // Only the lowest `bits` bits of the buffer are still pending; older ones may overflow out
        // of it. For "f" (0x66) this emits 25, 'Z', and the two bits left over become 32, 'g',
        // giving "Zg".
        for (bits += 8; bits >= 6; bits -= 6)
            out.push_back(alphabet[(buffer >> (bits - 6)) & 0x3f]);
    }
    if (bits > 0) out.push_back(alphabet[(buffer << (6 - bits)) & 0x3f]);
    return out;
}

std::string fromBase64Url(std::string text)
{
    for (char& c : text)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4)
        text.push_back('=');
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock counts the padding as decoded bytes. "Zg==" reports 3, and taking off two
    // '=' leaves 1.
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n) - std::count(text.begin(), text.end(), '='));
    return out;
}

// getline yields no empty last piece, so "a.b." gives two parts, not three.
std::vector<std::string> jwtParts(const std::string& token)
{
    std::vector<std::string> parts;
    std::stringstream in(token);
    for (std::string part; std::getline(in, part, '.');)
        parts.push_back(part);
    return parts;
}

std::string signHs256(const std::string& key, const std::string& input)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(input.data()),
         input.size(), mac, &length);
    return base64Url(std::string(reinterpret_cast<char*>(mac), length));
}

std::string sha256Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char byte[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

std::int64_t parseIsoUtc(const std::string& text)
{
    std::tm tm{};
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm)) return -1;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
