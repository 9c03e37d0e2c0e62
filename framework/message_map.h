// Message maps: static tables that route window messages and commands to
// member functions, each table chained to its base class's table.
#pragma once

#include "geometry.h"

#include <windows.h>

// Names are enough here, but a source file that expands the macros below needs the full
// definitions, since the thunks cast to and call into these classes.
class CCmdTarget;
class CWnd;
class CDC;

namespace msgmap {

// Runs one entry's member function; `handled` false lets the search go on.
using Thunk = bool (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The macros fill this aggregate by position as {message, code, firstId, lastId, thunk}, so the
// fields must keep this order.
struct Entry {
    UINT message; // window message; WM_COMMAND for commands; kReflectBase + n for reflected ones
    // Stays 0 in entries made by TK_ON_MESSAGE, where FindMessage does not look at it.
    UINT code;    // notification code of a command
    // FindCommand accepts firstId <= id <= lastId; a macro for a single command stores the same id
    // twice.
    UINT firstId; // command id range, inclusive
    UINT lastId;
    // Null only in the closing entry, because both searches stop at the first null thunk.
    Thunk thunk;
};

struct Map {
    // A function rather than a pointer to the table, so that a base table is built when first
    // asked for and the order in which source files initialise does not matter. Null ends the
    // chain.
    const Map* (*base)();
    const Entry* entries; // ends with an entry whose thunk is null
};

// A parent hands control notifications back to the control's own object
// under these message numbers.
constexpr UINT kReflectBase = 0xBC00;

// The first entry in the chain, most derived class first, that matches.
const Entry* FindMessage(const Map* map, UINT message);
// For a reflected notification, message is kReflectBase + WM_COMMAND (0xBC00 + 0x0111 = 0xBD11)
// and id must be 0, since the reflect macros store the range 0 to 0.
const Entry* FindCommand(const Map* map, UINT message, UINT code, UINT id);

} // namespace msgmap

// The virtual function finds the table of the object's real class, while the static one lets a
// derived class's table name its base without an object. Members declared after this macro are
// protected until another access specifier.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const msgmap::Map* GetThisMessageMap();                                                 \
    const msgmap::Map* GetMessageMap() const override;

// Opens a function body and the entries array, which END_MESSAGE_MAP must close. ThisClass serves
// the thunks and TheBaseClass the closing macro, so baseClass must have a GetThisMessageMap that
// theClass can reach.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const msgmap::Map* theClass::GetMessageMap() const {                                           \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const msgmap::Map* theClass::GetThisMessageMap() {                                             \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const msgmap::Entry entries[] = {

// Adds the null-thunk entry that stops the searches, then links the table to its base. Both the
// entries and the map are static, so the returned pointer stays valid.
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, nullptr }                                                                        \
    }                                                                                              \
    ;                                                                                              \
    static const msgmap::Map map = {&TheBaseClass::GetThisMessageMap, entries};                    \
    return &map;                                                                                   \
    }

// The lambda captures nothing, so it converts to a plain Thunk pointer, and being written inside a
// member function it may call protected and private handlers. The cast is unchecked: target must
// really be a ThisClass. The macro is variadic because bodies contain commas, and each body must
// return whether it handled the message.
#define TK_THUNK(...)                                                                              \
    [](CCmdTarget* tk_target, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam,      \
       [[maybe_unused]] LRESULT& result) -> bool {                                                 \
        [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(tk_target);                     \
        __VA_ARGS__                                                                                \
    }

// The trailing comma lets entries follow each other without separators in the array.
#define TK_ON_MESSAGE(msg, ...) {msg, 0, 0, 0, TK_THUNK(__VA_ARGS__)},
// Here code and the id range take part in the match, so these entries are meant for FindCommand.
#define TK_ON_COMMAND_RANGE(msg, code, first, last, ...)                                           \
    {msg, code, first, last, TK_THUNK(__VA_ARGS__)},

// Window messages, with the handler signatures of the window class library.
#define ON_WM_PAINT() TK_ON_MESSAGE(WM_PAINT, self->OnPaint(); result = 0; return true;)
// The handler's own return value becomes the message result, unlike in the entries that set result
// to 0.
#define ON_WM_ERASEBKGND()                                                                         \
    TK_ON_MESSAGE(WM_ERASEBKGND,                                                                   \
                  result = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));     \
                  return true;)
#define ON_WM_QUERYDRAGICON()                                                                      \
    TK_ON_MESSAGE(WM_QUERYDRAGICON, result = reinterpret_cast<LRESULT>(self->OnQueryDragIcon());   \
                  return true;)
// For this message lParam holds screen coordinates, whereas the mouse messages below carry client
// coordinates.
#define ON_WM_NCHITTEST()                                                                          \
    TK_ON_MESSAGE(WM_NCHITTEST, result = self->OnNcHitTest(CPoint(lParam)); return true;)
// The low word is the client width and the high word the height: an lParam of 0x01E00280 calls
// OnSize with cx 640 and cy 480.
#define ON_WM_SIZE()                                                                               \
    TK_ON_MESSAGE(WM_SIZE,                                                                         \
                  self->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));         \
                  result = 0; return true;)
// Returning true ends the search, so a base class's OnClose runs only if the handler calls it
// itself.
#define ON_WM_CLOSE() TK_ON_MESSAGE(WM_CLOSE, self->OnClose(); result = 0; return true;)
#define ON_WM_DESTROY() TK_ON_MESSAGE(WM_DESTROY, self->OnDestroy(); result = 0; return true;)
#define ON_WM_LBUTTONDBLCLK()                                                                      \
    TK_ON_MESSAGE(WM_LBUTTONDBLCLK,                                                                \
                  self->OnLButtonDblClk(static_cast<UINT>(wParam), CPoint(lParam));                \
                  result = 0; return true;)
#define ON_WM_MOUSEMOVE()                                                                          \
    TK_ON_MESSAGE(WM_MOUSEMOVE, self->OnMouseMove(static_cast<UINT>(wParam), CPoint(lParam));      \
                  result = 0; return true;)
// wParam is passed on whole. The system uses its low four bits internally, so a handler must mask
// with 0xFFF0 before comparing it with an SC_ value.
#define ON_WM_SYSCOMMAND()                                                                         \
    TK_ON_MESSAGE(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wParam), lParam);            \
                  result = 0; return true;)
// wParam is the window under the cursor, the low word of lParam the hit-test code and the high
// word the mouse message. A TRUE result tells the system that the cursor has been dealt with.
#define ON_WM_SETCURSOR()                                                                          \
    TK_ON_MESSAGE(WM_SETCURSOR,                                                                    \
                  result = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),     \
                                             LOWORD(lParam), HIWORD(lParam));                      \
                  return true;)
// wParam is the window that gains the focus, and it can be null.
#define ON_WM_KILLFOCUS()                                                                          \
    TK_ON_MESSAGE(WM_KILLFOCUS,                                                                    \
                  self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));             \
                  result = 0; return true;)
#define ON_WM_SYSCOLORCHANGE()                                                                     \
    TK_ON_MESSAGE(WM_SYSCOLORCHANGE, self->OnSysColorChange(); result = 0; return true;)
// The low word of wParam is the activation state and a nonzero high word means minimized. The
// other window, in lParam, can be null.
#define ON_WM_ACTIVATE()                                                                           \
    TK_ON_MESSAGE(WM_ACTIVATE, self->OnActivate(LOWORD(wParam),                                    \
                                                CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),  \
                                                HIWORD(wParam) != 0);                              \
                  result = 0; return true;)
#define ON_WM_ENABLE()                                                                             \
    TK_ON_MESSAGE(WM_ENABLE, self->OnEnable(wParam != 0); result = 0; return true;)
#define ON_WM_CANCELMODE()                                                                         \
    TK_ON_MESSAGE(WM_CANCELMODE, self->OnCancelMode(); result = 0; return true;)
#define ON_WM_GETDLGCODE() TK_ON_MESSAGE(WM_GETDLGCODE, result = self->OnGetDlgCode(); return true;)
// Registered as 0xBC00 + 0x0019 = 0xBC19. lParam is read as a plain number, not as the control's
// window handle that the WM_CTLCOLOR messages carry, so whoever reflects the message must pack it
// that way. A null brush returns false, which leaves the colours to a later handler.
#define ON_WM_CTLCOLOR_REFLECT()                                                                   \
    TK_ON_MESSAGE(msgmap::kReflectBase + 0x0019 /* WM_CTLCOLOR */,                                 \
                  HBRUSH brush = self->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),    \
                                                static_cast<UINT>(lParam));                        \
                  result = reinterpret_cast<LRESULT>(brush); return brush != nullptr;)

// Any message, handled by LRESULT Handler(WPARAM, LPARAM).
#define ON_MESSAGE(msg, memberFn)                                                                  \
    TK_ON_MESSAGE(msg, result = (self->*(memberFn))(wParam, lParam); return true;)

// Commands and control notifications, handled by void Handler().
#define ON_COMMAND(id, memberFn)                                                                   \
    TK_ON_COMMAND_RANGE(WM_COMMAND, 0, id, id, (self->*(memberFn))(); result = 0; return true;)
// The notification code must match as well as the id, so one control can have several entries, one
// for each code.
#define ON_CONTROL(code, id, memberFn)                                                             \
    TK_ON_COMMAND_RANGE(WM_COMMAND, code, id, id, (self->*(memberFn))(); result = 0; return true;)
// BN_CLICKED is 0, the code ON_COMMAND stores too, so for the same id both macros match the same
// messages and the earlier entry wins.
#define ON_BN_CLICKED(id, memberFn) ON_CONTROL(BN_CLICKED, id, memberFn)

// A notification that the parent reflects back to the control. The _EX form
// takes BOOL Handler(): FALSE lets the parent's own handler run as well.
#define ON_CONTROL_REFLECT(code, memberFn)                                                         \
    TK_ON_COMMAND_RANGE(msgmap::kReflectBase + WM_COMMAND, code, 0, 0, (self->*(memberFn))();      \
                        result = 0; return true;)
// The result is set to 0 before the handler runs, so it is defined even when FALSE makes the thunk
// report the notification as unhandled.
#define ON_CONTROL_REFLECT_EX(code, memberFn)                                                      \
    TK_ON_COMMAND_RANGE(msgmap::kReflectBase + WM_COMMAND, code, 0, 0, result = 0;                 \
                        return (self->*(memberFn))() != FALSE;)
