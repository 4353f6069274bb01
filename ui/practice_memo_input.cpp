// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The practice text box's input: keys, the input method, the mouse, drag and drop, the context
// menu, focus and the box's timers, each turned into the document's edits and cursor moves.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <tuple>

#include "ui/practice_memo.h"

namespace keylark {
namespace {

// Empty text and text with a control character in it both fail, so Return, Tab or Escape, which
// carry a control character as their text, do not count as typing: "a" passes, "\t" does not.
bool IsTypedText(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control) return false;
    }
    return true;
}

}  // namespace

bool PracticeMemo::event(QEvent* e) {
    // Editing keys belong to the box, not to the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        // The modifier mask lets Shift and the keypad through and no other modifier, so Ctrl+Left
        // or Alt+A is not claimed here and a window shortcut on it still wins. Up, Down and the
        // page keys are not claimed either; they reach Navigate only when no shortcut takes them.
        const bool editing = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
                             key->matches(QKeySequence::Paste) ||
                             key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
                             key->matches(QKeySequence::SelectAll) ||
                             ((key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0 &&
                              (IsTypedText(key->text()) || key->key() == Qt::Key_Backspace ||
                               key->key() == Qt::Key_Delete || key->key() == Qt::Key_Home ||
                               key->key() == Qt::Key_End || key->key() == Qt::Key_Left ||
                               key->key() == Qt::Key_Right));
        if (editing) {
            // Accepting the override makes Qt send the same key again as an ordinary press, and
            // keyPressEvent does the work then. Nothing is edited here.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

// Returns false with nothing changed when the key is not a navigation key, so keyPressEvent can go
// on to its other cases. Otherwise the new offset is worked out first and applied once at the end.
// Shift keeps the anchor, and Ctrl goes by words or to the ends of the text.
bool PracticeMemo::Navigate(QKeyEvent* e) {
    const bool select = e->modifiers() & Qt::ShiftModifier;
    const bool word = e->modifiers() & Qt::ControlModifier;
    std::int32_t to = -1;
    bool vertical = false;
    // Left and right go back and on in the text, where the paragraph is written right to left
    // the other way round.
    int key = e->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) &&
        DirectionAt(wrap_.LineStart(wrap_.LineOf(doc_.Cursor()))) == Qt::RightToLeft) {
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    }
    switch (key) {
        case Qt::Key_Left:
            to = word ? doc_.WordStart(doc_.Cursor()) : CaretPrevious(doc_.Cursor());
            // With a selection and neither Shift nor Ctrl, the key goes to the selection's edge
            // instead of stepping on: with 3 to 7 selected, back gives 3 and on gives 7.
            if (!select && !word && doc_.Cursor() != doc_.Anchor()) to = SelectionStart();
            break;
        case Qt::Key_Right:
            to = word ? doc_.WordEnd(doc_.Cursor()) : CaretNext(doc_.Cursor());
            if (!select && !word && doc_.Cursor() != doc_.Anchor()) to = SelectionEnd();
            break;
        case Qt::Key_Up:
            to = LineMove(-1);
            vertical = true;
            break;
        case Qt::Key_Down:
            to = LineMove(1);
            vertical = true;
            break;
        case Qt::Key_PageUp:
            to = LineMove(-VisibleLines());
            vertical = true;
            break;
        case Qt::Key_PageDown:
            to = LineMove(VisibleLines());
            vertical = true;
            break;
        case Qt::Key_Home:
            to = word ? 0 : wrap_.LineStart(wrap_.LineOf(doc_.Cursor()));
            break;
        case Qt::Key_End:
            to = word ? doc_.View().Length()
                      : wrap_.LineEnd(doc_.View(), wrap_.LineOf(doc_.Cursor()));
            if (!word && to > wrap_.LineStart(wrap_.LineOf(doc_.Cursor())) &&
                wrap_.LineOf(doc_.Cursor()) + 1 < wrap_.LineCount() &&
                to == wrap_.LineStart(wrap_.LineOf(doc_.Cursor()) + 1)) {
                to = doc_.PreviousBoundary(to);  // before the blank the line wraps after
            }
            break;
        default:
            return false;
    }
    if (vertical) {
        // goalX_ is the x the caret had when a run of vertical moves began, with -1 for none. It
        // is taken before the cursor moves, so passing through a short line does not lose the
        // column.
        if (goalX_ < 0) goalX_ = LayoutOf(wrap_.LineOf(doc_.Cursor())).X(doc_.Cursor());
    } else {
        goalX_ = -1;
    }
    // The goal is kept aside and put back after SetCursorOffset, so whatever that call leaves in
    // goalX_, the next Up or Down aims at the same x.
    const double goal = goalX_;
    SetCursorOffset(to, select);
    goalX_ = goal;
    if (select) CopyToSelection();
    return true;
}

// The order matters: the platform's standard keys come first, then navigation, which has already
// moved the cursor when its condition is true and so has an empty branch, then deleting and
// typing.
void PracticeMemo::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) {
        copy();
    } else if (e->matches(QKeySequence::Cut)) {
        cut();
    } else if (e->matches(QKeySequence::Paste)) {
        paste();
    } else if (e->matches(QKeySequence::Undo)) {
        undo();
    } else if (e->matches(QKeySequence::Redo)) {
        redo();
    } else if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (Navigate(e)) {
    } else if (e->key() == Qt::Key_Backspace) {
        doc_.DeleteTo((e->modifiers() & Qt::ControlModifier)
                          ? doc_.WordStart(doc_.Cursor())
                          : doc_.PreviousBoundary(doc_.Cursor()));
    } else if (e->key() == Qt::Key_Delete) {
        // Backspace takes back one character (a combining mark alone); Delete takes what the
        // caret steps over.
        doc_.DeleteTo((e->modifiers() & Qt::ControlModifier) ? doc_.WordEnd(doc_.Cursor())
                                                             : CaretNext(doc_.Cursor()));
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Return carries "\r" as its text, which IsTypedText turns down, so both Return keys have
        // a case of their own and put in "\n".
        doc_.ReplaceSelection(U"\n", true);
    } else if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
               IsTypedText(e->text())) {
        // The key's text is UTF-16; as UTF-32 a character outside the basic plane goes in as one
        // code point and not as two surrogates.
        doc_.ReplaceSelection(e->text().toStdU32String(), true);
    } else {
        // An ignored key is offered to the parent widget, so keys the box has no use for still
        // work in the window.
        e->ignore();
        return;
    }
    e->accept();
}

// The text being composed is kept in preedit_, apart from the document, and is replaced whole by
// each event. LayoutOf shows it at the cursor; only the commit string is written to the document.
void PracticeMemo::inputMethodEvent(QInputMethodEvent* e) {
    preedit_ = e->preeditString();
    // The caret stands at the end of the composed text unless a Cursor attribute below says
    // otherwise.
    preeditCursor_ = static_cast<int>(preedit_.size());
    preeditFormats_.clear();
    for (const QInputMethodEvent::Attribute& a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) preeditCursor_ = a.start;
        if (a.type == QInputMethodEvent::TextFormat && a.length > 0) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid()) preeditFormats_.push_back({a.start, a.length, format});
        }
    }
    if (e->replacementLength() > 0 || e->replacementStart() != 0) {
        // The commit replaces a range given in UTF-16 units from the cursor.
        const std::int64_t at = Utf16Before(doc_.Cursor()) + e->replacementStart();
        // With 10 units before the cursor, a start of -3 and a length of 2 select units 7 to 9.
        // Either end is held at 0 when it would fall before the text. The range is only selected
        // here; the replacement below takes it out.
        doc_.Select(OffsetOfUtf16(std::max<std::int64_t>(0, at)),
                    OffsetOfUtf16(std::max<std::int64_t>(0, at + e->replacementLength())));
    }
    // An empty commit still goes through when something is selected, so a replacement range with
    // no new text is deleted, and so is a selection that composing begins on.
    if (!e->commitString().isEmpty() || doc_.Cursor() != doc_.Anchor()) {
        doc_.ReplaceSelection(NormaliseLineBreaks(e->commitString().toStdU32String()), true);
    }
    viewport()->update();
    e->accept();
}

QVariant PracticeMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            // CursorRectAt answers in the viewport's coordinates, while the query is put to the
            // widget, so the viewport's place in it is added.
            return QRect(CursorRectAt(doc_.Cursor()).translated(viewport()->pos()));
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImSurroundingText: {
            // The line the cursor is on, and the cursor and anchor within it.
            const std::int32_t line = wrap_.LineOf(doc_.Cursor());
            const std::int32_t start = wrap_.LineStart(line);
            const std::int32_t end = wrap_.LineEnd(doc_.View(), line);
            if (query == Qt::ImSurroundingText) {
                return QString::fromStdU32String(doc_.View().TextOf(start, end));
            }
            // The anchor may be on another line; it is held to this one, so an anchor further up
            // reads as 0 and one further down as the line's length.
            const std::int32_t at = std::clamp(
                query == Qt::ImCursorPosition ? doc_.Cursor() : doc_.Anchor(), start, end);
            // The input method counts in UTF-16 units, not in document offsets, so the text up to
            // the position is converted and measured: a character outside the basic plane counts
            // as 2.
            return QString::fromStdU32String(doc_.View().TextOf(start, at)).size();
        }
        case Qt::ImCurrentSelection:
            return SelectedText();
        case Qt::ImHints:
            return int(Qt::ImhMultiLine);
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// A character unit is the empty range at the offset itself; a word or line unit is the whole range
// around it.
std::pair<std::int32_t, std::int32_t> PracticeMemo::UnitAround(Granularity unit,
                                                               std::int32_t at) const {
    switch (unit) {
        case Granularity::Word:
            return doc_.WordAround(at);
        case Granularity::Line:
            return doc_.WrittenLineAround(at);
        case Granularity::Character:
            break;
    }
    return {at, at};
}

void PracticeMemo::SelectUnitsTo(QPoint point) {
    const std::int32_t at = OffsetAtPoint(point);
    if (unit_ == Granularity::Character) {
        SetCursorOffset(at, true);
        return;
    }
    // Whole words or lines from the one first chosen to the one under the pointer.
    const auto [from, to] = UnitAround(unit_, at);
    // The first unit stays selected whichever way the pointer goes. With the word 10 to 14 chosen
    // first, a pointer in the word 3 to 6 puts the anchor at 14 and the cursor at 3; a pointer in
    // the word 20 to 25 puts them at 10 and 25.
    if (at < unitFrom_) {
        doc_.SetAnchor(unitTo_);
        SetCursorOffset(from, true);
    } else {
        doc_.SetAnchor(unitFrom_);
        SetCursorOffset(std::max(to, unitTo_), true);
    }
}

// Remembers the first unit in unitFrom_ and unitTo_, which SelectUnitsTo then extends from, and
// sets selecting_ so that moving on with the button held goes by the same unit.
void PracticeMemo::SelectAround(Granularity unit, std::int32_t at) {
    std::tie(unitFrom_, unitTo_) = UnitAround(unit, at);
    unit_ = unit;
    doc_.SetAnchor(unitFrom_);
    SetCursorOffset(unitTo_, true);
    selecting_ = true;
}

void PracticeMemo::mousePressEvent(QMouseEvent* e) {
    const QPoint point = e->position().toPoint();
    const std::int32_t at = OffsetAtPoint(point);
    if (e->button() == Qt::LeftButton) {
        goalX_ = -1;
        // The timer runs only after a double click, so a press while it is active and near the
        // same spot is the third click.
        if (tripleClick_.isActive() &&
            (point - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
            tripleClick_.stop();
            SelectAround(Granularity::Line, at);
        } else if (!(e->modifiers() & Qt::ShiftModifier) && doc_.Cursor() != doc_.Anchor() &&
                   at >= SelectionStart() && at < SelectionEnd()) {
            // On the selection: it may be dragged away; a click without a drag places the cursor.
            dragFrom_ = point;
        } else {
            unit_ = Granularity::Character;
            selecting_ = true;
            SetCursorOffset(at, e->modifiers() & Qt::ShiftModifier);
        }
    } else if (e->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Only platforms with a separate mouse selection, such as X11, paste on the middle button.
        if (clipboard->supportsSelection()) {
            // The text is read before the cursor moves, and when there is none the cursor and
            // selection stay as they were.
            const QString text = clipboard->text(QClipboard::Selection);
            if (!text.isEmpty()) {
                SetCursorOffset(at);
                InsertFromOutside(text);
            }
        }
    }
    e->accept();
}

void PracticeMemo::mouseMoveEvent(QMouseEvent* e) {
    const QPoint point = e->position().toPoint();
    if (dragFrom_) {
        if ((point - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
            // Reset before the drag starts, because the drag runs an event loop of its own and a
            // move arriving in it must not start a second one.
            dragFrom_.reset();
            DragSelection();
        }
        e->accept();
        return;
    }
    if (!selecting_) return;
    // Kept for the auto-scroll timer, whose ticks carry no pointer position.
    pointer_ = point;
    SelectUnitsTo(point);
    // Past the top or the bottom the view scrolls on while the button is held.
    if (point.y() < 0 || point.y() >= viewport()->height()) {
        // Started only when it is not running; starting it again on each move would keep putting
        // off the next tick.
        if (!autoScroll_.isActive()) autoScroll_.start(kAutoScrollMs, this);
    } else {
        autoScroll_.stop();
    }
    e->accept();
}

void PracticeMemo::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        if (dragFrom_) {
            dragFrom_.reset();
            // The press on the selection never became a drag, so it counts as a plain click.
            SetCursorOffset(OffsetAtPoint(e->position().toPoint()));
        }
        if (selecting_) {
            selecting_ = false;
            autoScroll_.stop();
            // The selection is handed over once, at the end of selecting, and not on each move.
            CopyToSelection();
        }
    }
    e->accept();
}

void PracticeMemo::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint point = e->position().toPoint();
    dragFrom_.reset();
    // Qt sends the double click in place of the second press, so selecting has to begin here,
    // which SelectAround sees to.
    SelectAround(Granularity::Word, OffsetAtPoint(point));
    // A third click soon after selects the line.
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    tripleClickAt_ = point;
    CopyToSelection();
    e->accept();
}

// exec returns only when the drag is over, with events handled in the meantime. The range is noted
// beforehand so that a selection that changed during the drag is left alone.
void PracticeMemo::DragSelection() {
    const std::int32_t from = SelectionStart();
    const std::int32_t to = SelectionEnd();
    auto* data = new QMimeData;
    data->setText(SelectedText());
    // The drag takes ownership of the data, and Qt deletes the drag itself.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // dropEvent sets this while exec is still running, when the text lands in this same box and
    // MoveSelection has already dealt with it.
    movedHere_ = false;
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved out to another program (or another box of this one): the text leaves this box,
    // unless it changed meanwhile.
    if (done == Qt::MoveAction && !movedHere_ && SelectionStart() == from && SelectionEnd() == to) {
        doc_.ReplaceSelection(Text8());
    }
}

void PracticeMemo::contextMenuEvent(QContextMenuEvent* e) {
    // The usual text box menu, in the words (and so the translations) of Qt's own.
    const auto entry = [](const char* text, QKeySequence::StandardKey key) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        // QMenu shows what follows a tab in the shortcut column. It is only label text, so the
        // menu adds no shortcut of its own to compete with keyPressEvent.
        if (!shortcut.isEmpty()) label += QLatin1Char('\t') + shortcut;
        return label;
    };
    QMenu menu(this);
    const bool selection = doc_.Cursor() != doc_.Anchor();
    menu.addAction(entry("&Undo", QKeySequence::Undo), this, &PracticeMemo::undo)
        ->setEnabled(doc_.CanUndo());
    menu.addAction(entry("&Redo", QKeySequence::Redo), this, &PracticeMemo::redo)
        ->setEnabled(doc_.CanRedo());
    menu.addSeparator();
    menu.addAction(entry("Cu&t", QKeySequence::Cut), this, &PracticeMemo::cut)
        ->setEnabled(selection);
    menu.addAction(entry("&Copy", QKeySequence::Copy), this, &PracticeMemo::copy)
        ->setEnabled(selection);
    menu.addAction(entry("&Paste", QKeySequence::Paste), this, &PracticeMemo::paste)
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    // UnknownKey has no key sequence, so this entry gets no tab and no shortcut text.
    menu.addAction(entry("Delete", QKeySequence::UnknownKey), this,
                   [this] { doc_.ReplaceSelection(Text8()); })
        ->setEnabled(selection);
    menu.addSeparator();
    menu.addAction(entry("Select All", QKeySequence::SelectAll), this, &PracticeMemo::selectAll)
        ->setEnabled(doc_.View().Length() > 0);
    // exec waits until the menu closes, so the menu can live on the stack.
    menu.exec(e->globalPos());
}

void PracticeMemo::dragEnterEvent(QDragEnterEvent* e) {
    // A drag has to be accepted on entering before Qt sends its moves and the drop, and the test
    // is the same for both.
    dragMoveEvent(e);
}

void PracticeMemo::dragMoveEvent(QDragMoveEvent* e) {
    if (!e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    if (e->source() == this && !(e->modifiers() & Qt::ControlModifier)) {
        e->setDropAction(Qt::MoveAction);  // the box's own selection moves unless Ctrl is held
        e->accept();
    } else {
        e->acceptProposedAction();
    }
    // The offset where the text would land, or -1 for none. While it is set, paintEvent draws the
    // mark there and leaves out the usual caret.
    dropAt_ = OffsetAtPoint(e->position().toPoint());
    viewport()->update();
}

void PracticeMemo::dragLeaveEvent(QDragLeaveEvent*) {
    dropAt_ = -1;
    viewport()->update();
}

void PracticeMemo::dropEvent(QDropEvent* e) {
    // No leave event follows a drop, so the mark is cleared here.
    dropAt_ = -1;
    const QString text = e->mimeData()->text();
    if (text.isEmpty()) {
        e->ignore();
        viewport()->update();
        return;
    }
    const std::int32_t at = OffsetAtPoint(e->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    if (e->source() == this && e->dropAction() == Qt::MoveAction) {
        // The box's own selection moved within it: one step of undo.
        e->accept();
        // Tells DragSelection, still waiting in exec, not to delete the text as if it had left the
        // box.
        movedHere_ = true;
        MoveSelection(at);
        return;
    }
    // Text dragged in from elsewhere is copied in where it is let go.
    e->setDropAction(Qt::CopyAction);
    // Reporting a copy tells the source that its text was not moved, so it keeps it. The box's own
    // text dropped with Ctrl held comes this way too.
    e->accept();
    SetCursorOffset(at);
    InsertFromOutside(text);
}

void PracticeMemo::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    RestartBlink();
}

void PracticeMemo::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    // Text still being composed is dropped from view and does not go into the document.
    preedit_.clear();
    blink_.stop();
    caretShown_ = false;
    viewport()->update();
}

void PracticeMemo::timerEvent(QTimerEvent* e) {
    if (e->timerId() == settle_.timerId()) {
        const std::int32_t top = wrap_.LineStart(FirstVisibleLine());
        // Each tick does a share of the work set by kSettleLines, and the timer runs until Settle
        // reports that it is done.
        if (wrap_.Settle(doc_.View(), kSettleLines)) settle_.stop();
        UpdateScrollBar();
        verticalScrollBar()->setValue(wrap_.LineOf(top));
        viewport()->update();
        return;
    }
    if (e->timerId() == tripleClick_.timerId()) {
        // The timer repeats, so it is stopped at its first tick: the time for a third click is
        // over.
        tripleClick_.stop();
        return;
    }
    if (e->timerId() == autoScroll_.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        // One line a tick, up when the pointer is above the view and down otherwise. The selection
        // is then extended again, since other text now lies under a pointer that has not moved.
        bar->setValue(bar->value() + (pointer_.y() < 0 ? -1 : 1));
        SelectUnitsTo(pointer_);
        return;
    }
    if (e->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    caretShown_ = !caretShown_;
    // Only the caret's own rectangle is repainted for a blink.
    viewport()->update(CursorRectAt(doc_.Cursor()));
}

}  // namespace keylark
