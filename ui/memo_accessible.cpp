// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/memo_accessible.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "ui/practice_memo.h"

namespace keylark {
namespace {

// The shown lines on either side of an offset a sentence is looked for in.
constexpr int kSentenceLines = 40;

class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
  public:
    explicit MemoAccessible(PracticeMemo* memo)
        : QAccessibleWidget(memo, QAccessible::EditableText), memo_(memo) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The casts matter because the result is a void pointer: each base has its own place
        // inside the object, and the caller reads the address as exactly the interface it asked
        // for.
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return memo_->toPlainText();
        return QAccessibleWidget::text(t);
    }

    // --- The text ---
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || memo_->SelectionStart() == memo_->SelectionEnd()) return;
        *start = Units(memo_->SelectionStart());
        *end = Units(memo_->SelectionEnd());
    }
    int selectionCount() const override {
        return memo_->SelectionStart() == memo_->SelectionEnd() ? 0 : 1;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { memo_->SetCursorOffset(memo_->CursorOffset()); }
    void setSelection(int, int start, int end) override {
        memo_->SetCursorOffset(Codes(start));
        memo_->SetCursorOffset(Codes(end), true);
    }
    int cursorPosition() const override { return Units(memo_->CursorOffset()); }
    void setCursorPosition(int position) override { memo_->SetCursorOffset(Codes(position)); }
    QString text(int start, int end) const override {
        if (end <= start) return {};
        return QString::fromStdU32String(memo_->View().TextOf(Codes(start), Codes(end)));
    }
    int characterCount() const override { return Units(memo_->View().Length()); }
    QRect characterRect(int offset) const override {
        const QRect box = memo_->CharacterRectAt(Codes(offset));
        return QRect(memo_->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = memo_->viewport()->mapFromGlobal(point);
        return Units(memo_->CharacterAtPoint(local));
    }
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }
    // A line is a line as the box shows it; other units are found within the paragraph that
    // holds the offset, so that no answer reads the whole text.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return Around(offset, type, 0, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        return Around(offset, type, -1, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        return Around(offset, type, 1, start, end);
    }

    // --- Editing ---
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Deleting and inserting come through here too, as a replacement by an empty string and of an
    // empty range. Both ends are converted before EditRange runs, so they refer to the text as it
    // was before the edit.
    void replaceText(int start, int end, const QString& text) override {
        memo_->EditRange(Codes(start), Codes(end), text.toStdU32String());
    }

  private:
    // Units and codes differ as soon as a character takes two codes: after one Chinese character
    // the next one stands at code 2 but at unit 1.
    int Units(std::int32_t codes) const { return static_cast<int>(memo_->Utf16Before(codes)); }
    // A negative position from a caller counts as the start of the text.
    std::int32_t Codes(int units) const { return memo_->OffsetOfUtf16(std::max(0, units)); }

    // The unit of text of the given kind at an offset, or (step -1, 1) the one before or after it.
    QString Around(int offset, QAccessible::TextBoundaryType type, int step, int* start,
                   int* end) const {
        *start = *end = -1;
        const Text8& text = memo_->View();
        const int count = characterCount();
        // At the end of the text no character stands at the offset or after it, so most kinds have
        // no answer there. A line still has one, since the caret stands on it, and so may a step
        // back.
        if (offset < 0 || offset > count ||
            (offset == count && step >= 0 && type != QAccessible::LineBoundary)) {
            return {};
        }
        std::int32_t from = 0;
        std::int32_t to = 0;
        if (type == QAccessible::NoBoundary) {
            from = 0;
            to = text.Length();
            // The unit here is the whole text, so there is nothing before or after it.
            if (step != 0) return {};
        } else if (type == QAccessible::LineBoundary) {
            const TextWrap& wrap = memo_->Wrap();
            const std::int32_t line = wrap.LineOf(Codes(offset)) + step;
            if (line < 0 || line >= wrap.LineCount()) return {};
            from = wrap.LineStart(line);
            // A line runs to the start of the next, so a line break that ends it is part of it;
            // the last line runs to the end of the text.
            to = line + 1 < wrap.LineCount() ? wrap.LineStart(line + 1) : text.Length();
        } else {
            // On failure the start and end stay -1 and the string is empty, as for an offset out
            // of range.
            if (!Within(offset, type, step, &from, &to)) return {};
        }
        *start = Units(from);
        *end = Units(to);
        return QString::fromStdU32String(text.TextOf(from, to));
    }

    // Characters, words, sentences and paragraphs: found by Qt's boundary rules in a piece of
    // the text around the offset, within its paragraph (its line break included): the whole
    // paragraph for paragraphs, up to kSentenceLines shown lines on either side for sentences
    // (a longer sentence is told in pieces), the shown line and one on either side for the
    // others.
    bool Within(int offset, QAccessible::TextBoundaryType type, int step, std::int32_t* from,
                std::int32_t* to) const {
        const Text8& text = memo_->View();
        const std::string& codes = text.Codes();
        const TextWrap& wrap = memo_->Wrap();
        const std::int32_t at = Codes(offset);
        const int lines = type == QAccessible::ParagraphBoundary  ? 0x7FFFFFFF
                          : type == QAccessible::SentenceBoundary ? kSentenceLines
                                                                  : 1;
        const auto startsParagraph = [&](std::int32_t i) {
            return i == 0 || codes[static_cast<std::size_t>(i) - 1] == '\n';
        };
        std::int32_t line = wrap.LineOf(at);
        std::int32_t pFrom = wrap.LineStart(line);
        for (int k = 0; !startsParagraph(pFrom) && k < lines; ++k) {
            pFrom = wrap.LineStart(--line);
        }
        line = wrap.LineOf(at);
        std::int32_t pTo = 0;
        for (int k = 0;; ++k) {
            pTo = line + 1 < wrap.LineCount() ? wrap.LineStart(line + 1) : text.Length();
            if (pTo == text.Length() || startsParagraph(pTo) || k >= lines) break;
            ++line;
        }
        if (step < 0) {
            // The unit before: the one that ends at or before the start of the unit here.
            std::int32_t hereFrom = 0;
            std::int32_t hereTo = 0;
            if (!Within(offset, type, 0, &hereFrom, &hereTo) || hereFrom == 0) return false;
            return Within(Units(hereFrom) - 1, type, 0, from, to);
        }
        if (step > 0) {
            std::int32_t hereFrom = 0;
            std::int32_t hereTo = 0;
            if (!Within(offset, type, 0, &hereFrom, &hereTo) || hereTo >= text.Length()) {
                return false;
            }
            return Within(Units(hereTo), type, 0, from, to);
        }
        if (type == QAccessible::ParagraphBoundary) {
            *from = pFrom;
            *to = pTo;
            return true;
        }
        const QString paragraph = QString::fromStdU32String(text.TextOf(pFrom, pTo));
        const int local = static_cast<int>(text.Utf16Length(pFrom, at));
        QTextBoundaryFinder::BoundaryType kind = QTextBoundaryFinder::Grapheme;
        if (type == QAccessible::WordBoundary) kind = QTextBoundaryFinder::Word;
        if (type == QAccessible::SentenceBoundary) kind = QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(kind, paragraph);
        finder.setPosition(local);
        int a = finder.isAtBoundary() ? local : finder.toPreviousBoundary();
        finder.setPosition(local);
        int b = finder.toNextBoundary();
        if (a < 0) a = 0;
        if (b < 0) b = static_cast<int>(paragraph.size());
        *from = text.AfterUtf16(pFrom, a);
        *to = text.AfterUtf16(pFrom, b);
        return *to > *from;
    }

    PracticeMemo* memo_;
};

// Whether accessibility was switched on: by the platform's bridge when a tool listens on the
// desktop's bus, or by a tool in the program itself (QAccessible::setActive).
class ActivationWatch : public QAccessible::ActivationObserver {
  public:
    void accessibilityActiveChanged(bool active) override { active_ = active; }
    bool Active() const { return active_; }

  private:
    bool active_ = false;
};

ActivationWatch& Watch() {
    // Built at the first call and kept until the program ends, because Qt holds a pointer to it
    // once it is installed.
    static ActivationWatch watch;
    return watch;
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
    // Qt offers objects of other classes here too; a null answer lets it go on to its other
    // factories.
    if (auto* memo = dynamic_cast<PracticeMemo*>(object)) return new MemoAccessible(memo);
    return nullptr;
}

}  // namespace

void InstallMemoAccessibility() {
    // The static's initialiser runs at the first call and not again, so a second box does not
    // register the factory and observer twice.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        QAccessible::installActivationObserver(&Watch());
        return true;
    }();
    (void)installed;
}

bool MemoAccessibilityActive() {
    // Either sign is enough: Qt's own state, or the last change the observer was told of.
    return QAccessible::isActive() || Watch().Active();
}

void NotifyMemoTextChanged(PracticeMemo& memo, int position, const QString& removed,
                           const QString& inserted) {
    // With no listener, or when nothing went or came, no event is built.
    if (!MemoAccessibilityActive() || (removed.isEmpty() && inserted.isEmpty())) return;
    // Each kind of change as the event class its type names: the bridge to the desktop's
    // accessibility bus reads the event as that class.
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(&memo, position, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(&memo, position, removed);
        QAccessible::updateAccessibility(&event);
    } else {
        // Replacing "ab" by "c" at position 4 is reported as one update with both strings, not as
        // a removal and an insertion.
        QAccessibleTextUpdateEvent event(&memo, position, removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void NotifyMemoCursorMoved(PracticeMemo& memo) {
    if (!MemoAccessibilityActive()) return;
    // The cursor's code offset is turned into UTF-16 units, the same count that cursorPosition()
    // gives.
    QAccessibleTextCursorEvent event(&memo,
                                     static_cast<int>(memo.Utf16Before(memo.CursorOffset())));
    QAccessible::updateAccessibility(&event);
}

}  // namespace keylark
