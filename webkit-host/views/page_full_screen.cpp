#include "page_full_screen.h"

#include <utility>

namespace {

// A document that may not go full screen says so, and a request from it
// fails as the standard says: a rejected promise and a fullscreenerror
// event. Without the engine's full-screen support the calls would not
// exist at all, and a game calling one would stop on the error.
const char kRefusalScript[] = R"js((() => {
  const refuse = function () {
    const target = this;
    setTimeout(() => target.dispatchEvent(new Event('fullscreenerror', {bubbles: true})), 0);
    return Promise.reject(new TypeError('Full screen is not allowed here.'));
  };
  const define = (object, name, value) =>
      Object.defineProperty(object, name, {value, configurable: true, writable: true});
  define(Element.prototype, 'requestFullscreen', refuse);
  define(Element.prototype, 'webkitRequestFullscreen', refuse);
  define(Element.prototype, 'webkitRequestFullScreen', refuse);
  Object.defineProperty(Document.prototype, 'fullscreenEnabled',
                        {get: () => false, configurable: true});
  Object.defineProperty(Document.prototype, 'webkitFullscreenEnabled',
                        {get: () => false, configurable: true});
})();)js";

// The engine tells a page that it has the screen, or has given it back,
// before the control's window has followed and the page has its new size;
// a browser resizes first. So the page's news waits for its size: the
// change events, and the promises of the requests, are held until the
// window's size has changed since the request (at once when it has, else
// at its next resize, or after a moment when none comes).
const char kOrderScript[] = R"js((() => {
  const waitMs = 1500;
  const size = () => innerWidth + 'x' + innerHeight;
  // The size before the change under way, the wait for it to change, and
  // how many changes the page has heard of.
  let before = size();
  let pending = null;
  let told = 0;
  const resized = () => pending || (pending = new Promise(resolve => {
    const done = () => {
      removeEventListener('resize', onResize, true);
      clearTimeout(timer);
      pending = null;
      resolve();
    };
    const onResize = () => { if (size() !== before) done(); };
    const timer = setTimeout(done, waitMs);
    addEventListener('resize', onResize, true);
  }));
  const passing = new WeakSet();
  const hold = event => {
    if (passing.has(event))
      return;
    if (size() !== before) {
      before = size();
      ++told;
      return;
    }
    event.stopImmediatePropagation();
    const target = event.composedPath()[0] || document;
    resized().then(() => {
      before = size();
      ++told;
      const again = new Event(event.type, {bubbles: event.bubbles, composed: event.composed});
      passing.add(again);
      target.dispatchEvent(again);
    });
  };
  for (const type of ['fullscreenchange', 'webkitfullscreenchange'])
    addEventListener(type, hold, true);
  // A request notes the size it starts from; its promise settles once the
  // page has heard of the change.
  const wrap = (object, name) => {
    const original = object[name];
    if (typeof original !== 'function')
      return;
    Object.defineProperty(object, name, {configurable: true, writable: true, value: function () {
      if (!pending)
        before = size();
      const heard = told;
      const result = original.apply(this, arguments);
      if (!(result instanceof Promise))
        return result;
      return result.then(value => told > heard ? value : resized().then(() => value));
    }});
  };
  for (const name of ['requestFullscreen', 'webkitRequestFullscreen', 'webkitRequestFullScreen'])
    wrap(Element.prototype, name);
  for (const name of ['exitFullscreen', 'webkitExitFullscreen', 'webkitCancelFullScreen'])
    wrap(Document.prototype, name);
})();)js";

// In a world of the engine's own: a page's script that replaced the
// document's methods changes nothing of it.
constexpr char kReleaseWorld[] = "tk-full-screen";
constexpr char kReleasePointer[] = "document.exitPointerLock()";

} // namespace

PageFullScreen::PageFullScreen(WebKitWebView* view, Tell tell)
    : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))), m_tell(std::move(tell)) {
    m_refusal =
        webkit_user_script_new(kRefusalScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    m_order = webkit_user_script_new(kOrderScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    g_signal_connect(m_view, "enter-fullscreen", G_CALLBACK(&PageFullScreen::OnEnter), this);
    g_signal_connect(m_view, "leave-fullscreen", G_CALLBACK(&PageFullScreen::OnLeave), this);
    g_signal_connect(m_view, "key-press-event", G_CALLBACK(&PageFullScreen::OnKeyPress), this);
    Allow(false);
}

PageFullScreen::~PageFullScreen() {
    g_signal_handlers_disconnect_by_data(m_view, this);
    webkit_user_script_unref(m_refusal);
    webkit_user_script_unref(m_order);
    g_object_unref(m_view);
}

void PageFullScreen::Allow(bool allowed) {
    webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(m_view), allowed);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
    // Taken off first: the refusal is never there twice.
    webkit_user_content_manager_remove_script(content, m_refusal);
    webkit_user_content_manager_remove_script(content, m_order);
    webkit_user_content_manager_add_script(content, allowed ? m_order : m_refusal);
}

gboolean PageFullScreen::OnEnter(WebKitWebView*, gpointer data) {
    auto* self = static_cast<PageFullScreen*>(data);
    self->m_full = true;
    self->m_tell(true);
    // Handled: the element is full screen within the view, and the view's
    // own window is left as it is; the control's window covers the screen.
    return TRUE;
}

gboolean PageFullScreen::OnLeave(WebKitWebView*, gpointer data) {
    auto* self = static_cast<PageFullScreen*>(data);
    if (std::exchange(self->m_full, false))
        self->m_tell(false);
    return TRUE;
}

gboolean PageFullScreen::OnKeyPress(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<PageFullScreen*>(data);
    // The engine takes Escape for the full screen alone, and a page that
    // had the pointer captured would keep it once back in the window.
    if (self->m_full && event->key.keyval == GDK_KEY_Escape)
        webkit_web_view_evaluate_javascript(self->m_view, kReleasePointer, -1, kReleaseWorld,
                                            nullptr, nullptr, nullptr, nullptr);
    return FALSE;
}
