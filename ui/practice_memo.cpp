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
    return toPlainText().toStdU32String();
}

void PracticeMemo::SetText(const std::u32string& text) {
    const QString next = QString::fromStdU32String(text);
    if (next == toPlainText()) return;
    // setPlainText signals more than once (the clear before the insertion); one change it is.
    appended_.clear();
    ++silent_;
    setPlainText(next);
    --silent_;
    Changed();
}

void PracticeMemo::Clear() {
    appended_.clear();
    ++silent_;
    clear();
    --silent_;
}

void PracticeMemo::AppendLine(const std::u32string& line) {
    QString text = toPlainText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    text += QString::fromStdU32String(line);
    text += QLatin1Char('\n');
    appended_.clear();
    ++silent_;
    setPlainText(text);
    --silent_;
    moveCursor(QTextCursor::End);
    Changed();
}

void PracticeMemo::Append(const std::u32string& text) {
    appended_ += QString::fromStdU32String(text);
    if (!flushPosted_) {
        flushPosted_ = true;
        // A posted call runs before the event loop takes any input or paints.
        QMetaObject::invokeMethod(this, &PracticeMemo::FlushAppended, Qt::QueuedConnection);
    }
    Changed();
}

void PracticeMemo::FlushAppended() {
    flushPosted_ = false;
    if (appended_.isEmpty()) return;
    QString text;
    text.swap(appended_);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    ++silent_;
    end.insertText(text);
    --silent_;
}

bool PracticeMemo::event(QEvent* event) {
    FlushAppended();
    return QPlainTextEdit::event(event);
}

bool PracticeMemo::viewportEvent(QEvent* event) {
    FlushAppended();
    return QPlainTextEdit::viewportEvent(event);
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
