// The engine's own process draws nothing with graphics hardware: every view
// is drawn in software by its renderer and handed over in shared memory.
// Yet the toolkit, opening the display, asks the display's graphics library
// which pictures it could draw with it, and the engine's set-up of its
// views asks the system's graphics library for a display of its own; each
// loads the graphics driver with its shader compiler, some 20 MB of which
// stay resident for good. While it lives, this tells both libraries that
// the process has no driver: make it before the toolkit opens the display.
// The user's settings are back once it is gone, so that the renderers,
// which draw WebGL with the driver, start with the environment as it was.
#pragma once

#include <optional>
#include <string>

class GraphicsDriverKeptOut {
public:
    GraphicsDriverKeptOut();
    ~GraphicsDriverKeptOut();
    GraphicsDriverKeptOut(const GraphicsDriverKeptOut&) = delete;
    GraphicsDriverKeptOut& operator=(const GraphicsDriverKeptOut&) = delete;

private:
    std::optional<std::string> m_driverList;
    std::optional<std::string> m_toolkitGl;
};
