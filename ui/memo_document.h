// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What the practice text box holds, without pixels or events: the text as the keyer reads it
// (one 8-bit code per position, keying/text8.h), the cursor and the selection, the user's edits
// and their undo, and when a change of the text is raised. The box (ui/practice_memo.h) lays it
// out, draws it and turns keys, the mouse and the input method into the calls below.
//
// Offsets are 0-based positions in the 8-bit text; a line break takes two of them (CR LF) and a
// character outside U+0000..U+00FF two. Offsets given from outside move back to the start of a
// character they lie inside.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "keying/text8.h"
#include "ui/utf16_index.h"

namespace keylark {

// Text from outside (the clipboard, the keyboard, the program) with every kind of line break as
// '\n': CR LF, a lone CR and the Unicode line and paragraph separators.
std::u32string NormaliseLineBreaks(std::u32string_view text);

class MemoDocument {
  public:
    // Why the text changed, as the box shows it afterwards.
    enum class Change {
        Set,           // the program set another text: cursor and view at the top
        Truncated,     // the program cut the text short: cursor at the top
        Appended,      // text added at the end of the last line: the cursor stays
        LineAppended,  // a line added at the end: the cursor after it
        Edited,        // the user's edit: the cursor after what it put in
        Undone,        // an undo or a redo: the cursor after what it put back
    };

    // Told of every change as it happens: the codes that are about to go and those that came
    // (for the wrap and a screen reader), and once the text and the cursor are in their place,
    // the change to raise.
    class Observer {
      public:
        // The codes [at, at + count) are about to be replaced; the text is still as it was.
        virtual void TextReplacing(std::int32_t at, std::int32_t count) = 0;
        // The codes [at, at + removed) were replaced by [at, at + inserted).
        virtual void TextReplaced(std::int32_t at, std::int32_t removed, std::int32_t inserted) = 0;
        // The whole text is about to be replaced; the text is still as it was.
        virtual void TextResetting() = 0;
        // The whole text was replaced; no undo, cursor at the top.
        virtual void TextReset() = 0;
        // The cursor was placed (by SetCursor).
        virtual void CursorPlaced() = 0;
        // The text changed; raised after every edit that changes it.
        virtual void TextChanged(Change change) = 0;

        virtual ~Observer() = default;
    };

    // How many of the user's edits can be taken back.
    static constexpr std::size_t kUndoDepth = 100;

    void SetObserver(Observer* observer) { observer_ = observer; }

    const Text8& View() const { return text_; }
    std::u32string Text() const { return text_.Text(); }
    std::int32_t Length() const { return text_.Length(); }
    // Counts the changes of the text (and so tells whether a cache of it still holds).
    std::uint64_t Revision() const { return revision_; }

    // --- The program's side: no undo; a change is raised where said.

    // Sets the text (line breaks of every kind); a text that differs from the present one is a
    // change, the same text again is nothing.
    void SetText(std::u32string_view text);
    // Sets the text to its first `length` codes, as SetText() with that text does, in the time
    // that what goes takes.
    void Truncate(std::int32_t length);
    // Empties the text; raises no change.
    void Clear();
    // Replaces the whole text with codes already made; raises no change.
    void Reset(Text8 text);
    // Adds text at the end of the last line; always a change.
    void Append(std::u32string_view text);
    // Adds a line at the end (on a line of its own), followed by a line break; the cursor goes
    // after it. Always a change.
    void AppendLine(std::u32string_view line);
    // As AppendLine(FromCodes(codes)) for a line that arrived as 8-bit codes; a long line is
    // converted a piece at a time, never as a whole.
    void AppendReceivedLine(std::string_view codes);

    // --- The user's edits: each one step of undo (typing in a run: one step for the run), a
    // change raised when the text changes.

    // Replaces the selection by `piece` (the cursor after it). Typed characters join the typing
    // before them while the cursor has not been placed since.
    void ReplaceSelection(Text8 piece, bool typing = false);
    void ReplaceSelection(std::u32string_view text, bool typing = false) {
        ReplaceSelection(Text8(text), typing);
    }
    // Deletes the selection, or else the codes from the cursor to `to`.
    void DeleteTo(std::int32_t to);
    // Replaces the codes [from, to) by text (line breaks of every kind).
    void EditRange(std::int32_t from, std::int32_t to, std::u32string_view text);
    // Moves the selected text to an offset outside it: taken out, then put in at the offset,
    // two changes and one step of undo; the moved text selected. Nothing onto itself.
    void MoveSelection(std::int32_t to);
    void Undo();
    void Redo();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }

    // --- Cursor and selection.

    std::int32_t Cursor() const { return cursor_; }
    std::int32_t Anchor() const { return anchor_; }
    std::int32_t SelectionStart() const { return std::min(cursor_, anchor_); }
    std::int32_t SelectionEnd() const { return std::max(cursor_, anchor_); }
    bool HasSelection() const { return cursor_ != anchor_; }
    std::u32string SelectedText() const { return text_.TextOf(SelectionStart(), SelectionEnd()); }
    // Places the cursor (with `select`, not the selection's other end); typing after it is a step
    // of undo of its own.
    void SetCursor(std::int32_t offset, bool select = false);
    // Places the selection's other end, the cursor staying.
    void SetAnchor(std::int32_t offset) { anchor_ = ClampToBoundary(offset); }
    // Selects [anchor, cursor) as a replacement about to be made (an input method's), the run of
    // typing going on.
    void Select(std::int32_t anchor, std::int32_t cursor);
    void SelectAll();

    // --- Places in the text.

    // The offset within the text, moved back to the start of a character it lies inside.
    std::int32_t ClampToBoundary(std::int32_t offset) const;
    // The start of the character before, and of the one after, an offset.
    std::int32_t PreviousBoundary(std::int32_t offset) const;
    std::int32_t NextBoundary(std::int32_t offset) const;
    // Whether the character at an offset belongs to a word (letters, digits, wide characters).
    bool IsWordAt(std::int32_t offset) const;
    // Where Ctrl+Left and Ctrl+Right go: the start of this or the previous word, the start of the
    // next one.
    std::int32_t WordStart(std::int32_t offset) const;
    std::int32_t WordEnd(std::int32_t offset) const;
    // The word around an offset (empty at an offset between two characters of no word), and the
    // line as written around it, with its line break.
    std::pair<std::int32_t, std::int32_t> WordAround(std::int32_t at) const;
    std::pair<std::int32_t, std::int32_t> WrittenLineAround(std::int32_t at) const;
    // A screen reader's and an input method's offsets: the UTF-16 units before an offset, and
    // the offset after so many units.
    std::int64_t Utf16Before(std::int32_t offset) const {
        return units_.UnitsBefore(text_, offset);
    }
    std::int32_t OffsetOfUtf16(std::int64_t units) const { return units_.OffsetOf(text_, units); }

  private:
    // One edit, as undo takes it back: what the range [at, at + inserted) held before.
    struct Edit {
        std::int32_t at = 0;
        Text8 removed;
        std::int32_t inserted = 0;
        bool typing = false;  // typed characters, which later typing joins
        bool joined = false;  // undone and redone together with the edit below it
    };

    // Replaces the codes [at, at + count) (on character boundaries); no undo, no change raised.
    void ReplaceCodes(std::int32_t at, std::int32_t count, Text8 piece);
    // After a line has been appended: no undo, the cursor at the end, the change raised.
    void LineAppended();
    void ApplyUndo(std::deque<Edit>& from, std::deque<Edit>& to);
    void Changed(Change change);

    Text8 text_;
    std::uint64_t revision_ = 0;
    Utf16Index units_;
    std::int32_t cursor_ = 0;
    std::int32_t anchor_ = 0;
    std::deque<Edit> undo_;
    std::deque<Edit> redo_;
    bool typingRun_ = false;  // the last edit was typing and the cursor has not moved since
    bool joinNext_ = false;   // the next edit goes with the one before it (moving text)
    Observer* observer_ = nullptr;
};

}  // namespace keylark
