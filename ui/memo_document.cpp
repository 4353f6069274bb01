// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/memo_document.h"

#include <algorithm>
#include <cctype>

#include "ui/text_wrap.h"

namespace keylark {
namespace {

// Letters and digits, for moving and selecting by words; a wide character is a word of its own
// kind.
bool IsWordCode(unsigned char code) {
    if (code == kWideHalfCode) return true;
    if (code < 0x80) return std::isalnum(code) != 0;
    return code >= 0xC0 && code != 0xD7 && code != 0xF7;
}

}  // namespace

std::u32string NormaliseLineBreaks(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r') {
            if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            out += U'\n';
        } else if (c == U'\u2028' || c == U'\u2029') {
            out += U'\n';
        } else {
            out += c;
        }
    }
    return out;
}

// --- The program's side -------------------------------------------------------------------------

void MemoDocument::Changed(Change change) {
    if (observer_) observer_->TextChanged(change);
}

void MemoDocument::SetText(std::u32string_view text) {
    const std::u32string normal = NormaliseLineBreaks(text);
    Text8 next(normal);
    if (next.Codes() == text_.Codes()) {
        // The same codes hold the same text unless a wide character differs.
        if (next.Codes().find(static_cast<char>(kWideHalfCode)) == std::string::npos ||
            text_.Text() == normal) {
            return;
        }
    }
    Reset(std::move(next));
    Changed(Change::Set);
}

void MemoDocument::Truncate(std::int32_t length) {
    length = ClampToBoundary(std::max(length, 0));
    if (length >= text_.Length()) return;
    ReplaceCodes(length, text_.Length() - length, Text8());
    // Where SetText() leaves the text.
    undo_.clear();
    redo_.clear();
    cursor_ = anchor_ = 0;
    Changed(Change::Truncated);
}

void MemoDocument::Clear() {
    Reset(Text8());
}

void MemoDocument::Reset(Text8 text) {
    if (observer_) observer_->TextResetting();
    // Moved in place: an emptied text keeps its room for the next one (a received message
    // after the last), instead of growing it again from nothing.
    text_ = std::move(text);
    ++revision_;
    units_.Reset();
    undo_.clear();
    redo_.clear();
    cursor_ = anchor_ = 0;
    if (observer_) observer_->TextReset();
}

void MemoDocument::Append(std::u32string_view text) {
    ReplaceCodes(text_.Length(), 0, Text8(NormaliseLineBreaks(text)));
    undo_.clear();
    redo_.clear();
    Changed(Change::Appended);
}

void MemoDocument::AppendLine(std::u32string_view line) {
    const std::string& codes = text_.Codes();
    const bool breakFirst = !codes.empty() && !codes.ends_with("\r\n");
    std::u32string text = breakFirst ? U"\n" : U"";
    text += NormaliseLineBreaks(line);
    text += U'\n';
    ReplaceCodes(text_.Length(), 0, Text8(text));
    LineAppended();
}

void MemoDocument::AppendReceivedLine(std::string_view codes) {
    // Straight from the bytes to the codes, a piece at a time (each one re-wrapped as far as it
    // is shown).
    constexpr std::size_t kPiece = std::size_t{1} << 20;  // [codes]
    const std::string& held = text_.Codes();
    if (!held.empty() && !held.ends_with("\r\n")) ReplaceCodes(text_.Length(), 0, Text8(U"\n"));
    while (!codes.empty()) {
        std::size_t n = std::min(kPiece, codes.size());
        if (n < codes.size() && codes[n - 1] == '\r') ++n;  // a CR LF stays in one piece
        ReplaceCodes(text_.Length(), 0, Text8::FromBytes(codes.substr(0, n)));
        codes.remove_prefix(n);
    }
    ReplaceCodes(text_.Length(), 0, Text8(U"\n"));
    LineAppended();
}

void MemoDocument::LineAppended() {
    undo_.clear();
    redo_.clear();
    cursor_ = anchor_ = text_.Length();
    Changed(Change::LineAppended);
}

void MemoDocument::ReplaceCodes(std::int32_t at, std::int32_t count, Text8 piece) {
    if (observer_) observer_->TextReplacing(at, count);
    const std::int32_t before = text_.Length();
    text_.Replace(at, count, std::move(piece));
    ++revision_;
    const std::int32_t inserted = text_.Length() - before + count;
    units_.Edited(text_, at, count, inserted);
    if (observer_) observer_->TextReplaced(at, count, inserted);
}

// --- The user's edits ---------------------------------------------------------------------------

void MemoDocument::ReplaceSelection(Text8 piece, bool typing) {
    const std::int32_t at = SelectionStart();
    const std::int32_t count = SelectionEnd() - at;
    if (count == 0 && piece.Length() == 0) return;
    const std::int32_t before = text_.Length();
    Text8 removed;
    if (count > 0) removed = Text8(text_.TextOf(at, at + count));
    ReplaceCodes(at, count, std::move(piece));
    const std::int32_t inserted = text_.Length() - before + count;
    // Typing goes on where it left off: one step of undo for the run of characters, until the
    // cursor is placed.
    if (typing && typingRun_ && count == 0 && !undo_.empty() && undo_.back().typing &&
        undo_.back().at + undo_.back().inserted == at) {
        undo_.back().inserted += inserted;
    } else {
        undo_.push_back(Edit{at, std::move(removed), inserted, typing, joinNext_});
        if (undo_.size() > kUndoDepth) undo_.pop_front();
    }
    typingRun_ = typing;
    redo_.clear();
    cursor_ = anchor_ = at + inserted;
    Changed(Change::Edited);
}

void MemoDocument::DeleteTo(std::int32_t to) {
    if (cursor_ == anchor_) {
        if (to == cursor_) return;
        anchor_ = ClampToBoundary(to);
    }
    ReplaceSelection(Text8());
}

void MemoDocument::EditRange(std::int32_t from, std::int32_t to, std::u32string_view text) {
    anchor_ = ClampToBoundary(std::min(from, to));
    cursor_ = ClampToBoundary(std::max(from, to));
    ReplaceSelection(NormaliseLineBreaks(text));
}

void MemoDocument::MoveSelection(std::int32_t to) {
    const std::int32_t from = SelectionStart();
    const std::int32_t end = SelectionEnd();
    to = ClampToBoundary(to);
    if (to >= from && to <= end) return;  // onto itself: nothing moves
    const std::u32string moved = text_.TextOf(from, end);
    ReplaceSelection(Text8());
    const std::int32_t target = to > end ? to - (end - from) : to;
    SetCursor(target);
    joinNext_ = true;
    ReplaceSelection(moved);
    joinNext_ = false;
    anchor_ = target;
}

void MemoDocument::ApplyUndo(std::deque<Edit>& from, std::deque<Edit>& to) {
    if (from.empty()) return;
    // An edit joined to the one before it goes with it; the group lands on the other stack in
    // the opposite order, joined the same way.
    bool joined = false;
    bool more = true;
    while (more && !from.empty()) {
        Edit e = std::move(from.back());
        from.pop_back();
        more = e.joined;
        Text8 current(text_.TextOf(e.at, e.at + e.inserted));
        const std::int32_t restored = e.removed.Length();
        ReplaceCodes(e.at, e.inserted, std::move(e.removed));
        to.push_back(Edit{e.at, std::move(current), restored, false, joined});
        joined = true;
        cursor_ = anchor_ = e.at + restored;
    }
    typingRun_ = false;
    Changed(Change::Undone);
}

void MemoDocument::Undo() {
    ApplyUndo(undo_, redo_);
}

void MemoDocument::Redo() {
    ApplyUndo(redo_, undo_);
}

// --- Cursor and selection -----------------------------------------------------------------------

void MemoDocument::SetCursor(std::int32_t offset, bool select) {
    offset = ClampToBoundary(offset);
    typingRun_ = false;  // typing after the cursor is placed is an edit of its own
    cursor_ = offset;
    if (!select) anchor_ = offset;
    if (observer_) observer_->CursorPlaced();
}

void MemoDocument::Select(std::int32_t anchor, std::int32_t cursor) {
    anchor_ = ClampToBoundary(anchor);
    cursor_ = ClampToBoundary(cursor);
}

void MemoDocument::SelectAll() {
    anchor_ = 0;
    cursor_ = text_.Length();
}

// --- Places in the text -------------------------------------------------------------------------

std::int32_t MemoDocument::ClampToBoundary(std::int32_t offset) const {
    offset = std::clamp(offset, 0, text_.Length());
    while (!text_.IsBoundary(offset)) --offset;
    return offset;
}

std::int32_t MemoDocument::PreviousBoundary(std::int32_t offset) const {
    if (offset <= 0) return 0;
    do {
        --offset;
    } while (offset > 0 && !text_.IsBoundary(offset));
    return offset;
}

std::int32_t MemoDocument::NextBoundary(std::int32_t offset) const {
    const std::int32_t n = text_.Length();
    if (offset >= n) return n;
    do {
        ++offset;
    } while (offset < n && !text_.IsBoundary(offset));
    return offset;
}

bool MemoDocument::IsWordAt(std::int32_t offset) const {
    return IsWordCode(text_.CodeAt(offset + 1));
}

std::int32_t MemoDocument::WordStart(std::int32_t offset) const {
    while (offset > 0 && !IsWordAt(offset - 1)) offset = PreviousBoundary(offset);
    while (offset > 0 && IsWordAt(offset - 1)) offset = PreviousBoundary(offset);
    return offset;
}

std::int32_t MemoDocument::WordEnd(std::int32_t offset) const {
    const std::int32_t n = text_.Length();
    while (offset < n && IsWordAt(offset)) offset = NextBoundary(offset);
    while (offset < n && !IsWordAt(offset)) offset = NextBoundary(offset);
    return offset;
}

std::pair<std::int32_t, std::int32_t> MemoDocument::WordAround(std::int32_t at) const {
    std::int32_t from = at;
    std::int32_t to = at;
    while (from > 0 && IsWordAt(from - 1)) from = PreviousBoundary(from);
    while (to < text_.Length() && IsWordAt(to)) to = NextBoundary(to);
    return {from, to};
}

std::pair<std::int32_t, std::int32_t> MemoDocument::WrittenLineAround(std::int32_t at) const {
    // From the line break before it to the one after it, included.
    const std::string& codes = text_.Codes();
    const std::size_t next = codes.find('\n', static_cast<std::size_t>(at));
    return {WrittenLineStart(codes, at),
            next == std::string::npos ? text_.Length() : static_cast<std::int32_t>(next) + 1};
}

}  // namespace keylark
