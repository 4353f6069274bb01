// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Another client of the X server that sends input at given moments, from a thread of its own,
// whatever the program under test is doing meanwhile. (Xlib stays out of this header: its macros
// clash with Qt's names.)

#include <cstdint>
#include <thread>
#include <vector>

namespace keylark::testing {

class XInputSender {
  public:
    struct Action {
        enum class Kind { Click, Close } kind;
        int atMs;                  // after Start()
        int x = 0, y = 0;          // Click: the pointer's place on the screen
        std::uint64_t window = 0;  // Close: the top-level window
    };

    static Action Click(int atMs, int x, int y) { return {Action::Kind::Click, atMs, x, y, 0}; }
    // What a window manager sends when the user closes the window (WM_DELETE_WINDOW).
    static Action Close(int atMs, std::uint64_t window) {
        return {Action::Kind::Close, atMs, 0, 0, window};
    }

    ~XInputSender() { Join(); }
    void Start(std::vector<Action> actions);
    void Join();

  private:
    std::thread thread_;
};

}  // namespace keylark::testing
