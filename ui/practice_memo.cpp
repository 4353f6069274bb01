// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The practice text box over its document: what a change of the text does to the box, the
// program's and the user's editing commands, the clipboard.

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <algorithm>

#include "ui/colours.h"
#include "ui/memo_accessible.h"
#include "ui/practice_memo.h"

namespace keylark {

PracticeMemo::PracticeMemo(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("Memo1"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    InstallMemoAccessibility();
    doc_.SetObserver(this);
    FontChanged();
}

// --- What the document tells --------------------------------------------------------------------

void PracticeMemo::TextReplacing(std::int32_t at, std::int32_t count) {
    removing_.reset();
    if (MemoAccessibilityActive()) {
        removing_ = QString::fromStdU32String(doc_.View().TextOf(at, at + count));
    }
}

void PracticeMemo::TextReplaced(std::int32_t at, std::int32_t removed, std::int32_t inserted) {
    // The lines around the edit and a few screens on are right at once; where the edit moves
    // line breaks further on (text without blanks), the rest follows while the box is idle.
    wrap_.Edited(doc_.View(), at, removed, inserted, kRewrapLines);
    if (!wrap_.Settled()) settle_.start(0, this);
    UpdateScrollBar();
    viewport()->update();
    if (removing_) {
        NotifyMemoTextChanged(*this, static_cast<int>(Utf16Before(at)), *removing_,
                              QString::fromStdU32String(doc_.View().TextOf(at, at + inserted)));
        removing_.reset();
    }
}

void PracticeMemo::TextResetting() {
    resetting_.reset();
    if (MemoAccessibilityActive()) resetting_ = doc_.Text();
}

void PracticeMemo::TextReset() {
    // What a screen reader is told: the characters between what the old and the new text share
    // at their start and at their end.
    std::u32string before;
    std::u32string after;
    std::int64_t position = 0;
    if (resetting_) {
        before = std::move(*resetting_);
        resetting_.reset();
        after = doc_.Text();
        const auto same = static_cast<std::size_t>(
            std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first -
            before.begin());
        const std::size_t rest = std::min(before.size(), after.size()) - same;
        const std::size_t sameEnd = static_cast<std::size_t>(
            std::mismatch(before.rbegin(), before.rbegin() + static_cast<std::ptrdiff_t>(rest),
                          after.rbegin())
                .first -
            before.rbegin());
        position = static_cast<std::int64_t>(same) +
                   std::count_if(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(same),
                                 [](char32_t c) { return c > 0xFFFF; });
        before = before.substr(same, before.size() - same - sameEnd);
        after = after.substr(same, after.size() - same - sameEnd);
    }
    goalX_ = -1;
    // The width and the font are as they were: the character widths stand.
    wrap_.Reset(doc_.View(), wrap_.Width(), wrap_.Widths());
    UpdateScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    NotifyMemoTextChanged(*this, static_cast<int>(position), QString::fromStdU32String(before),
                          QString::fromStdU32String(after));
    CursorMoved();
}

void PracticeMemo::CursorPlaced() {
    EnsureCursorVisible();
    RestartBlink();
    viewport()->update();
    CursorMoved();
}

void PracticeMemo::TextChanged(MemoDocument::Change change) {
    using Change = MemoDocument::Change;
    switch (change) {
        case Change::Set:
        case Change::Appended:
            break;
        case Change::Truncated:
            goalX_ = -1;
            verticalScrollBar()->setValue(0);
            CursorMoved();
            break;
        case Change::LineAppended:
        case Change::Undone:
            goalX_ = -1;
            EnsureCursorVisible();
            CursorMoved();
            break;
        case Change::Edited:
            goalX_ = -1;
            EnsureCursorVisible();
            RestartBlink();
            CursorMoved();
            break;
    }
    if (onChange_) onChange_();
}

void PracticeMemo::CursorMoved() {
    NotifyMemoCursorMoved(*this);
    if (hasFocus()) {
        // An input method keeps its own copy of these; this makes it ask again through
        // inputMethodQuery().
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                               Qt::ImAnchorPosition | Qt::ImSurroundingText |
                                               Qt::ImCurrentSelection);
    }
}

// --- The program's side -------------------------------------------------------------------------

void PracticeMemo::setPlainText(const QString& text) {
    SetText(text.toStdU32String());
}

QString PracticeMemo::toPlainText() const {
    return QString::fromStdU32String(doc_.Text());
}

void PracticeMemo::SetFontColour(Colour colour) {
    // colourSet_ lets the first call through even if it asks for the colour that colour_ starts
    // with, since the palette has not been set by then.
    if (colour == colour_ && colourSet_) return;  // nothing to paint
    colourSet_ = true;
    colour_ = colour;
    // The program's text colour comes with the program's background; the window-text colour
    // with the desktop's whole colour set.
    if (colour == Colour::WindowText) {
        SetDesktopColours(this);
    } else {
        SetProgramColours(this, ToQColor(colour), ProgramTextBackground());
    }
    // Painted at once (a step that changes the colour blocks before the event loop runs again);
    // only the visible lines are drawn.
    if (isVisible() && updatesEnabled()) viewport()->repaint();
}

// --- The user's commands ------------------------------------------------------------------------

void PracticeMemo::InsertFromOutside(const QString& text) {
    doc_.ReplaceSelection(NormaliseLineBreaks(text.toStdU32String()));
}

void PracticeMemo::paste() {
    const QString text = QGuiApplication::clipboard()->text();
    // Straight from the clipboard's UTF-16 to the codes, in one pass (a book pasted at once).
    if (!text.isEmpty()) {
        doc_.ReplaceSelection(Text8::FromPlainText(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                static_cast<std::size_t>(text.size()))));
    }
}

void PracticeMemo::copy() const {
    if (doc_.HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void PracticeMemo::cut() {
    if (!doc_.HasSelection()) return;
    copy();
    doc_.ReplaceSelection(Text8());
}

void PracticeMemo::selectAll() {
    doc_.SelectAll();
    CopyToSelection();
    viewport()->update();
}

void PracticeMemo::MoveSelection(std::int32_t to) {
    doc_.MoveSelection(to);
    viewport()->update();
}

QString PracticeMemo::SelectedText() const {
    return QString::fromStdU32String(doc_.SelectedText());
}

void PracticeMemo::CopyToSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && doc_.HasSelection()) {
        clipboard->setText(SelectedText(), QClipboard::Selection);
    }
}

}  // namespace keylark
