// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The receiver with a stand-in for the user-interface thread: a thread that runs the posted
// work in order, and a practice text kept as 8-bit bytes the way the text box counts them.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp_receiver.h"
#include "net/ui_handover.h"

namespace keylark::testing {

class UiThread {
  public:
    UiThread();
    ~UiThread();
    void Post(std::function<void()> work);
    // Ends the thread once the work it is doing is done; what is still queued is dropped.
    void Stop();

  private:
    void Loop();
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

// The practice text as changes leave it.
class ModelText {
  public:
    // The text's length afterwards.
    std::size_t Apply(const TextChange& change);
    std::string Text() const;
    std::vector<TextChange::Kind> Log() const;
    std::size_t Count(TextChange::Kind kind) const;

  private:
    mutable std::mutex mutex_;
    std::string text_;
    std::vector<TextChange::Kind> log_;
};

struct ReceiverRig {
    explicit ReceiverRig(ReceiverLimits limits = {});
    ~ReceiverRig();

    UiThread ui;
    ModelText memo;
    // Runs on the user-interface thread as each change is made, with the worker that asked for
    // it; for tests that watch the workers.
    std::function<void(const TextChange&, std::thread::id worker)> onChange;
    UiHandover handover;
    TcpReceiver receiver;

    // What the receiver has said, in order.
    std::vector<std::string> Reports() const;
    // How often it has said that peers were turned away.
    int TurnedAway() const;

  private:
    std::thread::id worker_;  // the worker whose change is being made; on the rig's UI thread
    mutable std::mutex reportsMutex_;
    std::vector<std::string> reports_;
    int workers_;
};

// Waits until the condition holds, for at most timeoutMs; the condition's last value.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

}  // namespace keylark::testing
