// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// One shown line of the practice text box as Qt lays text out: its characters in the order they
// are drawn (right-to-left runs reversed), where the caret may stand (never between a letter and
// its combining mark, nor inside a cluster), the x of an offset and the offset under an x, the
// selection and an input method's composition. Offsets are the 8-bit text's; the line breaks
// stay those of TextWrap.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <utility>
#include <vector>

#include "keying/text8.h"

class QPainter;
class QPalette;

namespace keylark {

// A composition of an input method, not yet text: shown at an offset of the line, in the
// input method's formats (positions within the composition; underlined when it gives none).
struct LinePreedit {
    QString text;
    std::int32_t at = -1;
    QList<QTextLayout::FormatRange> formats;
};

class LineLayout {
  public:
    struct Style {
        QFont font;
        double tabStop = 80;  // [px]
        double width = 0;     // the box's line width [px], for right-to-left alignment
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };

    // Lays out the codes [start, end) of the text (both between characters, no line break
    // inside), with a composition when its offset lies on the line.
    LineLayout(const Text8& text, std::int32_t start, std::int32_t end, const Style& style,
               const LinePreedit& preedit = {});
    LineLayout(const LineLayout&) = delete;
    LineLayout& operator=(const LineLayout&) = delete;

    std::int32_t Start() const { return start_; }
    std::int32_t End() const { return end_; }
    // Where the caret stands at an offset of the line [px from the line's left].
    double X(std::int32_t offset) const;
    // Where the caret stands `units` UTF-16 units into the composition [px].
    double PreeditX(int units) const;
    // The caret place nearest to x [px]; inside the composition, the offset it stands at.
    std::int32_t OffsetAt(double x) const;
    // The offset of the character drawn at x [px] (the line's end past its last one).
    std::int32_t CharacterAt(double x) const;
    // The left and right edge of the character at an offset [px]; the caret's x, twice, for
    // one that takes no room.
    std::pair<double, double> Box(std::int32_t offset) const;
    // The caret place after and before an offset (by whole characters as the user sees them);
    // the line's end and start at most.
    std::int32_t Next(std::int32_t offset) const;
    std::int32_t Previous(std::int32_t offset) const;
    bool RightToLeft() const { return layout_.textOption().textDirection() == Qt::RightToLeft; }
    // The left and right edges of the drawn text [px].
    double Left() const;
    double Right() const;

    // Draws the line with its top left at `origin`, the codes [from, to) selected, in the
    // palette's text colours.
    void Draw(QPainter& painter, QPointF origin, std::int32_t from, std::int32_t to,
              const QPalette& palette) const;

  private:
    // The position in the laid-out string (the composition included) of an offset, and back.
    int PositionOf(std::int32_t offset) const;
    std::int32_t OffsetOf(int position) const;

    std::int32_t start_ = 0;
    std::int32_t end_ = 0;
    // The code offset of each UTF-16 unit of the line, and the line's end after them.
    std::vector<std::int32_t> offsets_;
    int preeditAt_ = -1;  // the composition's position in the line's units; -1 when none
    int preeditUnits_ = 0;
    QTextLayout layout_;
};

}  // namespace keylark
