// The engine's own process draws nothing with graphics hardware: every view
// is drawn in software by its renderer and handed over in shared memory.
// Yet the engine's set-up of the display asks the system's graphics library
// for a display of its own, and that loads the graphics driver with its
// shader compiler, some 20 MB of which stay resident for good. The library
// is told, before that first use, that this process has no driver; the
// renderers, which draw WebGL with it, start with the environment as the
// user gave it.
#pragma once

void KeepGraphicsDriverOut();
