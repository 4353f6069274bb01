// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/ui/x_input_sender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <utility>

namespace keylark::testing {
namespace {

// Plays timed clicks and window-close requests into the X server from a worker thread with its own
// display connection, which Start launches and Join waits for.
void Send(Display* d, const XInputSender::Action& a) {
    switch (a.kind) {
        case XInputSender::Action::Kind::Click:
            XTestFakeMotionEvent(d, -1, a.x, a.y, CurrentTime);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            break;
        case XInputSender::Action::Kind::Close: {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = static_cast<Window>(a.window);
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, static_cast<Window>(a.window), False, NoEventMask, &e);
            break;
        }
    }
    // Xlib buffers requests; unflushed, they could wait there while the thread sleeps until the
    // next action.
    XFlush(d);
}

}  // namespace

void XInputSender::Start(std::vector<Action> actions) {
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier run
    // is waited out first.
    Join();
    thread_ = std::thread([actions = std::move(actions)] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        const auto start = std::chrono::steady_clock::now();
        for (const Action& a : actions) {
            // Moments count from one fixed start, so delays don't add up; an action whose moment
            // has passed goes out at once, in list order.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(a.atMs));
            Send(d, a);
        }
        XSync(d, False);
        XCloseDisplay(d);
    });
}

void XInputSender::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace keylark::testing
