#include "deletion_recorder.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Plain storage: noting a deletion must not allocate or delete anything.
constexpr std::size_t kMaxDeleted = 1 << 16;
const void* g_deleted[kMaxDeleted];
std::size_t g_nDeleted = 0;
bool g_bRecording = false;

void NoteDeleted(const void* p) {
    if (g_bRecording && p && g_nDeleted < kMaxDeleted)
        g_deleted[g_nDeleted++] = p;
}

} // namespace

DeletionRecorder::DeletionRecorder() {
    g_nDeleted = 0;
    g_bRecording = true;
}

DeletionRecorder::~DeletionRecorder() {
    g_bRecording = false;
}

bool DeletionRecorder::WasDeleted(const void* p) const {
    for (std::size_t i = 0; i < g_nDeleted; ++i) {
        if (g_deleted[i] == p)
            return true;
    }
    return false;
}

// The executable's allocation functions, a matching pair on the C heap.
void* operator new(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    NoteDeleted(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    NoteDeleted(p);
    std::free(p);
}
