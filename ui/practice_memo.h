// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "keying/sequencer_ports.h"
#include "keying/text8.h"
#include "practice/group_generators.h"
#include "ui/line_layout.h"
#include "ui/memo_document.h"
#include "ui/text_wrap.h"

namespace keylark {

// The practice text box Memo1: an editable, word-wrapping plain text box over its document
// (ui/memo_document.h: the text as the keyer reads it, one 8-bit code per position, the cursor,
// the selection and undo), which lays out only the lines it shows.
//
// Every edit changes the 8-bit text in place and re-wraps the lines around the edit: a step, a
// typed character or a received line converts and lays out nothing of the text already there
// (an edit inside the text moves the codes after it, once), and a paste of a whole book costs
// one pass over what is pasted.
//
// The change handler runs when the user edits the text, when the program sets a text that
// differs from the present one and when text or a line is appended; setting the same text again
// and emptying the box with Clear() raise nothing. Offsets are 0-based positions in the 8-bit
// text; a line break takes two of them.
//
// Its work is in three files by job: practice_memo.cpp (the document's side: the program's and
// the user's edits, the clipboard, the screen reader's and the input method's news),
// practice_memo_layout.cpp (where lines and characters are drawn, painting, scrolling) and
// practice_memo_input.cpp (keys, the input method, the mouse, drag and drop, focus, timers).
class PracticeMemo : public QAbstractScrollArea,
                     public PracticeTextBox,
                     public GroupTextBox,
                     private MemoDocument::Observer {
  public:
    explicit PracticeMemo(QWidget* parent = nullptr);

    // The handler for a change of the text; called synchronously from the change.
    void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    std::u32string Text() const override { return doc_.Text(); }
    const Text8& View() const override { return doc_.View(); }
    void SetText(const std::u32string& text) override { doc_.SetText(text); }
    // Sets the text to its first `length` codes, as SetText() with that text does, in the time
    // that what goes takes (no pass over the text that stays).
    void Truncate(std::int32_t length) { doc_.Truncate(length); }
    void Clear() override { doc_.Clear(); }
    void SetFontColour(Colour colour) override;
    // Adds text at the end of the last line; always a change.
    void Append(const std::u32string& text) override { doc_.Append(text); }
    // Adds a line at the end (on a line of its own), followed by a line break, and shows the end
    // of the text; always a change.
    void AppendLine(const std::u32string& line) { doc_.AppendLine(line); }
    // As AppendLine(FromCodes(codes)) for a line that arrived as 8-bit codes; a long line is
    // converted a piece at a time, never as a whole.
    void AppendReceivedLine(std::string_view codes) { doc_.AppendReceivedLine(codes); }

    Colour FontColour() const { return colour_; }

    // The text with line breaks as '\n'.
    QString toPlainText() const;
    // As SetText.
    void setPlainText(const QString& text);

    // The user's editing commands (also on the keyboard and the context menu).
    void paste();
    void copy() const;
    void cut();
    void selectAll();
    void undo() { doc_.Undo(); }
    void redo() { doc_.Redo(); }

    // Replaces the codes [from, to) by text as the user's edit would (one step of undo, the
    // change raised); offsets inside a character move to its start.
    void EditRange(std::int32_t from, std::int32_t to, const std::u32string& text) {
        doc_.EditRange(from, to, text);
    }

    // Moves the selected text to an offset outside it, as dragging it there with the mouse does:
    // one step of undo, the moved text selected.
    void MoveSelection(std::int32_t to);

    // The lines as the box wraps them at its width, line breaks left out.
    QStringList LaidOutLines() const;
    std::int32_t CursorOffset() const { return doc_.Cursor(); }
    // Moves the cursor (and with `select`, not the selection's other end).
    void SetCursorOffset(std::int32_t offset, bool select = false) {
        doc_.SetCursor(offset, select);
    }
    std::int32_t SelectionStart() const { return doc_.SelectionStart(); }
    std::int32_t SelectionEnd() const { return doc_.SelectionEnd(); }
    QString SelectedText() const;
    // Where the first visible line's top left is drawn, in the viewport's coordinates.
    QPoint TextOrigin() const;
    // The visible lines: the first one shown and how many fit.
    std::int32_t FirstVisibleLine() const;
    std::int32_t VisibleLines() const;
    // Where an offset is drawn, in the viewport's coordinates: the cursor's rectangle there.
    QRect CursorRectAt(std::int32_t offset) const;
    // The caret place nearest to a point of the viewport.
    std::int32_t OffsetAtPoint(QPoint point) const;
    // The offset of the character drawn under a point of the viewport, and the rectangle the
    // character at an offset is drawn in.
    std::int32_t CharacterAtPoint(QPoint point) const;
    QRect CharacterRectAt(std::int32_t offset) const;
    const TextWrap& Wrap() const { return wrap_; }
    // The font the lines are drawn in: the box's, without kerning or shaping where a script can
    // do without.
    const QFont& DrawFont() const { return drawFont_; }
    // A screen reader's offsets: the UTF-16 units before a code offset, and the code offset after
    // so many units.
    std::int64_t Utf16Before(std::int32_t offset) const { return doc_.Utf16Before(offset); }
    std::int32_t OffsetOfUtf16(std::int64_t units) const { return doc_.OffsetOfUtf16(units); }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    static constexpr int kMargin = 4;         // between the frame and the text [px]
    static constexpr double kTabStop = 80;    // [px]
    static constexpr int kAutoScrollMs = 50;  // a line per tick while selecting past an edge
    // Lines re-wrapped after an edit before the rest is left to settle, and per settling step.
    static constexpr std::int32_t kRewrapLines = 400;
    static constexpr std::int32_t kSettleLines = 300;

    // What the document tells: the wrap follows each replacement, a screen reader hears of it,
    // and a change shows the cursor as the change leaves it and raises the change handler.
    void TextReplacing(std::int32_t at, std::int32_t count) override;
    void TextReplaced(std::int32_t at, std::int32_t removed, std::int32_t inserted) override;
    void TextResetting() override;
    void TextReset() override;
    void CursorPlaced() override;
    void TextChanged(MemoDocument::Change change) override;

    // Replaces the selection with text from outside (the clipboard, a drop, an input method).
    void InsertFromOutside(const QString& text);
    void CopyToSelection() const;
    // Tells a screen reader and the input method that the cursor moved.
    void CursorMoved();

    // Takes the widget's font as the drawing font and wraps the text again.
    void FontChanged();
    void Rewrap();
    CharacterWidths Widths() const;
    double WrapWidth() const;
    void UpdateScrollBar();
    void EnsureCursorVisible();
    void RestartBlink();

    // The next or previous place the caret may stand, as the shown lines lay out their
    // characters (a letter and its combining marks are one step).
    std::int32_t CaretNext(std::int32_t offset) const;
    std::int32_t CaretPrevious(std::int32_t offset) const;
    // A shown line laid out for drawing and measuring; the cursor's line with the composition.
    LineLayout LayoutOf(std::int32_t line) const;
    // The direction of writing of the paragraph a shown line belongs to: that of its first
    // letter with a direction of its own, left to right when none has one.
    Qt::LayoutDirection DirectionAt(std::int32_t lineStart) const;
    std::int32_t LineMove(std::int32_t lines) const;
    // The caret place on a line nearest to x [px], before the point the line wraps at.
    std::int32_t OffsetOnLine(std::int32_t line, double x) const;
    // The shown line under a point of the viewport.
    std::int32_t LineAtPoint(QPoint point) const;
    // Moves the cursor for a navigation key; false when the key is none.
    bool Navigate(QKeyEvent* event);

    // What a drag with the mouse selects: characters, or whole words (after a double click) or
    // lines (after a triple click).
    enum class Granularity { Character, Word, Line };
    // The word or line (with its line break) around an offset; for characters, the offset.
    std::pair<std::int32_t, std::int32_t> UnitAround(Granularity unit, std::int32_t at) const;
    void SelectAround(Granularity unit, std::int32_t at);
    // Extends the selection to the point by the present unit.
    void SelectUnitsTo(QPoint point);
    // Drags the selection away: moved within the box, or out (copied, or moved and so removed).
    void DragSelection();

    std::function<void()> onChange_;
    MemoDocument doc_;
    std::optional<QString> removing_;          // what a replacement takes away, for a screen reader
    std::optional<std::u32string> resetting_;  // the text a reset replaces, for a screen reader
    // The paragraph of the line last asked about, and its direction (for the next line, as a
    // paint asks line by line, without looking for the paragraph's start again).
    struct Paragraph {
        std::uint64_t revision = ~std::uint64_t{0};
        std::int32_t lineStart = -1;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };
    mutable Paragraph paragraph_;
    TextWrap wrap_;
    double goalX_ = -1;  // where up and down keep the cursor [px]; -1 when not moving so
    QBasicTimer blink_;
    QBasicTimer settle_;  // running while the wrap has seams left to settle
    bool caretShown_ = false;
    bool selecting_ = false;
    Granularity unit_ = Granularity::Character;
    std::int32_t unitFrom_ = 0;  // the word or line a drag by words or lines started from
    std::int32_t unitTo_ = 0;
    QBasicTimer tripleClick_;  // running after a double click: a click now selects the line
    QPoint tripleClickAt_;
    QBasicTimer autoScroll_;
    QPoint pointer_;                  // where the pointer is while selecting
    std::optional<QPoint> dragFrom_;  // a press on the selection, which may start a drag
    bool movedHere_ = false;          // the drag of the selection ended in the box itself
    QString preedit_;                 // what an input method is composing, shown at the cursor
    int preeditCursor_ = 0;           // where its caret stands in it [UTF-16 units]
    QList<QTextLayout::FormatRange> preeditFormats_;  // how the input method marks its parts
    std::int32_t dropAt_ = -1;  // where dragged text would go; -1 when nothing is dragged over
    QFont drawFont_;            // the font without kerning or shaping, and its metrics [px]
    int lineHeight_ = 1;
    Colour colour_ = Colour::WindowText;
    bool colourSet_ = false;
};

}  // namespace keylark
