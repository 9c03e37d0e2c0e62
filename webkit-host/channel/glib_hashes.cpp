#include "glib_hashes.h"

#include <glib.h>

#include <cstring>

namespace {

// The stack a call into GLib may have used: its keyed hash copies the key
// into a frame of its own and leaves it there.
constexpr std::size_t kScrubbedStack = 16 * 1024;

// Overwrites the stack below the caller's frame, where the frames of the
// calls it just made were; never inlined, or it would overwrite the
// caller's own frame instead.
[[gnu::noinline]] void ScrubStack() {
    unsigned char area[kScrubbedStack];
    explicit_bzero(area, sizeof area);
}

} // namespace

bool GlibHashes::Sha256(std::string_view message, engine::Digest& digest) const {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(message.data()),
                      static_cast<gssize>(message.size()));
    gsize size = digest.size();
    g_checksum_get_digest(checksum, digest.data(), &size);
    g_checksum_free(checksum);
    return size == digest.size();
}

bool GlibHashes::KeyedHash(std::string_view key, std::string_view message,
                           engine::Digest& digest) const {
    GHmac* hmac =
        g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(message.data()),
                  static_cast<gssize>(message.size()));
    gsize size = digest.size();
    g_hmac_get_digest(hmac, digest.data(), &size);
    g_hmac_unref(hmac);
    ScrubStack();
    return size == digest.size();
}
