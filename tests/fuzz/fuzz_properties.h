// The invariants each fuzz target checks over one input of arbitrary bytes;
// shared by the fuzzers and the native tests, which run them over random
// inputs and over every committed seed.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the run finder's batches for the image decoded from the input
// are well formed and cover exactly its opaque pixels.
bool MaskRunsPropertiesHold(const std::uint8_t* data, std::size_t size);

// True when the line protocol frames, parses and round-trips the input as
// both ends of the channel rely on.
bool EngineProtocolPropertiesHold(const std::uint8_t* data, std::size_t size);

// True when the server test agrees with a plain character-by-character
// search of the text and word decoded from the input.
bool ServerRulesPropertiesHold(const std::uint8_t* data, std::size_t size);

// True when the cache walk, driven by a cache whose answers the input
// scripts, stays within its buffer, keeps every cookie, ends, closes what
// it opened once and reports the end it met.
bool CacheWalkPropertiesHold(const std::uint8_t* data, std::size_t size);

// True when the game window's layout for the sizes in the input is free of
// overflow and keeps what it promises.
bool GameLayoutPropertiesHold(const std::uint8_t* data, std::size_t size);
