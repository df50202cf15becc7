// MD5 message digest (RFC 1321) over OpenSSL's libcrypto, and `Md5Digest`, which turns a text
// into the 32-character lower-case hexadecimal form of its digest.
//
// The operations keep RFC 1321's names and order: Md5Init, Md5Update (context, bytes, count),
// Md5Final (digest out, context); Md5Final clears the context. The block transform and the
// little-endian word encoding live inside the library.
//
// The text is hashed as the bytes the caller holds it in; no conversion to another encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

namespace SyncTool {

class Md5Context {
public:
    Md5Context() = default;
    ~Md5Context();
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;

private:
    friend bool Md5Init(Md5Context&);
    friend bool Md5Update(Md5Context&, const void*, size_t);
    friend bool Md5Final(uint8_t (&)[16], Md5Context&);
    void Clear();
    evp_md_ctx_st* ctx_ = nullptr;
};

// Each returns false when the library refused (then the context is cleared).
bool Md5Init(Md5Context& context);
bool Md5Update(Md5Context& context, const void* bytes, size_t count);
bool Md5Final(uint8_t (&digest)[16], Md5Context& context);

class Md5Digest {
public:
    // Hashes the bytes up to the terminating zero; a null text computes nothing.
    explicit Md5Digest(const char* text);
    explicit Md5Digest(const std::string& text);

    // "%02x" of each digest byte in order, or nullptr when no digest was computed.
    const char* Hex() const { return computed_ ? hex_ : nullptr; }
    const uint8_t* Digest() const { return computed_ ? digest_ : nullptr; }

private:
    void Compute(const char* bytes, size_t count);
    uint8_t digest_[16] = {};
    char hex_[33] = {};
    bool computed_ = false;
};

} // namespace SyncTool
