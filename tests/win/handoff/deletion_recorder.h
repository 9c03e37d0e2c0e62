// Which heap objects were deleted. The game window object the launcher
// holds has no window when the launcher deletes it, so nothing on the screen
// tells whether it was deleted; the test executable's own operator delete
// notes every deletion made while a recorder lives.
#pragma once

class DeletionRecorder {
public:
    DeletionRecorder();
    ~DeletionRecorder();
    DeletionRecorder(const DeletionRecorder&) = delete;
    DeletionRecorder& operator=(const DeletionRecorder&) = delete;

    bool WasDeleted(const void* p) const;
};
