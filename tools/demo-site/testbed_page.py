"""The proving grounds: a small game-like page of the demo site that uses
what web games rely on and tells the site what it saw, for the tests of the
game window to read back from the request log.

Served on the portal listener at /testbed?server_id=N; listed in the portal
as a server of its own, the first, only when the site runs with --testbed.

What the page sees goes to the site as GET /testbed/seen?load=L&n=N&what=W
with the fields of W, URL-encoded, where L names one load of the page and N
counts its reports:

    ready       w, h, capabilities
                                  the page has run; its inner size, and
                                  the centre ("x,y") of its link to the
                                  capability page (capability_page.py)
    size        w, h              a resize: the new inner size
    keydown     key, code, repeat every key event, before any default action
    keyup       key, code
    chat        text              what the chat field holds after each edit
                                  (while an input method composes, only
                                  once it has done)
    wheel       dx, dy            the sign of each wheel turn
    contextmenu on                the right button, on the element's id
    webgl       ok, renderer      a WebGL context drew and read back its colour
    websocket   ok                both messages came back from /testbed/echo
    fullscreen  on                the page's full-screen button took the
                                  whole screen (1) or it was left (0)
    storage     local, idb        what localStorage and IndexedDB held at load
    stored      token             the new token both hold now
    counted     local, idb, cookie
                                  the play counters the page found at load
                                  in localStorage, IndexedDB and a cookie
    count       local, idb, cookie, lerr, ierr
                                  each second, once the counters were read:
                                  what each counter holds after the page
                                  tried to add one to all three; lerr and
                                  ierr name the error of a write that failed
                                  (the counter then stays), empty when none;
                                  ierr is AbortError for a transaction the
                                  engine aborted without naming an error

The scene (WebGL) is cleared to FIELD_RGB with a triangle of TRIANGLE_RGB
whose middle is the middle of the page; the board at the top right and the
chat field at the bottom left are the page's own parts, which leave the
context menu to the engine.
"""

import html

from capability_page import CAPABILITIES_PATH, PAGE_REPORTER

TESTBED_PATH = "/testbed"
SEEN_PATH = "/testbed/seen"
ECHO_PATH = "/testbed/echo"
TESTBED_SERVER = (90, "Proving Grounds", "New", 64)

FIELD_RGB = (0x12, 0x3A, 0x34)
TRIANGLE_RGB = (0xE0, 0xB0, 0x50)

TESTBED_CSS = """
html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:#1a0404}
body{color:#f1dfbd;font:13px Tahoma,Verdana,Arial,sans-serif}
#field{position:absolute;left:0;top:0;width:100%;height:100%;display:block}
#board{position:absolute;right:12px;top:12px;width:230px;padding:8px 12px;background:rgba(10,0,0,.7);
border:1px solid #8a6424;border-radius:6px}
#board h1{margin:0 0 6px;font:bold 18px Georgia,'Times New Roman',serif;color:#e0b050}
#board div{line-height:18px}
#board b{color:#ffd98a}
#whole{position:absolute;left:12px;top:12px;width:76px;height:24px;font:12px Tahoma,sans-serif;
background:#2a0a05;color:#f6e6c4;border:1px solid #8a6424;border-radius:4px}
#board a{color:#ffd98a}
#chat{position:absolute;left:12px;bottom:12px;width:260px;padding:6px;font:13px Tahoma,sans-serif;
background:#2a0a05;color:#f6e6c4;border:1px solid #8a6424;border-radius:4px}
"""

TESTBED_SCRIPT = r"""
(function () {
""" + PAGE_REPORTER + r"""  function show(id, text) { document.getElementById(id).textContent = text; }
  function size() { return {w: window.innerWidth, h: window.innerHeight}; }

  var chat = document.getElementById('chat');
  var keys = 0;
  function onKey(e) {
    var fields = {key: e.key, code: e.code};
    if (e.type === 'keydown') {
      fields.repeat = e.repeat ? 1 : 0;
      show('keys', ++keys + ' ' + e.key);
    }
    tell(e.type, fields);
    // Outside the chat the game owns the keyboard, as games do.
    if (e.target !== chat) { e.preventDefault(); }
  }
  // What an input method writes arrives once it ends composing.
  chat.addEventListener('input', function (e) {
    if (!e.isComposing) { tell('chat', {text: chat.value}); }
  });
  chat.addEventListener('compositionend', function () { tell('chat', {text: chat.value}); });
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('keyup', onKey, true);
  window.addEventListener('wheel', function (e) {
    tell('wheel', {dx: Math.sign(e.deltaX), dy: Math.sign(e.deltaY)});
    show('wheel', e.deltaY > 0 ? 'down' : 'up');
    e.preventDefault();
  }, {passive: false});
  window.addEventListener('contextmenu', function (e) {
    tell('contextmenu', {on: e.target.id || e.target.tagName.toLowerCase()});
    show('menu', 'on ' + (e.target.id || e.target.tagName));
  }, true);

  // A game's own full-screen button, as the player presses it.
  document.getElementById('whole').addEventListener('click', function () {
    document.documentElement.requestFullscreen().catch(function () {});
  });
  document.addEventListener('fullscreenchange', function () {
    tell('fullscreen', {on: document.fullscreenElement ? 1 : 0});
  });

  var field = document.getElementById('field');
  var gl = field.getContext('webgl');
  function drawScene() {
    field.width = window.innerWidth;
    field.height = window.innerHeight;
    gl.viewport(0, 0, field.width, field.height);
    gl.clearColor(%(field)s, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var vs = gl.createShader(gl.VERTEX_SHADER);
    gl.shaderSource(vs, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }');
    gl.compileShader(vs);
    var fs = gl.createShader(gl.FRAGMENT_SHADER);
    gl.shaderSource(fs, 'precision mediump float; void main() { gl_FragColor = vec4(%(triangle)s, 1.0); }');
    gl.compileShader(fs);
    var program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.2, -0.3, 0.2, -0.3, 0.0, 0.3]), gl.STATIC_DRAW);
    var at = gl.getAttribLocation(program, 'p');
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    var px = new Uint8Array(4);
    gl.readPixels(field.width >> 1, field.height >> 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return Math.abs(px[0] - %(tr)d) < 8 && Math.abs(px[1] - %(tg)d) < 8 && Math.abs(px[2] - %(tb)d) < 8;
  }
  if (gl) {
    var drew = drawScene();
    tell('webgl', {ok: drew ? 1 : 0, renderer: gl.getParameter(gl.RENDERER)});
    show('webgl', drew ? 'drawing' : 'no picture');
  } else {
    tell('webgl', {ok: 0, renderer: ''});
    show('webgl', 'none');
  }
  window.addEventListener('resize', function () {
    if (gl) { drawScene(); }
    var s = size();
    tell('size', s);
    show('size', s.w + ' x ' + s.h);
  });

  var sent = ['hello ' + load, new Array(41).join('a longer message ') + load];
  var echoed = [];
  var socket = new WebSocket('ws://' + location.host + '%(echo)s');
  socket.onopen = function () { sent.forEach(function (m) { socket.send(m); }); };
  socket.onmessage = function (e) {
    echoed.push(e.data);
    if (echoed.length < sent.length) { return; }
    var ok = echoed[0] === sent[0] && echoed[1] === sent[1];
    tell('websocket', {ok: ok ? 1 : 0});
    show('socket', ok ? 'echoed' : 'garbled');
    socket.close(1000);
  };
  socket.onerror = function () { tell('websocket', {ok: 0}); show('socket', 'failed'); };

  var KEPT = 'tk-testbed-token';
  var fresh = token();
  var request = indexedDB.open('testbed', 1);
  request.onupgradeneeded = function () { request.result.createObjectStore('kept'); };
  request.onerror = function () { tell('storage', {local: localStorage.getItem(KEPT) || '', idb: 'error'}); };
  request.onsuccess = function () {
    var db = request.result;
    var get = db.transaction('kept').objectStore('kept').get('token');
    get.onsuccess = function () {
      tell('storage', {local: localStorage.getItem(KEPT) || '', idb: get.result || ''});
      localStorage.setItem(KEPT, fresh);
      var put = db.transaction('kept', 'readwrite');
      put.objectStore('kept').put(fresh, 'token');
      put.oncomplete = function () {
        tell('stored', {token: fresh});
        show('storage', fresh);
        keepCounting(db);
      };
      // A store that cannot be written (a full disk) still plays.
      put.onabort = function () { keepCounting(db); };
    };
  };

  // A game that saves as it plays: every second one more in each store, a
  // write of its own size in IndexedDB, so that a full disk is felt.
  var COUNT = 'tk-testbed-count';
  var PAD = new Array(4097).join('k');
  function cookieCount() {
    var m = /(?:^|; )tkcount=(\d+)/.exec(document.cookie);
    return m ? parseInt(m[1], 10) : 0;
  }
  function keepCounting(db) {
    var local = parseInt(localStorage.getItem(COUNT) || '0', 10) || 0;
    var cookie = cookieCount();
    var get = db.transaction('kept').objectStore('kept').get('count');
    get.onsuccess = function () {
      var idb = get.result ? get.result.n : 0;
      tell('counted', {local: local, idb: idb, cookie: cookie});
      function tick() {
        var fields = {lerr: '', ierr: ''};
        try {
          localStorage.setItem(COUNT, String(local + 1));
          local += 1;
        } catch (e) { fields.lerr = e.name || 'Error'; }
        document.cookie = 'tkcount=' + (cookie + 1) + '; max-age=31536000; path=/; SameSite=Lax';
        cookie = cookieCount();
        function done() {
          fields.local = local; fields.idb = idb; fields.cookie = cookie;
          tell('count', fields);
          show('count', local + ' / ' + idb + ' / ' + cookie);
          setTimeout(tick, 1000);
        }
        var t;
        try {
          t = db.transaction('kept', 'readwrite');
          t.objectStore('kept').put({n: idb + 1, pad: PAD}, 'count');
        } catch (e) { fields.ierr = e.name || 'Error'; return done(); }
        t.oncomplete = function () { idb += 1; done(); };
        t.onabort = function () { fields.ierr = (t.error && t.error.name) || 'AbortError'; done(); };
      }
      tick();
    };
    get.onerror = function () { tell('counted', {local: local, idb: 'error', cookie: cookie}); };
  }

  var s = size();
  var link = document.getElementById('capabilities').getBoundingClientRect();
  s.capabilities = Math.round(link.left + link.width / 2) + ',' + Math.round(link.top + link.height / 2);
  tell('ready', s);
  delete s.capabilities;
  show('size', s.w + ' x ' + s.h);
})();
"""


def _gl_colour(rgb):
    return ", ".join("%.4f" % (c / 255.0) for c in rgb)


def testbed_page(server_id):
    title = "Proving Grounds"
    script = TESTBED_SCRIPT % {
        "seen": SEEN_PATH, "echo": ECHO_PATH,
        "field": _gl_colour(FIELD_RGB), "triangle": _gl_colour(TRIANGLE_RGB),
        "tr": TRIANGLE_RGB[0], "tg": TRIANGLE_RGB[1], "tb": TRIANGLE_RGB[2]}
    return (
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>%s</title><style>%s</style></head><body>"
        '<canvas id="field"></canvas>'
        '<button id="whole">Full screen</button>'
        '<div id="board"><h1>%s</h1>'
        "<div>Server <b>S%d</b></div>"
        '<div>Keys: <b id="keys">none yet</b></div>'
        '<div>Wheel: <b id="wheel">not turned</b></div>'
        '<div>Right button: <b id="menu">not pressed</b></div>'
        '<div>WebGL: <b id="webgl">starting</b></div>'
        '<div>WebSocket: <b id="socket">connecting</b></div>'
        '<div>Kept: <b id="storage">reading</b></div>'
        '<div>Counted: <b id="count">not yet</b></div>'
        '<div>Size: <b id="size">?</b></div>'
        '<div><a id="capabilities" href="%s?server_id=%d">Capabilities</a></div></div>'
        '<input id="chat" placeholder="Say something&hellip;">'
        "<script>%s</script></body></html>\n"
        % (html.escape(title), TESTBED_CSS, html.escape(title), server_id, CAPABILITIES_PATH,
           server_id, script))
