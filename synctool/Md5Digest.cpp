/*
 * Hashes a text with MD5 through libcrypto's EVP calls and keeps the digest both as raw bytes and
 * as hexadecimal text. Compute drives init, update and final on one context; a step that fails
 * frees that context, so later steps on it return false.
 */
#include "synctool/Md5Digest.h"

#include <cstdio>
#include <cstring>
#include <openssl/evp.h>

namespace SyncTool {

Md5Context::~Md5Context()
{
    Clear();
}

void Md5Context::Clear()
{
    EVP_MD_CTX_free(ctx_);
    ctx_ = nullptr;
}

bool Md5Init(Md5Context& context)
{
    context.Clear();
    context.ctx_ = EVP_MD_CTX_new();
    if (context.ctx_ && EVP_DigestInit_ex(context.ctx_, EVP_md5(), nullptr) == 1)
        return true;
    context.Clear();
    return false;
}

bool Md5Update(Md5Context& context, const void* bytes, size_t count)
{
    if (!context.ctx_)
        return false;
    if (count == 0 || EVP_DigestUpdate(context.ctx_, bytes, count) == 1)
        return true;
    context.Clear();
    return false;
}

bool Md5Final(uint8_t (&digest)[16], Md5Context& context)
{
    unsigned int length = 0;
    const bool ok = context.ctx_ && EVP_DigestFinal_ex(context.ctx_, digest, &length) == 1 && length == 16;
    context.Clear();
    return ok;
}

Md5Digest::Md5Digest(const char* text)
{
    if (text)
        Compute(text, std::strlen(text));
}

Md5Digest::Md5Digest(const std::string& text)
{
    // Counts up to the first zero byte, so a string holding "ab", a zero and "cd" hashes as "ab".
    Compute(text.c_str(), std::strlen(text.c_str()));
}

void Md5Digest::Compute(const char* bytes, size_t count)
{
    Md5Context context;
    if (!Md5Init(context) || !Md5Update(context, bytes, count) || !Md5Final(digest_, context))
        return;
    // Size 3 is two digits and a zero, which the next pass overwrites; the last zero lands in
    // hex_[32].
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex_ + 2 * i, 3, "%02x", static_cast<unsigned>(digest_[i]));
    computed_ = true;
}

} // namespace SyncTool
