// SHA-256 and its keyed hash from the system's cryptography API, for the
// control's end of the channel's proof.
#pragma once

#include "engine-protocol/keyed_hash.h"

#include <windows.h>

#include <bcrypt.h>

class SystemHashes final : public engine::Hashes {
public:
    // The one instance, safe on any thread: its algorithm providers are
    // opened on first use and kept for the process's life.
    static const SystemHashes& Instance();

    bool Sha256(std::string_view message, engine::Digest& digest) const override;
    bool KeyedHash(std::string_view key, std::string_view message,
                   engine::Digest& digest) const override;

private:
    SystemHashes();
    ~SystemHashes();
    SystemHashes(const SystemHashes&) = delete;
    SystemHashes& operator=(const SystemHashes&) = delete;

    // The digest of `message` by `algorithm`, keyed by `key` when it is
    // not null.
    static bool Hash(BCRYPT_ALG_HANDLE algorithm, const std::string_view* key,
                     std::string_view message, engine::Digest& digest);

    BCRYPT_ALG_HANDLE m_digest = nullptr;
    BCRYPT_ALG_HANDLE m_keyed = nullptr;
};
