#include "ui/memo_accessible.h"

#include <QAccessibleWidget>
#include <algorithm>

#include "ui/practice_memo.h"

namespace keylark {
namespace {

// The UTF-16 characters before a code offset: a line break is one, a character outside the
// Basic Multilingual Plane two. Takes time in proportion to the offset; an assistive tool asks
// seldom, and only while one runs.
int UnitsBefore(const Text8& text, std::int32_t offset) {
    return static_cast<int>(QString::fromStdU32String(text.TextOf(0, offset)).size());
}

std::int32_t CodesBefore(const Text8& text, int units) {
    const std::string& codes = text.Codes();
    std::int32_t i = 0;
    for (int u = 0; u < units && i < text.Length();) {
        if (codes[static_cast<std::size_t>(i)] == '\r' && text.CodeAt(i + 2) == '\n') {
            i += 2;
            u += 1;
        } else if (!text.IsBoundary(i + 1)) {
            const std::u32string c = text.CharAt(i + 1);
            i += 2;
            u += !c.empty() && c[0] > 0xFFFF ? 2 : 1;
        } else {
            i += 1;
            u += 1;
        }
    }
    return i;
}

class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit MemoAccessible(PracticeMemo* memo)
        : QAccessibleWidget(memo, QAccessible::EditableText), memo_(memo) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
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

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || memo_->SelectionStart() == memo_->SelectionEnd()) return;
        *start = UnitsBefore(memo_->View(), memo_->SelectionStart());
        *end = UnitsBefore(memo_->View(), memo_->SelectionEnd());
    }
    int selectionCount() const override {
        return memo_->SelectionStart() == memo_->SelectionEnd() ? 0 : 1;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { memo_->SetCursorOffset(memo_->CursorOffset()); }
    void setSelection(int, int start, int end) override {
        memo_->SetCursorOffset(CodesBefore(memo_->View(), start));
        memo_->SetCursorOffset(CodesBefore(memo_->View(), end), true);
    }
    int cursorPosition() const override {
        return UnitsBefore(memo_->View(), memo_->CursorOffset());
    }
    void setCursorPosition(int position) override {
        memo_->SetCursorOffset(CodesBefore(memo_->View(), position));
    }
    QString text(int start, int end) const override {
        return memo_->toPlainText().mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return static_cast<int>(memo_->toPlainText().size()); }
    QRect characterRect(int offset) const override {
        const QRect at = memo_->CursorRectAt(CodesBefore(memo_->View(), offset));
        const QRect next = memo_->CursorRectAt(CodesBefore(memo_->View(), offset + 1));
        const int width = next.top() == at.top() ? std::max(1, next.x() - at.x()) : 1;
        const QPoint global = memo_->viewport()->mapToGlobal(at.topLeft());
        return QRect(global, QSize(width, at.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = memo_->viewport()->mapFromGlobal(point);
        return UnitsBefore(memo_->View(), memo_->OffsetAtPoint(local));
    }
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

  private:
    PracticeMemo* memo_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* memo = dynamic_cast<PracticeMemo*>(object)) return new MemoAccessible(memo);
    return nullptr;
}

}  // namespace

void InstallMemoAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void NotifyMemoTextChanged(PracticeMemo& memo) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(&memo, QAccessible::TextUpdated);
    QAccessible::updateAccessibility(&event);
}

void NotifyMemoCursorMoved(PracticeMemo& memo) {
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent event(&memo, UnitsBefore(memo.View(), memo.CursorOffset()));
    QAccessible::updateAccessibility(&event);
}

}  // namespace keylark
