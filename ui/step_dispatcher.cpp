// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/step_dispatcher.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace keylark {
namespace {

// Turns the end of a step into an InputSettled() call on the step rules, by one of two routes.
// With an X connection, AfterStep() sends a client message to a private window,
// nativeEventFilter() picks it out when it comes back, and PostSettled() queues the call. Without
// one, AfterStep() goes straight to PostSettled(). Whether connection_ is null decides the route.
constexpr char kMarkerName[] = "_KEYLARK_STEP_RETURNED";

}  // namespace

StepDispatcher::StepDispatcher(ErrorReporter report, QObject* parent)
    : QObject(parent), report_(std::move(report)), rules_(*this) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    auto* c = x11->connection();
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(kMarkerName)), kMarkerName);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return;
    markerAtom_ = reply->atom;
    // XCB allocates the reply with malloc() and leaves it to the caller to free.
    std::free(reply);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return;
    window_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    xcb_flush(c);
    // Set last: each early return above leaves it null, so the destructor and AfterStep() never
    // use a half-made window.
    connection_ = c;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

StepDispatcher::~StepDispatcher() {
    if (!connection_) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // The connection belongs to Qt; only the window is ours to destroy.
    xcb_destroy_window(c, window_);
    xcb_flush(c);
}

void StepDispatcher::ReportError(const UiText& message) {
    report_(message);
}

void StepDispatcher::PostSettled() {
    // Posted behind whatever has been posted so far, and run after the window system events that
    // are being delivered now.
    QMetaObject::invokeMethod(
        this, [this] { rules_.InputSettled(); }, Qt::QueuedConnection);
}

void StepDispatcher::AfterStep() {
    if (afterStep_) afterStep_();
    if (!connection_) {
        PostSettled();
        return;
    }
    auto* c = static_cast<xcb_connection_t*>(connection_);
    xcb_client_message_event_t marker;
    std::memset(&marker, 0, sizeof marker);
    marker.response_type = XCB_CLIENT_MESSAGE;
    marker.format = 32;
    marker.window = window_;
    marker.type = markerAtom_;
    marker.data.data32[0] = ++sent_;
    // With an empty event mask the server sends the event to the client that created the window,
    // which is this program.
    xcb_send_event(c, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&marker));
    // Unflushed, the marker could stay in XCB's output buffer while the event loop sleeps, and the
    // release would wait with it.
    xcb_flush(c);
}

bool StepDispatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The server sets the top bit on events made by xcb_send_event: a client message, 33, arrives
    // as 161, and 161 & 0x7F is 33 again.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->window != window_ || client->type != markerAtom_) return false;
    // Every input event the server had delivered before the marker has been read by now; the
    // window system events made from them are delivered before the posted release runs.
    PostSettled();
    // Consumed: Qt does not process the marker further.
    return true;
}

}  // namespace keylark
