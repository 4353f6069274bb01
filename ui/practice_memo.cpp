// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/practice_memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "ui/colours.h"
#include "ui/memo_accessible.h"

namespace keylark {
namespace {

constexpr int kMargin = 4;  // between the frame and the text [px]
constexpr std::size_t kUndoDepth = 100;
constexpr double kTabStop = 80;  // [px]
constexpr int kAutoScrollMs = 50;
// Lines re-wrapped after an edit before the rest is left to settle, and per settling step.
constexpr std::int32_t kRewrapLines = 400;
constexpr std::int32_t kSettleLines = 300;  // one line per tick while drag-selecting past an edge

// Text from outside (the clipboard, the keyboard, the program) with every kind of line break as
// '\n': CR LF, a lone CR and the Unicode line and paragraph separators.
std::u32string Normalised(std::u32string_view text) {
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

std::u32string Normalised(const QString& text) {
    return Normalised(text.toStdU32String());
}

// Codes that are not drawn and take no room: the C0 and C1 controls.
bool IsInvisible(unsigned char code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Letters and digits, for moving and selecting by words; a wide character is a word of its own
// kind.
bool IsWordCode(unsigned char code) {
    if (code == kWideHalfCode) return true;
    if (code < 0x80) return std::isalnum(code) != 0;
    return code >= 0xC0 && code != 0xD7 && code != 0xF7;
}

bool IsTypedText(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control) return false;
    }
    return true;
}

}  // namespace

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
    FontChanged();
}

// --- The program's side -------------------------------------------------------------------------

void PracticeMemo::Notify() {
    if (onChange_) onChange_();
}

void PracticeMemo::SetText(const std::u32string& text) {
    const std::u32string normal = Normalised(text);
    Text8 next(normal);
    if (next.Codes() == text_.Codes()) {
        // The same codes hold the same text unless a wide character differs.
        if (next.Codes().find(static_cast<char>(kWideHalfCode)) == std::string::npos ||
            text_.Text() == normal) {
            return;
        }
    }
    ResetText(std::move(next));
    Notify();
}

void PracticeMemo::Truncate(std::int32_t length) {
    length = ClampToBoundary(std::max(length, 0));
    if (length >= text_.Length()) return;
    ReplaceRange(length, text_.Length() - length, {});
    // Where SetText() leaves the box.
    undo_.clear();
    redo_.clear();
    cursor_ = anchor_ = 0;
    goalX_ = -1;
    verticalScrollBar()->setValue(0);
    CursorMoved();
    Notify();
}

void PracticeMemo::setPlainText(const QString& text) {
    SetText(text.toStdU32String());
}

QString PracticeMemo::toPlainText() const {
    return QString::fromStdU32String(text_.Text());
}

void PracticeMemo::Clear() {
    ResetText(Text8());
}

void PracticeMemo::ResetText(Text8 text) {
    // What a screen reader is told: the characters between what the old and the new text share
    // at their start and at their end.
    std::u32string before;
    std::u32string after;
    std::int64_t position = 0;
    if (MemoAccessibilityActive()) {
        before = text_.Text();
        after = text.Text();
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
    text_ = std::move(text);
    ++revision_;
    units_.Reset();
    undo_.clear();
    redo_.clear();
    cursor_ = anchor_ = 0;
    goalX_ = -1;
    // The width and the font are as they were: the character widths stand.
    wrap_.Reset(text_, wrap_.Width(), wrap_.Widths());
    UpdateScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    NotifyMemoTextChanged(*this, static_cast<int>(position), QString::fromStdU32String(before),
                          QString::fromStdU32String(after));
    CursorMoved();
}

void PracticeMemo::Append(const std::u32string& text) {
    ReplaceRange(text_.Length(), 0, Normalised(text));
    undo_.clear();
    redo_.clear();
    Notify();
}

void PracticeMemo::AppendLine(const std::u32string& line) {
    const std::string& codes = text_.Codes();
    const bool breakFirst = !codes.empty() && !codes.ends_with("\r\n");
    std::u32string text = breakFirst ? U"\n" : U"";
    text += Normalised(line);
    text += U'\n';
    ReplaceRange(text_.Length(), 0, text);
    LineAppended();
}

void PracticeMemo::AppendReceivedLine(std::string_view codes) {
    // Straight from the bytes to the codes, a piece at a time, each wrapped as far as is shown;
    // the rest of the wrap follows while the box is idle.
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

void PracticeMemo::LineAppended() {
    undo_.clear();
    redo_.clear();
    cursor_ = anchor_ = text_.Length();
    goalX_ = -1;
    EnsureCursorVisible();
    CursorMoved();
    Notify();
}

void PracticeMemo::SetFontColour(Colour colour) {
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

// --- Editing ------------------------------------------------------------------------------------

void PracticeMemo::ReplaceRange(std::int32_t at, std::int32_t count, std::u32string_view text) {
    ReplaceCodes(at, count, Text8(text));
}

void PracticeMemo::ReplaceCodes(std::int32_t at, std::int32_t count, Text8 piece) {
    const bool tell = MemoAccessibilityActive();
    const QString removed =
        tell ? QString::fromStdU32String(text_.TextOf(at, at + count)) : QString();
    const std::int32_t before = text_.Length();
    text_.Replace(at, count, std::move(piece));
    ++revision_;
    const std::int32_t inserted = text_.Length() - before + count;
    units_.Edited(text_, at, count, inserted);
    // The lines around the edit and a few screens on are right at once; where the edit moves
    // line breaks further on (text without blanks), the rest follows while the box is idle.
    wrap_.Edited(text_, at, count, inserted, kRewrapLines);
    if (!wrap_.Settled()) settle_.start(0, this);
    UpdateScrollBar();
    viewport()->update();
    if (tell) {
        NotifyMemoTextChanged(*this, static_cast<int>(Utf16Before(at)), removed,
                              QString::fromStdU32String(text_.TextOf(at, at + inserted)));
    }
}

std::int64_t PracticeMemo::Utf16Before(std::int32_t offset) const {
    return units_.UnitsBefore(text_, offset);
}

std::int32_t PracticeMemo::OffsetOfUtf16(std::int64_t units) const {
    return units_.OffsetOf(text_, units);
}

void PracticeMemo::UserReplace(std::u32string_view text, bool typing) {
    UserReplaceCodes(Text8(text), typing);
}

void PracticeMemo::UserReplaceCodes(Text8 piece, bool typing) {
    const std::int32_t at = SelectionStart();
    const std::int32_t count = SelectionEnd() - at;
    if (count == 0 && piece.Length() == 0) return;
    const std::int32_t before = text_.Length();
    Text8 removed;
    if (count > 0) removed = Text8(text_.TextOf(at, at + count));
    ReplaceCodes(at, count, std::move(piece));
    const std::int32_t inserted = text_.Length() - before + count;
    // Typing goes on where it left off: one step of undo for the run of characters, until the
    // cursor is moved.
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
    goalX_ = -1;
    EnsureCursorVisible();
    RestartBlink();
    CursorMoved();
    Notify();
}

void PracticeMemo::EditRange(std::int32_t from, std::int32_t to, const std::u32string& text) {
    anchor_ = ClampToBoundary(std::min(from, to));
    cursor_ = ClampToBoundary(std::max(from, to));
    UserReplace(Normalised(text));
}

void PracticeMemo::UserDelete(std::int32_t to) {
    if (cursor_ == anchor_) {
        if (to == cursor_) return;
        anchor_ = to;
    }
    UserReplace({});
}

void PracticeMemo::ApplyUndo(std::deque<Edit>& from, std::deque<Edit>& to) {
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
        ReplaceRange(e.at, e.inserted, e.removed.Text());
        const std::int32_t restored = e.removed.Length();
        to.push_back(Edit{e.at, std::move(current), restored, false, joined});
        joined = true;
        cursor_ = anchor_ = e.at + restored;
    }
    typingRun_ = false;
    goalX_ = -1;
    EnsureCursorVisible();
    CursorMoved();
    Notify();
}

void PracticeMemo::undo() {
    ApplyUndo(undo_, redo_);
}

void PracticeMemo::redo() {
    ApplyUndo(redo_, undo_);
}

void PracticeMemo::paste() {
    const QString text = QGuiApplication::clipboard()->text();
    // Straight from the clipboard's UTF-16 to the codes, in one pass (a book pasted at once).
    if (!text.isEmpty()) {
        UserReplaceCodes(Text8::FromPlainText(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                static_cast<std::size_t>(text.size()))));
    }
}

void PracticeMemo::copy() const {
    if (cursor_ != anchor_) QGuiApplication::clipboard()->setText(SelectedText());
}

void PracticeMemo::cut() {
    if (cursor_ == anchor_) return;
    copy();
    UserReplace({});
}

void PracticeMemo::selectAll() {
    anchor_ = 0;
    cursor_ = text_.Length();
    CopyToSelection();
    viewport()->update();
}

QString PracticeMemo::SelectedText() const {
    return QString::fromStdU32String(text_.TextOf(SelectionStart(), SelectionEnd()));
}

void PracticeMemo::CursorMoved() {
    NotifyMemoCursorMoved(*this);
    if (hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                               Qt::ImAnchorPosition | Qt::ImSurroundingText |
                                               Qt::ImCurrentSelection);
    }
}

std::int32_t PracticeMemo::ClampToBoundary(std::int32_t offset) const {
    offset = std::clamp(offset, 0, text_.Length());
    while (!text_.IsBoundary(offset)) --offset;
    return offset;
}

void PracticeMemo::SetCursorOffset(std::int32_t offset, bool select) {
    offset = ClampToBoundary(offset);
    typingRun_ = false;  // typing after the cursor is placed is an edit of its own
    cursor_ = offset;
    if (!select) anchor_ = offset;
    EnsureCursorVisible();
    RestartBlink();
    viewport()->update();
    CursorMoved();
}

void PracticeMemo::CopyToSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && cursor_ != anchor_) {
        clipboard->setText(SelectedText(), QClipboard::Selection);
    }
}

// --- Positions ----------------------------------------------------------------------------------

std::int32_t PracticeMemo::PreviousBoundary(std::int32_t offset) const {
    if (offset <= 0) return 0;
    do {
        --offset;
    } while (offset > 0 && !text_.IsBoundary(offset));
    return offset;
}

std::int32_t PracticeMemo::NextBoundary(std::int32_t offset) const {
    const std::int32_t n = text_.Length();
    if (offset >= n) return n;
    do {
        ++offset;
    } while (offset < n && !text_.IsBoundary(offset));
    return offset;
}

bool PracticeMemo::IsWordAt(std::int32_t offset) const {
    return IsWordCode(text_.CodeAt(offset + 1));
}

std::int32_t PracticeMemo::WordStart(std::int32_t offset) const {
    while (offset > 0 && !IsWordAt(offset - 1)) offset = PreviousBoundary(offset);
    while (offset > 0 && IsWordAt(offset - 1)) offset = PreviousBoundary(offset);
    return offset;
}

std::int32_t PracticeMemo::WordEnd(std::int32_t offset) const {
    const std::int32_t n = text_.Length();
    while (offset < n && IsWordAt(offset)) offset = NextBoundary(offset);
    while (offset < n && !IsWordAt(offset)) offset = NextBoundary(offset);
    return offset;
}

std::int32_t PracticeMemo::CaretNext(std::int32_t offset) const {
    const std::int32_t line = wrap_.LineOf(offset);
    if (offset < wrap_.LineEnd(text_, line)) return LayoutOf(line).Next(offset);
    return NextBoundary(offset);  // over the line break
}

std::int32_t PracticeMemo::CaretPrevious(std::int32_t offset) const {
    std::int32_t line = wrap_.LineOf(offset);
    if (offset == wrap_.LineStart(line)) {
        if (line == 0 || wrap_.LineEnd(text_, line - 1) != offset) return PreviousBoundary(offset);
        --line;  // where the text wraps: the last step of the line before
    }
    return LayoutOf(line).Previous(offset);
}

LineLayout PracticeMemo::LayoutOf(std::int32_t line) const {
    const std::int32_t start = wrap_.LineStart(line);
    const LineLayout::Style style{drawFont_, kTabStop, WrapWidth(), DirectionAt(start)};
    const std::int32_t end = wrap_.LineEnd(text_, line);
    if (preedit_.isEmpty() || wrap_.LineOf(cursor_) != line) {
        return LineLayout(text_, start, end, style);
    }
    return LineLayout(text_, start, end, style, {preedit_, cursor_, preeditFormats_});
}

Qt::LayoutDirection PracticeMemo::DirectionAt(std::int32_t lineStart) const {
    constexpr std::int32_t kLookAhead = 65536;  // codes looked at for a letter with a direction
    const std::string& codes = text_.Codes();
    const char* data = codes.data();
    Paragraph& p = paragraph_;
    // The line after the one asked about before, in the same paragraph: the same direction.
    if (p.revision == revision_ && p.lineStart >= 0 && p.lineStart <= lineStart &&
        std::memchr(data + p.lineStart, '\n', static_cast<std::size_t>(lineStart - p.lineStart)) ==
            nullptr) {
        p.lineStart = lineStart;
        return p.direction;
    }
    std::int32_t i = WrittenLineStart(codes, lineStart);
    Qt::LayoutDirection direction = Qt::LeftToRight;
    const std::int32_t end = std::min(text_.Length(), i + kLookAhead);
    for (; i < end && codes[static_cast<std::size_t>(i)] != '\r'; ++i) {
        const auto code = static_cast<unsigned char>(codes[static_cast<std::size_t>(i)]);
        char32_t c = code;
        if (code == kWideHalfCode && text_.IsBoundary(i) && !text_.IsBoundary(i + 1)) {
            const std::u32string wide = text_.CharAt(i + 1);
            if (!wide.empty()) c = wide[0];
            ++i;
        }
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirL) break;
        if (d == QChar::DirR || d == QChar::DirAL) {
            direction = Qt::RightToLeft;
            break;
        }
    }
    p = Paragraph{revision_, lineStart, direction};
    return direction;
}

QPoint PracticeMemo::TextOrigin() const {
    return QPoint(kMargin, kMargin);
}

std::int32_t PracticeMemo::LineMove(std::int32_t lines) const {
    const std::int32_t line = wrap_.LineOf(cursor_);
    const std::int32_t target = std::clamp(line + lines, 0, wrap_.LineCount() - 1);
    if (target == line && lines != 0) return lines < 0 ? 0 : text_.Length();
    const double x = goalX_ >= 0 ? goalX_ : LayoutOf(line).X(cursor_);
    return OffsetOnLine(target, x);
}

std::int32_t PracticeMemo::OffsetOnLine(std::int32_t line, double x) const {
    const LineLayout layout = LayoutOf(line);
    const std::int32_t at = layout.OffsetAt(x);
    // Where the text wraps, the line's end is the next line's start: stay before the line's last
    // character (the blank it wrapped after, as a rule).
    if (at == layout.End() && at > layout.Start() && line + 1 < wrap_.LineCount() &&
        at == wrap_.LineStart(line + 1)) {
        return layout.Previous(at);
    }
    return at;
}

std::int32_t PracticeMemo::FirstVisibleLine() const {
    return verticalScrollBar()->value();
}

std::int32_t PracticeMemo::VisibleLines() const {
    return std::max(1, (viewport()->height() - kMargin) / lineHeight_);
}

QRect PracticeMemo::CursorRectAt(std::int32_t offset) const {
    offset = std::clamp(offset, 0, text_.Length());
    const std::int32_t line = wrap_.LineOf(offset);
    const LineLayout layout = LayoutOf(line);
    const double at = offset == cursor_ && !preedit_.isEmpty() ? layout.PreeditX(preeditCursor_)
                                                               : layout.X(offset);
    const int x = kMargin + static_cast<int>(std::lround(at));
    const int y = kMargin + (line - FirstVisibleLine()) * lineHeight_;
    return QRect(x, y, 1, lineHeight_);
}

std::int32_t PracticeMemo::LineAtPoint(QPoint point) const {
    const int row = static_cast<int>(std::floor(double(point.y() - kMargin) / lineHeight_));
    return std::clamp(FirstVisibleLine() + row, 0, wrap_.LineCount() - 1);
}

std::int32_t PracticeMemo::OffsetAtPoint(QPoint point) const {
    return OffsetOnLine(LineAtPoint(point), point.x() - kMargin);
}

std::int32_t PracticeMemo::CharacterAtPoint(QPoint point) const {
    return LayoutOf(LineAtPoint(point)).CharacterAt(point.x() - kMargin);
}

QRect PracticeMemo::CharacterRectAt(std::int32_t offset) const {
    offset = std::clamp(offset, 0, text_.Length());
    const std::int32_t line = wrap_.LineOf(offset);
    const auto [left, right] = LayoutOf(line).Box(offset);
    const int x = kMargin + static_cast<int>(std::lround(left));
    const int width = std::max(1, static_cast<int>(std::lround(right - left)));
    return QRect(x, kMargin + (line - FirstVisibleLine()) * lineHeight_, width, lineHeight_);
}

QStringList PracticeMemo::LaidOutLines() const {
    // The lines as they are once every seam is settled.
    TextWrap settled = wrap_;
    settled.Settle(text_);
    QStringList lines;
    for (std::int32_t line = 0; line < settled.LineCount(); ++line) {
        const std::int32_t start = settled.LineStart(line);
        lines << QString::fromStdU32String(text_.TextOf(start, settled.LineEnd(text_, line)));
    }
    return lines;
}

// --- Layout -------------------------------------------------------------------------------------

void PracticeMemo::FontChanged() {
    // Character by character as the keyer reads them: no kerning, no ligatures, so that a
    // character is as wide wherever it stands.
    drawFont_ = font();
    drawFont_.setKerning(false);
    drawFont_.setStyleStrategy(
        QFont::StyleStrategy(drawFont_.styleStrategy() | QFont::PreferNoShaping));
    const QFontMetrics fm(drawFont_);
    lineHeight_ = std::max(1, fm.lineSpacing());
    Rewrap();
}

CharacterWidths PracticeMemo::Widths() const {
    CharacterWidths w;
    const QFontMetricsF fm(drawFont_);
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<unsigned char>(code);
        w.code[c] = IsInvisible(c) ? 0.0 : fm.horizontalAdvance(QChar(code));
    }
    w.wide = [fm](char32_t c) { return fm.horizontalAdvance(QString::fromUcs4(&c, 1)); };
    w.tabStop = kTabStop;
    return w;
}

double PracticeMemo::WrapWidth() const {
    // Room for the caret after a full line.
    return std::max(1, viewport()->width() - 2 * kMargin - 1);
}

void PracticeMemo::Rewrap() {
    const std::int32_t top = wrap_.LineCount() > 0 ? wrap_.LineStart(FirstVisibleLine()) : 0;
    wrap_.Reset(text_, WrapWidth(), Widths());
    UpdateScrollBar();
    verticalScrollBar()->setValue(wrap_.LineOf(std::min(top, text_.Length())));
    viewport()->update();
}

void PracticeMemo::UpdateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const std::int32_t visible = VisibleLines();
    bar->setRange(0, std::max(0, wrap_.LineCount() - visible));
    bar->setPageStep(visible);
}

void PracticeMemo::EnsureCursorVisible() {
    const std::int32_t line = wrap_.LineOf(cursor_);
    const std::int32_t first = FirstVisibleLine();
    const std::int32_t visible = VisibleLines();
    if (line < first) {
        verticalScrollBar()->setValue(line);
    } else if (line >= first + visible) {
        verticalScrollBar()->setValue(line - visible + 1);
    }
}

void PracticeMemo::RestartBlink() {
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) {
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
    viewport()->update();
}

// --- Events -------------------------------------------------------------------------------------

bool PracticeMemo::event(QEvent* e) {
    // Editing keys belong to the box, not to the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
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
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void PracticeMemo::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.setFont(drawFont_);
    const QPalette& pal = palette();
    const std::int32_t first = FirstVisibleLine();
    const std::int32_t last = std::min(wrap_.LineCount(), first + VisibleLines() + 1);
    const std::int32_t selStart = SelectionStart();
    const std::int32_t selEnd = SelectionEnd();
    const QRect dirty = e->rect();
    const bool caret = dropAt_ < 0 && hasFocus() && caretShown_ && cursor_ == anchor_;
    for (std::int32_t line = first; line < last; ++line) {
        const int y = kMargin + (line - first) * lineHeight_;
        if (y >= dirty.bottom() + 1 || y + lineHeight_ <= dirty.top()) continue;
        const LineLayout layout = LayoutOf(line);
        layout.Draw(p, QPointF(kMargin, y), selStart, selEnd, pal);
        // A selected line break: a blank's width after the line's text.
        const std::int32_t end = layout.End();
        const std::int32_t next = line + 1 < wrap_.LineCount() ? wrap_.LineStart(line + 1) : end;
        if (selStart <= end && selEnd > end && next > end) {
            const double x =
                layout.RightToLeft() ? layout.Left() - wrap_.Widths().code[' '] : layout.Right();
            p.fillRect(QRectF(kMargin + x, y, wrap_.Widths().code[' '], lineHeight_),
                       pal.color(QPalette::Highlight));
        }
        if (caret && wrap_.LineOf(cursor_) == line) {
            const double x =
                preedit_.isEmpty() ? layout.X(cursor_) : layout.PreeditX(preeditCursor_);
            p.fillRect(QRectF(kMargin + std::round(x), y, 1, lineHeight_),
                       pal.color(QPalette::Text));
        }
    }
    if (dropAt_ >= 0) p.fillRect(CursorRectAt(dropAt_), pal.color(QPalette::Text));
}

void PracticeMemo::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    if (WrapWidth() != wrap_.Width()) {
        Rewrap();
    } else {
        UpdateScrollBar();
    }
}

void PracticeMemo::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) FontChanged();
}

bool PracticeMemo::Navigate(QKeyEvent* e) {
    const bool select = e->modifiers() & Qt::ShiftModifier;
    const bool word = e->modifiers() & Qt::ControlModifier;
    std::int32_t to = -1;
    bool vertical = false;
    // Left and right go back and on in the text, where the paragraph is written right to left
    // the other way round.
    int key = e->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) &&
        DirectionAt(wrap_.LineStart(wrap_.LineOf(cursor_))) == Qt::RightToLeft) {
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    }
    switch (key) {
        case Qt::Key_Left:
            to = word ? WordStart(cursor_) : CaretPrevious(cursor_);
            if (!select && !word && cursor_ != anchor_) to = SelectionStart();
            break;
        case Qt::Key_Right:
            to = word ? WordEnd(cursor_) : CaretNext(cursor_);
            if (!select && !word && cursor_ != anchor_) to = SelectionEnd();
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
            to = word ? 0 : wrap_.LineStart(wrap_.LineOf(cursor_));
            break;
        case Qt::Key_End:
            to = word ? text_.Length() : wrap_.LineEnd(text_, wrap_.LineOf(cursor_));
            if (!word && to > wrap_.LineStart(wrap_.LineOf(cursor_)) &&
                wrap_.LineOf(cursor_) + 1 < wrap_.LineCount() &&
                to == wrap_.LineStart(wrap_.LineOf(cursor_) + 1)) {
                to = PreviousBoundary(to);  // before the blank the line wraps after
            }
            break;
        default:
            return false;
    }
    if (vertical) {
        if (goalX_ < 0) goalX_ = LayoutOf(wrap_.LineOf(cursor_)).X(cursor_);
    } else {
        goalX_ = -1;
    }
    const double goal = goalX_;
    SetCursorOffset(to, select);
    goalX_ = goal;
    if (select) CopyToSelection();
    return true;
}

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
        UserDelete((e->modifiers() & Qt::ControlModifier) ? WordStart(cursor_)
                                                          : PreviousBoundary(cursor_));
    } else if (e->key() == Qt::Key_Delete) {
        // Backspace takes back one character (a combining mark alone); Delete takes what the
        // caret steps over.
        UserDelete((e->modifiers() & Qt::ControlModifier) ? WordEnd(cursor_) : CaretNext(cursor_));
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        UserReplace(U"\n", true);
    } else if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
               IsTypedText(e->text())) {
        UserReplace(e->text().toStdU32String(), true);
    } else {
        e->ignore();
        return;
    }
    e->accept();
}

void PracticeMemo::inputMethodEvent(QInputMethodEvent* e) {
    preedit_ = e->preeditString();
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
        const std::int64_t at = Utf16Before(cursor_) + e->replacementStart();
        anchor_ = OffsetOfUtf16(std::max<std::int64_t>(0, at));
        cursor_ = OffsetOfUtf16(std::max<std::int64_t>(0, at + e->replacementLength()));
    }
    if (!e->commitString().isEmpty() || cursor_ != anchor_) {
        UserReplace(Normalised(e->commitString()), true);
    }
    viewport()->update();
    e->accept();
}

QVariant PracticeMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return QRect(CursorRectAt(cursor_).translated(viewport()->pos()));
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImSurroundingText: {
            // The line the cursor is on, and the cursor and anchor within it.
            const std::int32_t line = wrap_.LineOf(cursor_);
            const std::int32_t start = wrap_.LineStart(line);
            const std::int32_t end = wrap_.LineEnd(text_, line);
            if (query == Qt::ImSurroundingText) {
                return QString::fromStdU32String(text_.TextOf(start, end));
            }
            const std::int32_t at =
                std::clamp(query == Qt::ImCursorPosition ? cursor_ : anchor_, start, end);
            return QString::fromStdU32String(text_.TextOf(start, at)).size();
        }
        case Qt::ImCurrentSelection:
            return SelectedText();
        case Qt::ImHints:
            return int(Qt::ImhMultiLine);
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void PracticeMemo::UnitAround(Granularity unit, std::int32_t at, std::int32_t* from,
                              std::int32_t* to) const {
    *from = *to = at;
    if (unit == Granularity::Word) {
        while (*from > 0 && IsWordAt(*from - 1)) *from = PreviousBoundary(*from);
        while (*to < text_.Length() && IsWordAt(*to)) *to = NextBoundary(*to);
    } else if (unit == Granularity::Line) {
        // The line as written: from the line break before it to the one after it, included.
        const std::string& codes = text_.Codes();
        *from = WrittenLineStart(codes, at);
        const std::size_t next = codes.find('\n', static_cast<std::size_t>(at));
        *to = next == std::string::npos ? text_.Length() : static_cast<std::int32_t>(next) + 1;
    }
}

void PracticeMemo::SelectUnitsTo(QPoint point) {
    const std::int32_t at = OffsetAtPoint(point);
    if (unit_ == Granularity::Character) {
        SetCursorOffset(at, true);
        return;
    }
    // Whole words or lines from the one first chosen to the one under the pointer.
    std::int32_t from = 0;
    std::int32_t to = 0;
    UnitAround(unit_, at, &from, &to);
    if (at < unitFrom_) {
        anchor_ = unitTo_;
        SetCursorOffset(from, true);
    } else {
        anchor_ = unitFrom_;
        SetCursorOffset(std::max(to, unitTo_), true);
    }
}

void PracticeMemo::SelectAround(Granularity unit, std::int32_t at) {
    UnitAround(unit, at, &unitFrom_, &unitTo_);
    unit_ = unit;
    anchor_ = unitFrom_;
    SetCursorOffset(unitTo_, true);
    selecting_ = true;
}

void PracticeMemo::mousePressEvent(QMouseEvent* e) {
    const QPoint point = e->position().toPoint();
    const std::int32_t at = OffsetAtPoint(point);
    if (e->button() == Qt::LeftButton) {
        goalX_ = -1;
        if (tripleClick_.isActive() &&
            (point - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
            tripleClick_.stop();
            SelectAround(Granularity::Line, at);
        } else if (!(e->modifiers() & Qt::ShiftModifier) && cursor_ != anchor_ &&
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
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            if (!text.isEmpty()) {
                SetCursorOffset(at);
                UserReplace(Normalised(text));
            }
        }
    }
    e->accept();
}

void PracticeMemo::mouseMoveEvent(QMouseEvent* e) {
    const QPoint point = e->position().toPoint();
    if (dragFrom_) {
        if ((point - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
            dragFrom_.reset();
            DragSelection();
        }
        e->accept();
        return;
    }
    if (!selecting_) return;
    pointer_ = point;
    SelectUnitsTo(point);
    // Past the top or the bottom the view scrolls on while the button is held.
    if (point.y() < 0 || point.y() >= viewport()->height()) {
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
            SetCursorOffset(OffsetAtPoint(e->position().toPoint()));
        }
        if (selecting_) {
            selecting_ = false;
            autoScroll_.stop();
            CopyToSelection();
        }
    }
    e->accept();
}

void PracticeMemo::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint point = e->position().toPoint();
    dragFrom_.reset();
    SelectAround(Granularity::Word, OffsetAtPoint(point));
    // A third click soon after selects the line.
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    tripleClickAt_ = point;
    CopyToSelection();
    e->accept();
}

void PracticeMemo::MoveSelection(std::int32_t to) {
    const std::int32_t from = SelectionStart();
    const std::int32_t end = SelectionEnd();
    to = ClampToBoundary(to);
    if (to >= from && to <= end) return;  // onto itself: nothing moves
    const std::u32string moved = text_.TextOf(from, end);
    UserReplace({});
    const std::int32_t target = to > end ? to - (end - from) : to;
    SetCursorOffset(target);
    joinNext_ = true;
    UserReplace(moved);
    joinNext_ = false;
    anchor_ = target;
    viewport()->update();
}

void PracticeMemo::DragSelection() {
    const std::int32_t from = SelectionStart();
    const std::int32_t to = SelectionEnd();
    auto* data = new QMimeData;
    data->setText(SelectedText());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    movedHere_ = false;
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved out to another program (or another box of this one): the text leaves this box,
    // unless it changed meanwhile.
    if (done == Qt::MoveAction && !movedHere_ && SelectionStart() == from && SelectionEnd() == to) {
        UserReplace({});
    }
}

void PracticeMemo::contextMenuEvent(QContextMenuEvent* e) {
    // The usual text box menu, in the words (and so the translations) of Qt's own.
    const auto entry = [](const char* text, QKeySequence::StandardKey key) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        if (!shortcut.isEmpty()) label += QLatin1Char('\t') + shortcut;
        return label;
    };
    QMenu menu(this);
    const bool selection = cursor_ != anchor_;
    menu.addAction(entry("&Undo", QKeySequence::Undo), this, &PracticeMemo::undo)
        ->setEnabled(!undo_.empty());
    menu.addAction(entry("&Redo", QKeySequence::Redo), this, &PracticeMemo::redo)
        ->setEnabled(!redo_.empty());
    menu.addSeparator();
    menu.addAction(entry("Cu&t", QKeySequence::Cut), this, &PracticeMemo::cut)
        ->setEnabled(selection);
    menu.addAction(entry("&Copy", QKeySequence::Copy), this, &PracticeMemo::copy)
        ->setEnabled(selection);
    menu.addAction(entry("&Paste", QKeySequence::Paste), this, &PracticeMemo::paste)
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(entry("Delete", QKeySequence::UnknownKey), this, [this] { UserReplace({}); })
        ->setEnabled(selection);
    menu.addSeparator();
    menu.addAction(entry("Select All", QKeySequence::SelectAll), this, &PracticeMemo::selectAll)
        ->setEnabled(text_.Length() > 0);
    menu.exec(e->globalPos());
}

void PracticeMemo::dragEnterEvent(QDragEnterEvent* e) {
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
    dropAt_ = OffsetAtPoint(e->position().toPoint());
    viewport()->update();
}

void PracticeMemo::dragLeaveEvent(QDragLeaveEvent*) {
    dropAt_ = -1;
    viewport()->update();
}

void PracticeMemo::dropEvent(QDropEvent* e) {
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
        movedHere_ = true;
        MoveSelection(at);
        return;
    }
    // Text dragged in from elsewhere is copied in where it is let go.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    SetCursorOffset(at);
    UserReplace(Normalised(text));
}

void PracticeMemo::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    RestartBlink();
}

void PracticeMemo::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    preedit_.clear();
    blink_.stop();
    caretShown_ = false;
    viewport()->update();
}

void PracticeMemo::timerEvent(QTimerEvent* e) {
    if (e->timerId() == settle_.timerId()) {
        const std::int32_t top = wrap_.LineStart(FirstVisibleLine());
        if (wrap_.Settle(text_, kSettleLines)) settle_.stop();
        UpdateScrollBar();
        verticalScrollBar()->setValue(wrap_.LineOf(top));
        viewport()->update();
        return;
    }
    if (e->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
        return;
    }
    if (e->timerId() == autoScroll_.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (pointer_.y() < 0 ? -1 : 1));
        SelectUnitsTo(pointer_);
        return;
    }
    if (e->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update(CursorRectAt(cursor_));
}

void PracticeMemo::scrollContentsBy(int, int) {
    viewport()->update();
}

}  // namespace keylark
