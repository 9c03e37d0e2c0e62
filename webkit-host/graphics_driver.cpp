#include "graphics_driver.h"

#include <EGL/egl.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The graphics library reads its list of drivers once, at its first use, from
// the files this names when it is set: a file that does not exist is an
// empty list.
const char kDriverListVariable[] = "__EGL_VENDOR_LIBRARY_FILENAMES";

std::optional<std::string> Take(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

void KeepGraphicsDriverOut() {
    const std::optional<std::string> users = Take(kDriverListVariable);
    setenv(kDriverListVariable, "/nonexistent", 1);
    // The library's client extensions come from the drivers it found: asking
    // for them makes it read the list now.
    eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (users)
        setenv(kDriverListVariable, users->c_str(), 1);
    else
        unsetenv(kDriverListVariable);
}
