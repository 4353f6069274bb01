// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/net/receiver_rig.h"

#include <algorithm>
#include <chrono>

#include "net/received_text.h"

namespace keylark::testing {

// The thread starts here; thread_ is declared last, so the mutex, queue and stop flag that Loop
// uses already exist.
UiThread::UiThread() : thread_([this] { Loop(); }) {}

UiThread::~UiThread() {
    Stop();
}

// May be called again: once the rig has stopped the thread, the destructor finds nothing left to
// join. Work run by Loop must not call it, as a thread cannot join itself.
void UiThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    arrived_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void UiThread::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    arrived_.notify_one();
}

void UiThread::Loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so work may post more work and other threads can queue theirs
        // meanwhile.
        work();
    }
}

std::size_t ModelText::Apply(const TextChange& change) {
    std::lock_guard lock(mutex_);
    if (change.kind != TextChange::Kind::AppendLines) log_.push_back(change.kind);
    switch (change.kind) {
        case TextChange::Kind::Clear:
            text_.clear();
            break;
        case TextChange::Kind::AppendLines:
            for (const std::string& line : change.lines) {
                log_.push_back(change.kind);  // each line is a change of its own
                // The end of another message may have taken the last break off: the text "c" and
                // then the line "dd" give "c\r\ndd\r\n".
                if (!text_.empty() && !text_.ends_with("\r\n")) text_ += "\r\n";
                text_ += line + "\r\n";
            }
            break;
        case TextChange::Kind::DropLastBreak:
            text_.resize(static_cast<std::size_t>(LengthAtMessageEnd(text_)));
            break;
    }
    return text_.size();
}

std::string ModelText::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::vector<TextChange::Kind> ModelText::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t ModelText::Count(TextChange::Kind kind) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto k : log_) n += k == kind;
    return n;
}

ReceiverRig::ReceiverRig(ReceiverLimits limits)
    : handover([this](UiHandover::Work work) { ui.Post(std::move(work)); }),
      receiver(
          [this](std::function<void()> work) {
              // The id is taken on the calling worker's thread, as the lambda is made; worker_
              // itself is touched only on the UI thread and so needs no lock.
              return handover.RunAndWait(
                  [this, work = std::move(work), worker = std::this_thread::get_id()] {
                      worker_ = worker;
                      work();
                  });
          },
          [this](const TextChange& change) {
              const std::size_t length = memo.Apply(change);
              // Comes after Apply, which has released its lock by then, so the callback can call
              // memo.Text() and sees the change already made.
              if (onChange) onChange(change, worker_);
              return length;
          },
          limits,
          [this](const UiText& message) {
              std::lock_guard lock(reportsMutex_);
              reports_.push_back(message.Compose());
          }),
      workers_(limits.maxWorkers) {}

ReceiverRig::~ReceiverRig() {
    // Closing first releases workers waiting in RunAndWait, so Shutdown need not wait for the UI
    // thread; ui, destroyed last, has to stop here while memo and handover still exist.
    handover.Close();
    receiver.Shutdown();
    ui.Stop();  // no work runs on what is gone
}

int ReceiverRig::TurnedAway() const {
    const std::string said = TurnedAwayMessage(workers_).Compose();
    std::lock_guard lock(reportsMutex_);
    return static_cast<int>(std::count(reports_.begin(), reports_.end(), said));
}

std::vector<std::string> ReceiverRig::Reports() const {
    std::lock_guard lock(reportsMutex_);
    return reports_;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // Asks once more after the deadline, so a condition that came true during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace keylark::testing
