// SHA-256 and its keyed hash as GLib makes them, for the engine's end of
// the channel's proof.
#pragma once

#include "engine-protocol/keyed_hash.h"

class GlibHashes final : public engine::Hashes {
public:
    bool Sha256(std::string_view message, engine::Digest& digest) const override;
    bool KeyedHash(std::string_view key, std::string_view message,
                   engine::Digest& digest) const override;
};
