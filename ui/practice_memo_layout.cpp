// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The practice text box's lines as it shows them: where a character and the caret are drawn,
// the wrap at the box's width and font, scrolling, painting.

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/practice_memo.h"

namespace keylark {
namespace {

// Codes that are not drawn and take no room: the C0 and C1 controls.
bool IsInvisible(unsigned char code) {
    // 0x1F, 0x7F and 0x9F are in, 0x20 and 0xA0 are not. Tab is in as well: Widths gives it no
    // width of its own and passes the tab stop separately.
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

// --- Positions ----------------------------------------------------------------------------------

std::int32_t PracticeMemo::CaretNext(std::int32_t offset) const {
    // At a wrap LineOf gives the line that starts there, so the offset equals its line's end only
    // before a written line break or at the end of the text.
    const std::int32_t line = wrap_.LineOf(offset);
    if (offset < wrap_.LineEnd(doc_.View(), line)) return LayoutOf(line).Next(offset);
    return doc_.NextBoundary(offset);  // over the line break
}

std::int32_t PracticeMemo::CaretPrevious(std::int32_t offset) const {
    std::int32_t line = wrap_.LineOf(offset);
    if (offset == wrap_.LineStart(line)) {
        if (line == 0 || wrap_.LineEnd(doc_.View(), line - 1) != offset)
            return doc_.PreviousBoundary(offset);
        --line;  // where the text wraps: the last step of the line before
    }
    return LayoutOf(line).Previous(offset);
}

// Builds the layout anew at each call, so a caller that needs several positions on a line should
// keep the result. Composed text is laid in only on the cursor's line.
LineLayout PracticeMemo::LayoutOf(std::int32_t line) const {
    const std::int32_t start = wrap_.LineStart(line);
    const LineLayout::Style style{drawFont_, kTabStop, WrapWidth(), DirectionAt(start)};
    const std::int32_t end = wrap_.LineEnd(doc_.View(), line);
    if (preedit_.isEmpty() || wrap_.LineOf(doc_.Cursor()) != line) {
        return LineLayout(doc_.View(), start, end, style);
    }
    return LineLayout(doc_.View(), start, end, style, {preedit_, doc_.Cursor(), preeditFormats_});
}

Qt::LayoutDirection PracticeMemo::DirectionAt(std::int32_t lineStart) const {
    constexpr std::int32_t kLookAhead = 65536;  // codes looked at for a letter with a direction
    const std::string& codes = doc_.View().Codes();
    const char* data = codes.data();
    // The last answer is kept. With one for the line at 100, a question about 180 in the same
    // revision is answered at once if no '\n' lies between; a question about 40 scans again. The
    // order test comes before memchr, whose length would otherwise be negative.
    Paragraph& p = paragraph_;
    // The line after the one asked about before, in the same paragraph: the same direction.
    if (p.revision == doc_.Revision() && p.lineStart >= 0 && p.lineStart <= lineStart &&
        std::memchr(data + p.lineStart, '\n', static_cast<std::size_t>(lineStart - p.lineStart)) ==
            nullptr) {
        // Moving the start on keeps the next search to one line's codes when lines are asked for
        // from top to bottom.
        p.lineStart = lineStart;
        return p.direction;
    }
    // Wrapped lines share their paragraph's direction, so the scan begins where the written line
    // does.
    std::int32_t i = WrittenLineStart(codes, lineStart);
    Qt::LayoutDirection direction = Qt::LeftToRight;
    const std::int32_t end = std::min(doc_.View().Length(), i + kLookAhead);
    // The scan ends at a '\r' or after kLookAhead codes; with no letter found by then, the
    // direction is left to right.
    for (; i < end && codes[static_cast<std::size_t>(i)] != '\r'; ++i) {
        const auto code = static_cast<unsigned char>(codes[static_cast<std::size_t>(i)]);
        char32_t c = code;
        // Such a code at a boundary, with no boundary after it, begins a character stored in two
        // codes. The character is looked up through its second code, and the extra step skips that
        // code. Otherwise the code is taken as it stands.
        if (code == kWideHalfCode && doc_.View().IsBoundary(i) && !doc_.View().IsBoundary(i + 1)) {
            const std::u32string wide = doc_.View().CharAt(i + 1);
            if (!wide.empty()) c = wide[0];
            ++i;
        }
        const QChar::Direction d = QChar::direction(c);
        // The first letter with a strong direction decides. Digits, blanks and punctuation are
        // passed over, so "12. " before a Hebrew letter still gives right to left.
        if (d == QChar::DirL) break;
        if (d == QChar::DirR || d == QChar::DirAL) {
            direction = Qt::RightToLeft;
            break;
        }
    }
    p = Paragraph{doc_.Revision(), lineStart, direction};
    return direction;
}

QPoint PracticeMemo::TextOrigin() const {
    return QPoint(kMargin, kMargin);
}

std::int32_t PracticeMemo::LineMove(std::int32_t lines) const {
    const std::int32_t line = wrap_.LineOf(doc_.Cursor());
    const std::int32_t target = std::clamp(line + lines, 0, wrap_.LineCount() - 1);
    if (target == line && lines != 0) return lines < 0 ? 0 : doc_.View().Length();
    const double x = goalX_ >= 0 ? goalX_ : LayoutOf(line).X(doc_.Cursor());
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
    // The scroll bar counts in lines, not pixels, and its value is the one record of the scroll
    // position.
    return verticalScrollBar()->value();
}

std::int32_t PracticeMemo::VisibleLines() const {
    // Whole lines only: 95 pixels below the margin at 20 a line make 4. At least 1, so paging
    // still moves in a very low box.
    return std::max(1, (viewport()->height() - kMargin) / lineHeight_);
}

QRect PracticeMemo::CursorRectAt(std::int32_t offset) const {
    offset = std::clamp(offset, 0, doc_.View().Length());
    const std::int32_t line = wrap_.LineOf(offset);
    const LineLayout layout = LayoutOf(line);
    // While text is being composed the caret stands inside it, not at the document's cursor.
    const double at = offset == doc_.Cursor() && !preedit_.isEmpty()
                          ? layout.PreeditX(preeditCursor_)
                          : layout.X(offset);
    const int x = kMargin + static_cast<int>(std::lround(at));
    const int y = kMargin + (line - FirstVisibleLine()) * lineHeight_;
    return QRect(x, y, 1, lineHeight_);
}

std::int32_t PracticeMemo::LineAtPoint(QPoint point) const {
    // Rounds down, where integer division would round towards zero: 5 pixels above the first line
    // at 20 a line gives row -1, the line just above the view, and not row 0.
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
    offset = std::clamp(offset, 0, doc_.View().Length());
    const std::int32_t line = wrap_.LineOf(offset);
    const auto [left, right] = LayoutOf(line).Box(offset);
    const int x = kMargin + static_cast<int>(std::lround(left));
    // At least 1 pixel wide, so a character that takes no room still has a rectangle.
    const int width = std::max(1, static_cast<int>(std::lround(right - left)));
    return QRect(x, kMargin + (line - FirstVisibleLine()) * lineHeight_, width, lineHeight_);
}

QStringList PracticeMemo::LaidOutLines() const {
    // The lines as they are once every seam is settled.
    TextWrap settled = wrap_;
    // Done on a copy and without a limit on lines, so wrap_ and the timer's work on it are left as
    // they were.
    settled.Settle(doc_.View());
    QStringList lines;
    for (std::int32_t line = 0; line < settled.LineCount(); ++line) {
        const std::int32_t start = settled.LineStart(line);
        lines << QString::fromStdU32String(
            doc_.View().TextOf(start, settled.LineEnd(doc_.View(), line)));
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
    // Never 0, as VisibleLines and LineAtPoint divide by it.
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
    // The metrics are captured by value, because the function is used after this method has
    // returned.
    w.wide = [fm](char32_t c) { return fm.horizontalAdvance(QString::fromUcs4(&c, 1)); };
    w.tabStop = kTabStop;
    return w;
}

double PracticeMemo::WrapWidth() const {
    // Room for the caret after a full line.
    return std::max(1, viewport()->width() - 2 * kMargin - 1);
}

void PracticeMemo::Rewrap() {
    // The top line is remembered by its offset, since line numbers change with the wrap. Before
    // the first wrap there are no lines to ask about.
    const std::int32_t top = wrap_.LineCount() > 0 ? wrap_.LineStart(FirstVisibleLine()) : 0;
    wrap_.Reset(doc_.View(), WrapWidth(), Widths());
    UpdateScrollBar();
    // The range is set before the value, which the bar would otherwise cut to the old range. The
    // offset is held to the text's length in case the text is now shorter.
    verticalScrollBar()->setValue(wrap_.LineOf(std::min(top, doc_.View().Length())));
    viewport()->update();
}

void PracticeMemo::UpdateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const std::int32_t visible = VisibleLines();
    // 30 lines with 10 visible give 0 to 20, so the last line can come to the bottom and no
    // further. Text that fits gives 0 to 0.
    bar->setRange(0, std::max(0, wrap_.LineCount() - visible));
    bar->setPageStep(visible);
}

void PracticeMemo::EnsureCursorVisible() {
    const std::int32_t line = wrap_.LineOf(doc_.Cursor());
    const std::int32_t first = FirstVisibleLine();
    const std::int32_t visible = VisibleLines();
    if (line < first) {
        verticalScrollBar()->setValue(line);
    } else if (line >= first + visible) {
        verticalScrollBar()->setValue(line - visible + 1);
    }
}

void PracticeMemo::RestartBlink() {
    // The caret is shown at once, so it does not vanish halfway through a blink just after a
    // restart.
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) {
        // The flash time covers a whole cycle of on and off, so each half gets its own tick: 1000
        // ms ticks every 500. A time of 0 leaves the caret steady.
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
    viewport()->update();
}

// --- Painting -----------------------------------------------------------------------------------

void PracticeMemo::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.setFont(drawFont_);
    const QPalette& pal = palette();
    const std::int32_t first = FirstVisibleLine();
    // One line more than fits whole, for the one cut off at the bottom.
    const std::int32_t last = std::min(wrap_.LineCount(), first + VisibleLines() + 1);
    const std::int32_t selStart = SelectionStart();
    const std::int32_t selEnd = SelectionEnd();
    const QRect dirty = e->rect();
    // The caret gives way to a drop mark and to a selection, and shows only with focus and in the
    // lit half of the blink.
    const bool caret = dropAt_ < 0 && hasFocus() && caretShown_ && doc_.Cursor() == doc_.Anchor();
    for (std::int32_t line = first; line < last; ++line) {
        const int y = kMargin + (line - first) * lineHeight_;
        // Lines outside the area to repaint are not laid out, so a blink costs one line's layout
        // and not the whole view's.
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
        if (caret && wrap_.LineOf(doc_.Cursor()) == line) {
            const double x =
                preedit_.isEmpty() ? layout.X(doc_.Cursor()) : layout.PreeditX(preeditCursor_);
            p.fillRect(QRectF(kMargin + std::round(x), y, 1, lineHeight_),
                       pal.color(QPalette::Text));
        }
    }
    // Drawn last, over the text, and without regard to focus, since the drag may come from another
    // window.
    if (dropAt_ >= 0) p.fillRect(CursorRectAt(dropAt_), pal.color(QPalette::Text));
}

void PracticeMemo::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The wrap depends on the width alone, so a change of height only sets the scroll range again.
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

void PracticeMemo::scrollContentsBy(int, int) {
    // Lines are placed from the bar's value when painted, so nothing is shifted here and the whole
    // view is drawn again.
    viewport()->update();
}

}  // namespace keylark
