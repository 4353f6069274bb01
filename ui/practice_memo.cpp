#include "ui/practice_memo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "keying/text8.h"

#include "ui/colours.h"

namespace keylark {

PracticeMemo::PracticeMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("Memo1"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Plain text only: a paste brings no formatting.
    connect(this, &QPlainTextEdit::textChanged, this, &PracticeMemo::Changed);
}

void PracticeMemo::Changed() {
    if (silent_ > 0) return;
    length8_ = -1;
    Notify();
}

void PracticeMemo::Notify() {
    if (onChange_) onChange_();
}

QString TextAsHeld(const QPlainTextEdit& edit) {
    QString text = edit.document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    }
    return text;
}

std::u32string PracticeMemo::Text() const {
    return TextAsHeld(*this).toStdU32String();
}

std::int32_t PracticeMemo::TextLength8() const {
    if (length8_ < 0) length8_ = Length8(Text());
    return length8_;
}

void PracticeMemo::SetText(const std::u32string& text) {
    const QString next = QString::fromStdU32String(text);
    if (next == TextAsHeld(*this)) return;
    // setPlainText signals more than once (the clear before the insertion); one change it is.
    ++silent_;
    setPlainText(next);
    --silent_;
    length8_ = -1;
    Notify();
}

void PracticeMemo::Clear() {
    ++silent_;
    clear();
    --silent_;
    length8_ = 0;
}

void PracticeMemo::AppendLine(const std::u32string& line) {
    const std::int32_t before = length8_;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    ++silent_;
    end.beginEditBlock();
    // The last block is empty when the text is empty or ends in a line break.
    const bool breakFirst = !document()->lastBlock().text().isEmpty();
    if (breakFirst) end.insertBlock();
    end.insertText(QString::fromStdU32String(line));
    end.insertBlock();
    end.endEditBlock();
    --silent_;
    moveCursor(QTextCursor::End);
    length8_ = before < 0 ? -1 : before + (breakFirst ? 2 : 0) + Length8(line) + 2;
    Notify();
}

void PracticeMemo::Append(const std::u32string& text) {
    const std::int32_t before = length8_;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    ++silent_;
    end.insertText(QString::fromStdU32String(text));
    --silent_;
    length8_ = before < 0 ? -1 : before + Length8(text);
    Notify();
}

void PracticeMemo::SetFontColour(Colour colour) {
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Text, ToQColor(colour));
    setPalette(p);
    // Painted at once: a step that changes the colour blocks before the event loop runs again.
    if (isVisible()) viewport()->repaint();
}

}  // namespace keylark
