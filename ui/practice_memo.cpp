#include "ui/practice_memo.h"

#include <QScrollBar>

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
    if (silent_ > 0 || !onChange_) return;
    onChange_();
}

std::u32string PracticeMemo::Text() const {
    // The document's own characters: toPlainText() would turn a no-break space into a blank.
    // Paragraph and line separators are line breaks.
    std::u32string text = document()->toRawText().toStdU32String();
    for (char32_t& c : text) {
        if (c == U'\u2029' || c == U'\u2028') c = U'\n';
    }
    return text;
}

void PracticeMemo::SetText(const std::u32string& text) {
    if (text == Text()) return;
    const QString next = QString::fromStdU32String(text);
    // setPlainText signals more than once (the clear before the insertion); one change it is.
    ++silent_;
    setPlainText(next);
    --silent_;
    Changed();
}

void PracticeMemo::Clear() {
    ++silent_;
    clear();
    --silent_;
}

void PracticeMemo::AppendLine(const std::u32string& line) {
    QString text = toPlainText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    text += QString::fromStdU32String(line);
    text += QLatin1Char('\n');
    ++silent_;
    setPlainText(text);
    --silent_;
    moveCursor(QTextCursor::End);
    Changed();
}

void PracticeMemo::Append(const std::u32string& text) {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    ++silent_;
    end.insertText(QString::fromStdU32String(text));
    --silent_;
    Changed();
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
