// What every engine page shares with the bench: the engine calls
// tkFrame() once per frame it draws and gets the colour of the marker it
// draws at the page's top left corner (a 50x50 square at 10,10). Eight
// colours in turn, so that two frames in a row never look alike on the
// screen. The page counts its own frames for 10 s after 3 s of warm-up and
// tells the server that served it: when its first frame came (milliseconds
// since the navigation began) and its count.
(function () {
    "use strict";
    const colours = [0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff, 0xffffff, 0x888888];
    const warmUpMs = 3000;
    const countMs = 10000;
    const page = document.documentElement.dataset.page;
    let frames = 0;
    let countFrom = 0;
    let counted = -1;
    let reported = false;

    // What draws WebGL here: a graphics card's driver or a software one.
    function glRenderer() {
        const gl = document.createElement("canvas").getContext("webgl");
        if (!gl)
            return "none";
        const info = gl.getExtension("WEBGL_debug_renderer_info");
        const name = gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
        const lose = gl.getExtension("WEBGL_lose_context");
        if (lose)
            lose.loseContext();
        return name;
    }

    function tell(what, values) {
        const query = new URLSearchParams(Object.assign({page: page}, values));
        fetch("/bench/" + what + "?" + query, {cache: "no-store"}).catch(function () {});
    }

    window.tkFrame = function () {
        const now = performance.now();
        if (frames === 0) {
            countFrom = now + warmUpMs;
            tell("first", {ms: now.toFixed(1), width: innerWidth, height: innerHeight,
                           outerWidth: outerWidth, outerHeight: outerHeight, gl: glRenderer()});
        }
        if (now >= countFrom && !reported) {
            if (counted < 0) {
                counted = 0;
                countFrom = now;
            } else if (now - countFrom >= countMs) {
                reported = true;
                tell("frames", {frames: counted, ms: (now - countFrom).toFixed(1),
                                width: innerWidth, height: innerHeight});
            } else {
                ++counted;
            }
        }
        return colours[frames++ % colours.length];
    };
    window.tkColourCss = function (colour) {
        return "#" + colour.toString(16).padStart(6, "0");
    };
    window.tkFail = function (error) {
        tell("error", {message: String(error && error.stack || error)});
    };
    window.addEventListener("error", function (event) { tkFail(event.message); });
})();
