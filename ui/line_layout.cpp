// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/line_layout.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <QTextOption>
#include <algorithm>

namespace keylark {
namespace {

// Controls other than the tab are not drawn and take no room: each stands in the laid-out string
// as a zero-width space, so that the string keeps one unit per unit of the text.
bool IsHidden(char32_t c) {
    // The tab is let through because the tab stops of the layout give it its room; the second
    // range takes in DEL with the controls after it.
    return c != U'\t' && (c < 0x20 || (c >= 0x7F && c <= 0x9F));
}

}  // namespace

LineLayout::LineLayout(const Text8& text, std::int32_t start, std::int32_t end, const Style& style,
                       const LinePreedit& preedit)
    : start_(start), end_(end) {
    const std::u32string chars = text.TextOf(start, end);
    QString line;
    line.reserve(static_cast<qsizetype>(chars.size()));
    offsets_.reserve(chars.size() + 1);
    std::int32_t at = start;
    for (const char32_t c : chars) {
        // A character above U+00FF takes two codes of the text but its offset is stored once per
        // unit: from start 10, one-code, two-code and one-code characters give 10, 11, 13, and
        // then the end, 14.
        const std::int32_t codes = c > 0xFF ? 2 : 1;
        if (c > 0xFFFF) {
            const char32_t one[] = {c};
            line += QString::fromUcs4(one, 1);
            // A surrogate pair is two units of the string, so its offset goes in twice; otherwise
            // every later position would be off by one.
            offsets_.push_back(at);
        } else {
            line += IsHidden(c) ? QChar(0x200B) : QChar(static_cast<char16_t>(c));
        }
        offsets_.push_back(at);
        at += codes;
    }
    // Thanks to this last entry offsets_ is never empty, and the position after the last unit has
    // an offset even on an empty line.
    offsets_.push_back(end);

    layout_.setText(line);
    layout_.setFont(style.font);
    // A paragraph written right to left stands at the right edge.
    QTextOption option(style.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(style.tabStop);
    option.setTextDirection(style.direction);
    layout_.setTextOption(option);
    if (!preedit.text.isEmpty() && preedit.at >= start && preedit.at <= end) {
        // preeditAt_ is still -1 during this call, so the position comes out in the bare line,
        // without the composition.
        preeditAt_ = PositionOf(preedit.at);
        preeditUnits_ = static_cast<int>(preedit.text.size());
        layout_.setPreeditArea(preeditAt_, preedit.text);
        QList<QTextLayout::FormatRange> formats = preedit.formats;
        if (formats.isEmpty()) {
            QTextLayout::FormatRange underline;
            underline.start = 0;
            underline.length = preeditUnits_;
            underline.format.setFontUnderline(true);
            formats << underline;
        }
        // The input method counts from the start of its composition, the layout from the start of
        // the line.
        for (QTextLayout::FormatRange& f : formats) f.start += preeditAt_;
        layout_.setFormats(formats);
    }
    layout_.setCacheEnabled(true);
    layout_.beginLayout();
    QTextLine only = layout_.createLine();
    only.setLineWidth(std::max(1.0, style.width));
    only.setPosition(QPointF(0, 0));
    layout_.endLayout();
}

int LineLayout::PositionOf(std::int32_t offset) const {
    // The last entry is left out of the search, so the line's end, or anything past it, lands on
    // that entry's index.
    const auto it = std::lower_bound(offsets_.begin(), offsets_.end() - 1, offset);
    // A character beyond U+FFFF takes two units for one offset: the first of them is found.
    int position = static_cast<int>(it - offsets_.begin());
    // An offset at the composition stands before it and later ones move right: with 3 units at
    // position 2, position 2 stays and 3 becomes 6.
    if (preeditAt_ >= 0 && position > preeditAt_) position += preeditUnits_;
    return position;
}

std::int32_t LineLayout::OffsetOf(int position) const {
    if (preeditAt_ >= 0 && position > preeditAt_) {
        // Undoes the shift of PositionOf: with 3 units at position 2, position 6 goes back to 3,
        // while 3 to 5 all fall to 2.
        position = std::max(preeditAt_, position - preeditUnits_);
    }
    position = std::clamp(position, 0, static_cast<int>(offsets_.size()) - 1);
    return offsets_[static_cast<std::size_t>(position)];
}

double LineLayout::X(std::int32_t offset) const {
    return layout_.lineAt(0).cursorToX(PositionOf(std::clamp(offset, start_, end_)));
}

double LineLayout::PreeditX(int units) const {
    if (preeditAt_ < 0) return 0;
    return layout_.lineAt(0).cursorToX(preeditAt_ + std::clamp(units, 0, preeditUnits_));
}

std::int32_t LineLayout::OffsetAt(double x) const {
    return OffsetOf(layout_.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters));
}

std::int32_t LineLayout::CharacterAt(double x) const {
    return OffsetOf(layout_.lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter));
}

std::pair<double, double> LineLayout::Box(std::int32_t offset) const {
    // The glyphs drawn for the character (a letter with its marks, as a rule), where the layout
    // put them.
    const int position = PositionOf(std::clamp(offset, start_, end_));
    // At the line's end Next() does not advance, so at least one unit is asked for.
    const int length = std::max(1, PositionOf(Next(offset)) - position);
    QRectF box;
    for (const QGlyphRun& run : layout_.glyphRuns(position, length)) {
        box = box.united(run.boundingRect());
    }
    if (box.isNull()) return {X(offset), X(offset)};
    return {box.left(), box.right()};
}

std::int32_t LineLayout::Next(std::int32_t offset) const {
    if (offset >= end_) return end_;
    // Steps over Qt's cursor stops in the laid-out string; the max keeps the mapping back from
    // ever giving a place before the offset.
    return std::max(offset, OffsetOf(layout_.nextCursorPosition(PositionOf(offset))));
}

std::int32_t LineLayout::Previous(std::int32_t offset) const {
    if (offset <= start_) return start_;
    return std::min(offset, OffsetOf(layout_.previousCursorPosition(PositionOf(offset))));
}

double LineLayout::Left() const {
    return layout_.lineAt(0).naturalTextRect().left();
}

double LineLayout::Right() const {
    return layout_.lineAt(0).naturalTextRect().right();
}

void LineLayout::Draw(QPainter& painter, QPointF origin, std::int32_t from, std::int32_t to,
                      const QPalette& palette) const {
    QList<QTextLayout::FormatRange> selections;
    // The selection may reach beyond this line: on a line from 10 to 14, a selection of 5 to 12 is
    // drawn from 10 to 12.
    from = std::max(from, start_);
    to = std::min(to, end_);
    if (from < to) {
        QTextLayout::FormatRange selected;
        selected.start = PositionOf(from);
        // Measured in units of the laid-out string, not in codes, since a two-code character may
        // be a single unit.
        selected.length = PositionOf(to) - selected.start;
        selected.format.setBackground(palette.brush(QPalette::Highlight));
        selected.format.setForeground(palette.brush(QPalette::HighlightedText));
        selections << selected;
    }
    painter.setPen(palette.color(QPalette::Text));
    layout_.draw(&painter, origin, selections);
}

}  // namespace keylark
