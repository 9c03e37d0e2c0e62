// Counts the frames a page shows, from outside whatever draws it: how often
// the pixel at one point of the X screen changes colour over some seconds,
// sampled about every millisecond. The pages measured change that pixel's
// colour on every frame they draw.
//
//   frame_counter X Y SECONDS    prints "frames N in S s: F frames/s"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

unsigned long PixelAt(Display* display, Window root, int x, int y) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0UL;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: frame_counter X Y SECONDS\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "frame_counter: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    unsigned long last = PixelAt(display, root, x, y);
    long frames = 0;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const unsigned long pixel = PixelAt(display, root, x, y);
        if (pixel != last)
            ++frames;
        last = pixel;
    }
    XCloseDisplay(display);
    std::printf("frames %ld in %.1f s: %.1f frames/s\n", frames, seconds,
                static_cast<double>(frames) / seconds);
    return 0;
}
