#include "system_hashes.h"

#include <vector>

namespace {

PUCHAR Bytes(std::string_view text) {
    // The API takes no const pointers; it only reads what it is given.
    return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
}

BCRYPT_ALG_HANDLE OpenSha256(ULONG flags) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, flags)))
        return nullptr;
    return algorithm;
}

// The memory a hash object of `algorithm` needs; 0 when it cannot say.
ULONG ObjectSize(BCRYPT_ALG_HANDLE algorithm) {
    DWORD size = 0;
    ULONG written = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH,
                                          reinterpret_cast<PUCHAR>(&size), sizeof size, &written,
                                          0)))
        return 0;
    return size;
}

} // namespace

const SystemHashes& SystemHashes::Instance() {
    static const SystemHashes hashes;
    return hashes;
}

SystemHashes::SystemHashes()
    : m_digest(OpenSha256(0)), m_keyed(OpenSha256(BCRYPT_ALG_HANDLE_HMAC_FLAG)) {}

SystemHashes::~SystemHashes() {
    for (BCRYPT_ALG_HANDLE algorithm : {m_digest, m_keyed}) {
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
}

bool SystemHashes::Sha256(std::string_view message, engine::Digest& digest) const {
    return Hash(m_digest, nullptr, message, digest);
}

bool SystemHashes::KeyedHash(std::string_view key, std::string_view message,
                             engine::Digest& digest) const {
    return Hash(m_keyed, &key, message, digest);
}

bool SystemHashes::Hash(BCRYPT_ALG_HANDLE algorithm, const std::string_view* key,
                        std::string_view message, engine::Digest& digest) {
    const ULONG objectSize = algorithm ? ObjectSize(algorithm) : 0;
    if (!objectSize)
        return false;
    // The hash object holds what the key makes of the hash's state: it is
    // ours, so that it can be wiped.
    std::vector<UCHAR> object(objectSize);
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool made = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, object.data(), objectSize,
                                                key ? Bytes(*key) : nullptr,
                                                key ? static_cast<ULONG>(key->size()) : 0, 0));
    made =
        made &&
        BCRYPT_SUCCESS(
            BCryptHashData(hash, Bytes(message), static_cast<ULONG>(message.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash)
        BCryptDestroyHash(hash);
    SecureZeroMemory(object.data(), object.size());
    return made;
}
