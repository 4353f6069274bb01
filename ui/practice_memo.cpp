#include "ui/practice_memo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
    // An edit by the user: the view is built again when it is next read.
    view_.reset();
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
    if (const auto* memo = dynamic_cast<const PracticeMemo*>(&edit)) text += memo->PendingAppend();
    return text;
}

std::u32string PracticeMemo::Text() const {
    return TextAsHeld(*this).toStdU32String();
}

const Text8& PracticeMemo::View() const {
    if (!view_) {
        const QString text = TextAsHeld(*this);
        view_.emplace(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
    }
    return *view_;
}

void PracticeMemo::SetText(const std::u32string& text) {
    const QString next = QString::fromStdU32String(text);
    if (next == TextAsHeld(*this)) return;
    // setPlainText signals more than once (the clear before the insertion); one change it is.
    appended_.clear();
    ++silent_;
    setPlainText(next);
    --silent_;
    view_.reset();
    Notify();
}

void PracticeMemo::Clear() {
    appended_.clear();
    ++silent_;
    clear();
    --silent_;
    view_.emplace();
}

void PracticeMemo::AppendLine(const std::u32string& line) {
    FlushAppended();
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
    if (view_) {
        if (breakFirst) view_->Append(U"\n");
        view_->Append(line);
        view_->Append(U"\n");
    }
    Notify();
}

void PracticeMemo::Append(const std::u32string& text) {
    appended_ += QString::fromStdU32String(text);
    if (!flushPosted_) {
        flushPosted_ = true;
        // A posted call runs before the event loop takes any input or paints.
        QMetaObject::invokeMethod(this, &PracticeMemo::FlushAppended, Qt::QueuedConnection);
    }
    if (view_) view_->Append(text);
    Notify();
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
    if (colour == colour_ && colourSet_) return;  // nothing to paint
    colourSet_ = true;
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Text, ToQColor(colour));
    setPalette(p);
    // Painted at once (a step that changes the colour blocks before the event loop runs again):
    // the visible lines only, with the layout they already have.
    if (isVisible()) viewport()->repaint();
}

}  // namespace keylark
