#include "graphics_driver.h"

#include <EGL/egl.h>

#include <cstdlib>

namespace {

// The system's graphics library reads its list of drivers once, at its
// first use, from the files this names when it is set: a file that does not
// exist is an empty list.
const char kDriverListVariable[] = "__EGL_VENDOR_LIBRARY_FILENAMES";
// The toolkit reads its switches for drawing with the display's graphics
// library as it opens the display.
const char kToolkitGlVariable[] = "GDK_GL";

std::optional<std::string> Replace(const char* name, const char* value) {
    std::optional<std::string> was;
    if (const char* old = std::getenv(name))
        was = old;
    setenv(name, value, 1);
    return was;
}

void Restore(const char* name, const std::optional<std::string>& was) {
    if (was)
        setenv(name, was->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

GraphicsDriverKeptOut::GraphicsDriverKeptOut()
    : m_driverList(Replace(kDriverListVariable, "/nonexistent")),
      m_toolkitGl(Replace(kToolkitGlVariable, "disable")) {
    // The library's client extensions come from the drivers it found: asking
    // for them makes it read the list now, for the life of the process.
    eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
}

GraphicsDriverKeptOut::~GraphicsDriverKeptOut() {
    Restore(kDriverListVariable, m_driverList);
    Restore(kToolkitGlVariable, m_toolkitGl);
}
