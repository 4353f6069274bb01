// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/close_request.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace keylark {
namespace {

// Catches the window manager's close message before Qt handles it and, while a modal widget is
// active, takes it over. The constructor resolves the two atoms that identify the message and
// installs the event filter only if both are known. The filter closes the open boxes and queues
// CloseWhenFree, which goes round the event loop until no modal widget is left and then closes the
// window.
std::uint32_t Atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    // A missing reply gives 0, which the constructor takes as failure; a reply is allocated by xcb
    // and has to be freed here.
    if (!reply) return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

CloseRequests::CloseRequests(QWidget& window) : QObject(&window), window_(&window) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without an X11 connection nothing is installed, and installed_ stays false so that the
    // destructor removes nothing.
    if (!x11 || !x11->connection()) return;
    protocols_ = Atom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = Atom(x11->connection(), "WM_DELETE_WINDOW");
    if (protocols_ == 0 || deleteWindow_ == 0) return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
}

CloseRequests::~CloseRequests() {
    if (installed_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !window_) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: a client message is 33, arrives as 161
    // when sent, and 161 & 0x7F is 33 again.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != protocols_ || client->data.data32[0] != deleteWindow_) return false;
    // winId() would create a native window where none exists yet, so the attribute is tested
    // first.
    if (!window_->testAttribute(Qt::WA_WState_Created) ||
        client->window != static_cast<std::uint32_t>(window_->winId())) {
        return false;
    }
    // Without a box in the way Qt closes the window itself.
    if (QApplication::activeModalWidget() == nullptr) return false;
    CloseBoxes();
    // Queued, because the code that opened a box is still on the stack and has to return first;
    // returning true then keeps Qt from handling the message as well.
    QMetaObject::invokeMethod(this, &CloseRequests::CloseWhenFree, Qt::QueuedConnection);
    return true;
}

bool CloseRequests::CloseBoxes() {
    bool closed = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isModal()) continue;
        closed = true;
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->done(QDialog::Rejected);
        } else {
            w->close();
        }
    }
    return closed;
}

void CloseRequests::CloseWhenFree() {
    if (!window_) return;
    // The handler that opened a box may open another once it is answered: that one closes too.
    if (CloseBoxes() || QApplication::activeModalWidget() != nullptr) {
        // Queue another pass rather than loop here, so that the event loop can unwind the boxes
        // just closed.
        QMetaObject::invokeMethod(this, &CloseRequests::CloseWhenFree, Qt::QueuedConnection);
        return;
    }
    window_->close();
}

}  // namespace keylark
