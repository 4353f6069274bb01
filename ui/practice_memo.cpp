#include "ui/practice_memo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/colours.h"

namespace keylark {

PracticeMemo::PracticeMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("Memo1"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Plain text only: a paste brings no formatting. The 8-bit view is dropped first, so that
    // the change handler reads the new text.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { view_.reset(); });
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

const Text8& PracticeMemo::View() const {
    if (!view_) {
        // The document's own characters (toPlainText() would turn a no-break space into a
        // blank); its paragraph and line separators are line breaks to the view.
        const QString raw = document()->toRawText();
        view_.emplace(std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                          static_cast<std::size_t>(raw.size())));
    }
    return *view_;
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
    // Inserted at the end, so that the rest of the text is neither read nor laid out again.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    QString added;
    if (!document()->lastBlock().text().isEmpty()) added += QLatin1Char('\n');
    added += QString::fromStdU32String(line);
    added += QLatin1Char('\n');
    ++silent_;
    end.insertText(added);
    --silent_;
    moveCursor(QTextCursor::End);
    Changed();
}

void PracticeMemo::SetFontColour(Colour colour) {
    if (colour == colour_) return;  // set at every step: the same colour costs nothing
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Text, ToQColor(colour));
    setPalette(p);
    // Painted at once (a step that changes the colour blocks before the event loop runs again):
    // the visible lines only, with the layout they already have.
    if (isVisible()) viewport()->repaint();
}

}  // namespace keylark
