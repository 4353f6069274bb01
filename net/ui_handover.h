// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Hands a piece of work from another thread to the user-interface thread and waits until it has
// been done there.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace keylark {

class UiHandover {
  public:
    using Work = std::function<void()>;
    // Queues a call to be made on the user-interface thread; callable from any thread.
    using Post = std::function<void(Work call)>;

    explicit UiHandover(Post post);
    ~UiHandover();  // closes
    UiHandover(const UiHandover&) = delete;
    UiHandover& operator=(const UiHandover&) = delete;

    // Posts the work and waits until it has been done on the user-interface thread (a failure
    // inside it counts as done). False, without waiting, once the hand-over is closed; a caller
    // that waits when it is closed is released and gets false too.
    bool RunAndWait(Work work);

    // From now on no posted work runs and no caller waits. Call it on the user-interface thread
    // before the program stops serving the posted calls.
    void Close();

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };
    std::shared_ptr<State> state_;
    Post post_;
};

}  // namespace keylark
