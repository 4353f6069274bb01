// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What the received text may hold over all connections together: from one emptying of the
// practice text to the next, its length and the lines received into it, plus the bytes that
// the readers have received and not yet passed on. A reader takes room before each receive, so
// that the text and what is on its way into it stay within the bound however many peers flood
// at once; a reader that finds no room ends its stream there.
//
// Threads: readers take and give back room on their workers; the text's changes are counted on
// the user-interface thread as they are made there, so the count follows the text's own order.

#include <cstddef>
#include <mutex>
#include <optional>

namespace keylark {

class ReceivedBudget {
  public:
    ReceivedBudget(std::size_t maxBytes, std::size_t maxLines);

    // On a worker: room for at most `want` more bytes [bytes]; 0 when the bound is reached.
    std::size_t Take(std::size_t want);
    // On a worker: room taken and not passed on, given back [bytes].
    void GiveBack(std::size_t bytes);

    // On the user-interface thread, as the text changes. The text has been emptied: a new
    // message begins.
    void Emptied();
    // How many more received lines the text may take.
    std::size_t LinesRoom() const;
    // `lines` received lines went into the text, made of `bytes` bytes that a reader had taken
    // room for; the text's length is now `length` [bytes, 8-bit characters].
    void Added(std::size_t bytes, std::size_t lines, std::size_t length);

    // On a worker: a connection is being served.
    void Begin();
    // On a worker: a connection has ended; `cut` when a bound cut the rest of its stream. When no
    // connection is served any more and a stream has been cut since the text was last emptied:
    // the text's length, once (the text is as it stays until the next message).
    std::optional<std::size_t> End(bool cut);

  private:
    const std::size_t maxBytes_;
    const std::size_t maxLines_;
    mutable std::mutex mutex_;
    std::size_t length_ = 0;    // the text's length as last counted
    std::size_t lines_ = 0;     // received lines since the text was last emptied
    std::size_t reserved_ = 0;  // received by readers, not yet in the text
    int serving_ = 0;           // connections being served
    bool cut_ = false;          // a stream has been cut since the text was last emptied
};

}  // namespace keylark
