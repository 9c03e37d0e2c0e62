// Invariants of the run finder over an image decoded from arbitrary bytes;
// shared by the fuzz entry point and the native randomized test.
#pragma once

#include <cstddef>
#include <cstdint>

// True when every batch that the run finder emits for the image decoded
// from `data` is well formed and the runs cover exactly its opaque pixels.
bool MaskRunsPropertiesHold(const std::uint8_t* data, std::size_t size);
