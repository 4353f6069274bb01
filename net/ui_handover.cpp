// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/ui_handover.h"

#include <utility>

namespace keylark {

UiHandover::UiHandover(Post post) : state_(std::make_shared<State>()), post_(std::move(post)) {}

UiHandover::~UiHandover() {
    Close();
}

bool UiHandover::RunAndWait(Work work) {
    auto done = std::make_shared<bool>(false);  // guarded by state_->mutex
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
    }
    // The call shares ownership of the state and the flag, since a caller released by Close() can
    // return while its call is still queued.
    post_([state = state_, done, work = std::move(work)] {
        {
            // Released before the work runs, so work that itself calls Close() does not deadlock
            // on this mutex.
            std::lock_guard lock(state->mutex);
            if (state->closed) return;
        }
        // Setting the flag in a destructor releases the caller even when the work throws.
        struct MarkDone {
            State& state;
            bool& done;
            ~MarkDone() {
                {
                    std::lock_guard lock(state.mutex);
                    done = true;
                }
                state.changed.notify_all();
            }
        } mark{*state, *done};
        work();
    });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return *done || state_->closed; });
    // Work finished before the close still yields true, even if the caller wakes after it.
    return *done;
}

void UiHandover::Close() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }
    state_->changed.notify_all();
}

}  // namespace keylark
