"""The proving grounds' capability page: what the exports of game
toolchains ask of a browser, tried one by one, each answer told to the site
the way the proving grounds tell theirs (testbed_page.py: GET /testbed/seen
with load, n and what):

    capability  name, ok, detail   one per thing tried (CAPABILITIES below);
                                   ok is 1 or 0, detail says what was seen
    ready       w, h, isolated, plain, grounds
                                   the page has run: its size, whether it is
                                   cross-origin isolated, and the centres
                                   ("x,y") of its links to its plain and
                                   isolated copies and back to the grounds
    done        count              every capability has answered
    wakelock    state              "held", "released", or "refused: ..."
    visibility  state              document.visibilityState, on each change
    pointerlock locked, error      on each change of the pointer's capture,
                                   or a refused request and why
    pointerlockerror               the request's error event
    moved       dx, dy             the sum of movementX/Y while captured,
                                   told at most every 150 ms

Served on the portal listener at /testbed/capabilities?server_id=N, and
cross-origin isolated (Cross-Origin-Opener-Policy: same-origin,
Cross-Origin-Embedder-Policy: require-corp) with &isolated=1. A press of a
pointer button on the page's field asks for the pointer's capture in the
press's own mousedown; the key F asks for the whole screen.

Its helpers: a service worker at /testbed/worker.js that does nothing but
install, and /testbed/packed.js, a script sent gzip-encoded.
"""

import gzip
import html

CAPABILITIES_PATH = "/testbed/capabilities"
SERVICE_WORKER_PATH = "/testbed/worker.js"
PACKED_PATH = "/testbed/packed.js"

# What the page tries, in the order it tells them.
CAPABILITIES = (
    "shared-array-buffer", "atomics-between-workers", "wasm-shared-memory", "wasm-atomics",
    "wasm-simd", "wasm-exceptions", "wasm-tail-calls", "wasm-gc", "wasm-bigint",
    "wasm-bulk-memory", "webgl2-float-target", "offscreen-webgl-worker", "audio-worklet",
    "gzip-encoding", "decompression-stream", "service-worker", "indexeddb-64mb",
    "storage-estimate", "storage-persist", "webrtc-data-channel", "gamepads", "timer-step",
    "cores",
)

SERVICE_WORKER = "self.addEventListener('install', function () { self.skipWaiting(); });\n"
PACKED_SCRIPT = "window.tkPacked = 'unpacked';\n"

CAPABILITY_CSS = """
html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:#10202a}
body{color:#dfe8f1;font:13px Tahoma,Verdana,Arial,sans-serif}
#field{position:absolute;left:0;top:0;width:100%;height:100%}
#links{position:absolute;left:12px;top:12px}
#links a{display:block;width:180px;margin-bottom:6px;padding:6px 10px;background:#24506a;
color:#fff;text-decoration:none;border-radius:4px}
#list{position:absolute;right:12px;top:12px;width:330px;margin:0;padding:8px 12px;
background:rgba(0,0,0,.5);list-style:none;font:12px monospace}
"""

# Tiny WebAssembly modules, each valid only where its feature is there.
WASM_MODULES = {
    "wasm-simd": "0061736d01000000010501600001" "7b03020100" "0a0801060041" "00fd0f0b",
    "wasm-exceptions": "0061736d01000000010401600000030201000a08010600064019" "0b0b",
    "wasm-tail-calls": "0061736d01000000010401600000030201000a0601040012000b",
    "wasm-gc": "0061736d010000000103015f00",
    "wasm-bulk-memory": "0061736d010000000104016000000302010005030100010a0e010c00410041004100fc0a00000b",
    "wasm-atomics": "0061736d010000000105016000017f0302010005040103010" "10a0a01080041" "00fe1002000b",
}
# (func (export "f") (param i64) (result i64) local.get 0)
WASM_I64_IDENTITY = "0061736d010000000106016001" "7e017e0302010007050101660000" "0a0601040020000b"

# How the proving grounds' pages tell the site what they see: each report
# names the page's load, so that a reload's reports are told apart, and its
# place in that load's order.
PAGE_REPORTER = r"""  var seq = 0;
  var load = token();
  function token() {
    var bytes = new Uint8Array(8);
    crypto.getRandomValues(bytes);
    return Array.prototype.map.call(bytes, function (b) {
      return ('0' + b.toString(16)).slice(-2);
    }).join('');
  }
  function tell(what, fields) {
    var q = 'load=' + load + '&n=' + (++seq) + '&what=' + what;
    for (var k in fields) { q += '&' + k + '=' + encodeURIComponent(fields[k]); }
    fetch('%(seen)s?' + q, {cache: 'no-store'}).catch(function () {});
  }
"""

CAPABILITY_SCRIPT = r"""
(function () {
""" + PAGE_REPORTER + r"""  function bytes(hex) {
    var out = new Uint8Array(hex.length / 2);
    for (var i = 0; i < out.length; ++i) { out[i] = parseInt(hex.substr(i * 2, 2), 16); }
    return out;
  }
  function message(e) { return String(e && e.message || e).slice(0, 200); }
  function withTimeout(promise, ms) {
    return Promise.race([promise, new Promise(function (_, no) {
      setTimeout(function () { no(new Error('no answer in ' + ms + ' ms')); }, ms);
    })]);
  }
  function worker(source) {
    return new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
  }
  function fromWorker(source, post, ms) {
    return withTimeout(new Promise(function (yes, no) {
      var w = worker(source);
      w.onmessage = function (e) { w.terminate(); yes(e.data); };
      w.onerror = function (e) { w.terminate(); no(new Error(e.message || 'worker error')); };
      post(w);
    }), ms);
  }

  var tries = {};
  tries['shared-array-buffer'] = function () {
    if (typeof SharedArrayBuffer !== 'function') { return [false, 'SharedArrayBuffer is not defined']; }
    var b = new SharedArrayBuffer(16);
    return [b.byteLength === 16, 'constructed'];
  };
  // Shared memory a page can make: the constructor's, or else a shared
  // WebAssembly memory's, which a script reaches without the constructor.
  function sharedBuffer() {
    if (typeof SharedArrayBuffer === 'function') { return new SharedArrayBuffer(8); }
    return new WebAssembly.Memory({initial: 1, maximum: 1, shared: true}).buffer;
  }
  tries['atomics-between-workers'] = function () {
    var cells = new Int32Array(sharedBuffer());
    var source = 'onmessage = function (e) { var c = e.data; Atomics.store(c, 1, 1);' +
      ' Atomics.notify(c, 1); postMessage(Atomics.wait(c, 0, 0, 5000) + " " + Atomics.load(c, 0)); };';
    var posted = null;
    var answer = fromWorker(source, function (w) {
      try { w.postMessage(cells); } catch (e) { posted = e; }
    }, 8000);
    if (posted) { answer.catch(function () {}); return [false, 'not posted: ' + message(posted)]; }
    return waitFor(function () { return Atomics.load(cells, 1) === 1; }, 5000).then(function () {
      Atomics.store(cells, 0, 42);
      Atomics.notify(cells, 0);
      return answer;
    }).then(function (seen) {
      return [seen === 'ok 42' || seen === 'not-equal 42', 'the worker saw ' + seen];
    });
  };
  tries['wasm-shared-memory'] = function () {
    var memory = new WebAssembly.Memory({initial: 1, maximum: 1, shared: true});
    var kind = Object.prototype.toString.call(memory.buffer);
    return [kind === '[object SharedArrayBuffer]', kind];
  };
  function validates(name) {
    return function () {
      var ok = WebAssembly.validate(bytes(WASM[name]));
      return [ok, ok ? 'validates' : 'does not validate'];
    };
  }
  for (var name in WASM) { tries[name] = validates(name); }
  tries['wasm-bigint'] = function () {
    return WebAssembly.instantiate(bytes(WASM_I64)).then(function (r) {
      var back = r.instance.exports.f(12345678901234567n);
      return [back === 12345678901234567n, 'an i64 came back as ' + typeof back];
    });
  };
  tries['webgl2-float-target'] = function () {
    var gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) { return [false, 'no WebGL 2 context']; }
    if (!gl.getExtension('EXT_color_buffer_float')) { return [false, 'no EXT_color_buffer_float']; }
    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA16F, 4, 4);
    gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    var complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
    return [complete, gl.getParameter(gl.VERSION)];
  };
  tries['offscreen-webgl-worker'] = function () {
    if (typeof OffscreenCanvas !== 'function') { return [false, 'OffscreenCanvas is not defined']; }
    var source = 'onmessage = function () { var c = new OffscreenCanvas(8, 8);' +
      ' var gl = c.getContext("webgl2") || c.getContext("webgl");' +
      ' if (!gl) { postMessage("no context"); return; }' +
      ' gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);' +
      ' var px = new Uint8Array(4); gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);' +
      ' postMessage(px[1] === 255 && px[0] === 0 ? "drew" : "read " + px.join(",")); };';
    return fromWorker(source, function (w) { w.postMessage(0); }, 8000).then(function (seen) {
      return [seen === 'drew', seen];
    });
  };
  tries['audio-worklet'] = function () {
    var context = new AudioContext();
    if (!context.audioWorklet) { return [false, 'no audioWorklet']; }
    var source = 'registerProcessor("tk-quiet", class extends AudioWorkletProcessor {' +
      ' process() { return true; } });';
    var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
    return withTimeout(context.audioWorklet.addModule(url), 8000).then(function () {
      var node = new AudioWorkletNode(context, 'tk-quiet');
      node.disconnect();
      context.close();
      return [true, 'a processor ran its module'];
    });
  };
  tries['gzip-encoding'] = function () {
    return withTimeout(new Promise(function (yes) {
      var script = document.createElement('script');
      script.src = '%(packed)s';
      script.onload = function () { yes([window.tkPacked === 'unpacked', String(window.tkPacked)]); };
      script.onerror = function () { yes([false, 'the script did not load']); };
      document.head.appendChild(script);
    }), 8000);
  };
  tries['decompression-stream'] = function () {
    if (typeof CompressionStream !== 'function' || typeof DecompressionStream !== 'function') {
      return [false, 'no CompressionStream or DecompressionStream'];
    }
    var text = new Array(200).join('a line of a game level ');
    var packed = new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'));
    return new Response(packed.pipeThrough(new DecompressionStream('gzip'))).text().then(function (back) {
      return [back === text, back.length + ' characters back'];
    });
  };
  tries['service-worker'] = function () {
    if (!navigator.serviceWorker) { return [false, 'no navigator.serviceWorker']; }
    return withTimeout(navigator.serviceWorker.register('%(worker)s'), 8000).then(function (r) {
      var state = (r.installing || r.waiting || r.active || {}).state;
      return r.unregister().then(function () { return [true, 'registered, ' + state]; });
    });
  };
  tries['indexeddb-64mb'] = function () {
    var size = 64 << 20;
    return withTimeout(new Promise(function (yes, no) {
      var open = indexedDB.open('capabilities', 1);
      open.onupgradeneeded = function () { open.result.createObjectStore('big'); };
      open.onerror = function () { no(open.error); };
      open.onsuccess = function () {
        var db = open.result;
        var data = new Uint8Array(size);
        for (var i = 0; i < size; i += 4096) { data[i] = i >> 12 & 255; }
        var put = db.transaction('big', 'readwrite');
        put.objectStore('big').put(data.buffer, 'level');
        put.onerror = function () { no(put.error); };
        put.oncomplete = function () {
          var get = db.transaction('big').objectStore('big').get('level');
          get.onsuccess = function () {
            var back = new Uint8Array(get.result);
            var same = back.length === size && back[size - 4096] === ((size - 4096) >> 12 & 255);
            var clear = db.transaction('big', 'readwrite');
            clear.objectStore('big').clear();
            clear.oncomplete = function () { db.close(); yes([same, back.length + ' bytes back']); };
          };
          get.onerror = function () { no(get.error); };
        };
      };
    }), 30000);
  };
  tries['storage-estimate'] = function () {
    if (!navigator.storage || !navigator.storage.estimate) { return [false, 'no navigator.storage.estimate']; }
    return navigator.storage.estimate().then(function (e) {
      return [typeof e.quota === 'number' && e.quota > 0 && typeof e.usage === 'number',
              'quota ' + e.quota + ', usage ' + e.usage];
    });
  };
  tries['storage-persist'] = function () {
    if (!navigator.storage || !navigator.storage.persist) { return [false, 'no navigator.storage.persist']; }
    return navigator.storage.persist().then(function (granted) {
      return navigator.storage.persisted().then(function (kept) {
        return [typeof granted === 'boolean' && kept === granted, 'persist ' + granted + ', persisted ' + kept];
      });
    });
  };
  tries['webrtc-data-channel'] = function () {
    if (typeof RTCPeerConnection !== 'function') { return [false, 'RTCPeerConnection is not defined']; }
    var a = new RTCPeerConnection(), b = new RTCPeerConnection();
    a.onicecandidate = function (e) { if (e.candidate) { b.addIceCandidate(e.candidate); } };
    b.onicecandidate = function (e) { if (e.candidate) { a.addIceCandidate(e.candidate); } };
    var sent = a.createDataChannel('game');
    var got = new Promise(function (yes) {
      b.ondatachannel = function (e) { e.channel.onmessage = function (m) { yes(m.data); }; };
    });
    sent.onopen = function () { sent.send('ping'); };
    return a.createOffer().then(function (o) { return a.setLocalDescription(o); })
      .then(function () { return b.setRemoteDescription(a.localDescription); })
      .then(function () { return b.createAnswer(); })
      .then(function (o) { return b.setLocalDescription(o); })
      .then(function () { return a.setRemoteDescription(b.localDescription); })
      .then(function () { return withTimeout(got, 8000); })
      .then(function (data) { a.close(); b.close(); return [data === 'ping', 'the channel carried ' + data]; });
  };
  tries['gamepads'] = function () {
    var there = typeof navigator.getGamepads === 'function';
    return [there, there ? navigator.getGamepads().length + ' slots' : 'no navigator.getGamepads'];
  };
  tries['timer-step'] = function () {
    var step = Infinity, last = performance.now();
    for (var i = 0; i < 200000 && step > 0.001; ++i) {
      var now = performance.now();
      if (now > last) { step = Math.min(step, now - last); last = now; }
    }
    var us = Math.round(step * 1000);
    return [step <= 0.1, us + ' us'];
  };
  tries['cores'] = function () {
    var n = navigator.hardwareConcurrency;
    return [n > 0, String(n)];
  };
  function waitFor(test, ms) {
    return new Promise(function (yes, no) {
      var until = Date.now() + ms;
      (function poll() {
        if (test()) { yes(); } else if (Date.now() > until) { no(new Error('no answer in ' + ms + ' ms')); }
        else { setTimeout(poll, 5); }
      })();
    });
  }

  var list = document.getElementById('list');
  var names = %(names)s;
  function run(i) {
    if (i === names.length) { tell('done', {count: names.length}); return; }
    var name = names[i];
    Promise.resolve().then(tries[name]).then(function (r) {
      return {ok: r[0] ? 1 : 0, detail: r[1]};
    }, function (e) {
      return {ok: 0, detail: message(e)};
    }).then(function (r) {
      tell('capability', {name: name, ok: r.ok, detail: r.detail});
      var item = document.createElement('li');
      item.textContent = (r.ok ? '+ ' : '- ') + name + ': ' + r.detail;
      list.appendChild(item);
      run(i + 1);
    });
  }

  // The screen kept awake, as a cutscene asks for it, and again whenever
  // the page is shown again after the lock was let go.
  var lock = null;
  function keepAwake() {
    if (!navigator.wakeLock) { tell('wakelock', {state: 'refused: no navigator.wakeLock'}); return; }
    navigator.wakeLock.request('screen').then(function (l) {
      lock = l;
      tell('wakelock', {state: 'held'});
      l.addEventListener('release', function () { lock = null; tell('wakelock', {state: 'released'}); });
    }, function (e) { tell('wakelock', {state: 'refused: ' + message(e)}); });
  }
  document.addEventListener('visibilitychange', function () {
    tell('visibility', {state: document.visibilityState});
    if (document.visibilityState === 'visible' && !lock) { keepAwake(); }
  });

  var field = document.getElementById('field');
  field.addEventListener('mousedown', function () {
    if (document.pointerLockElement === field) { return; }
    var asked = field.requestPointerLock();
    // The engines that answer with a promise say why they refuse.
    if (asked && asked.catch) {
      asked.catch(function (e) { tell('pointerlock', {locked: 0, error: message(e)}); });
    }
  });
  document.addEventListener('pointerlockchange', function () {
    tell('pointerlock', {locked: document.pointerLockElement === field ? 1 : 0});
  });
  document.addEventListener('pointerlockerror', function () {
    tell('pointerlockerror', {});
  });
  var dx = 0, dy = 0, timer = 0;
  document.addEventListener('mousemove', function (e) {
    if (document.pointerLockElement !== field) { return; }
    dx += e.movementX;
    dy += e.movementY;
    if (!timer) {
      timer = setTimeout(function () { timer = 0; tell('moved', {dx: dx, dy: dy}); }, 150);
    }
  });
  window.addEventListener('keydown', function (e) {
    if (e.code === 'KeyF' && !document.fullscreenElement) { document.documentElement.requestFullscreen(); }
  });

  function centre(id) {
    var r = document.getElementById(id).getBoundingClientRect();
    return Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2);
  }
  tell('ready', {w: innerWidth, h: innerHeight, isolated: self.crossOriginIsolated ? 1 : 0,
                 plain: centre('plain'), isolated_link: centre('isolated'), grounds: centre('grounds')});
  keepAwake();
  run(0);
})();
"""


def capability_page(server_id):
    links = "server_id=%d" % server_id
    script = CAPABILITY_SCRIPT % {
        "seen": "/testbed/seen", "packed": PACKED_PATH, "worker": SERVICE_WORKER_PATH,
        "names": "[%s]" % ", ".join("'%s'" % n for n in CAPABILITIES)}
    wasm = "var WASM = {%s}; var WASM_I64 = '%s';" % (
        ", ".join("'%s': '%s'" % (k, v) for k, v in WASM_MODULES.items()), WASM_I64_IDENTITY)
    return (
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>Capabilities</title><style>%s</style></head><body>"
        '<div id="field"></div>'
        '<div id="links">'
        '<a id="plain" href="%s?%s">Capabilities</a>'
        '<a id="isolated" href="%s?%s&amp;isolated=1">Capabilities, isolated</a>'
        '<a id="grounds" href="/testbed?%s">Back to the grounds</a></div>'
        '<ul id="list"></ul>'
        "<script>%s</script><script>%s</script></body></html>\n"
        % (CAPABILITY_CSS, CAPABILITIES_PATH, links, CAPABILITIES_PATH, links, links, wasm,
           script))


def isolation_headers(query):
    """The headers that make the page cross-origin isolated, when asked."""
    if "isolated=1" not in query.split("&"):
        return []
    return [("Cross-Origin-Opener-Policy", "same-origin"),
            ("Cross-Origin-Embedder-Policy", "require-corp")]


def capability_route(path, query):
    """(body bytes, content type, extra headers) for the page's paths, or None."""
    if path == CAPABILITIES_PATH:
        sid = dict(p.split("=", 1) for p in query.split("&") if "=" in p).get("server_id", "")
        if not (sid.isdigit() and 0 < int(sid) < 100000):
            return None
        return (capability_page(int(sid)).encode("utf-8"), "text/html; charset=utf-8",
                isolation_headers(query))
    if path == SERVICE_WORKER_PATH:
        return SERVICE_WORKER.encode("utf-8"), "text/javascript", []
    if path == PACKED_PATH:
        return (gzip.compress(PACKED_SCRIPT.encode("utf-8"), mtime=0), "text/javascript",
                [("Content-Encoding", "gzip")])
    return None
