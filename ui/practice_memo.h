#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <string>

#include "keying/sequencer_ports.h"
#include "practice/group_generators.h"

namespace keylark {

// The text of a plain text box as it holds it, line breaks as '\n'. (toPlainText() would turn
// a no-break space, U+00A0, into a plain blank.)
QString TextAsHeld(const QPlainTextEdit& edit);

// The practice text box Memo1 over a QPlainTextEdit.
//
// The change handler runs when the user edits the text, when the program sets a text that
// differs from the present one and when a line is appended; setting the same text again and
// emptying the box with Clear() raise nothing. Append() raises one change per call. (QPlainTextEdit
// itself signals all of these; the ones that must stay silent are suppressed here.)
class PracticeMemo : public QPlainTextEdit, public PracticeTextBox, public GroupTextBox {
  public:
    explicit PracticeMemo(QWidget* parent = nullptr);

    // The handler for a change of the text; called synchronously from the change.
    void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    std::u32string Text() const override;
    std::int32_t TextLength8() const override;
    void SetText(const std::u32string& text) override;
    void Clear() override;
    void SetFontColour(Colour colour) override;
    // Adds text at the end of the last line; always a change. Only the last block is laid out
    // again, so appending one character at a time stays cheap.
    void Append(const std::u32string& text) override;

    // Adds a line at the end (on a line of its own), followed by a line break; always a change.
    // Takes time in proportion to the line, not to the text already there.
    void AppendLine(const std::u32string& line);

    Colour FontColour() const { return colour_; }

  private:
    void Changed();  // the text box's own signal
    void Notify();   // runs the change handler

    std::function<void()> onChange_;
    int silent_ = 0;
    mutable std::int32_t length8_ = -1;  // the text's 8-bit length; -1 when not known
    Colour colour_ = Colour::WindowText;
};

}  // namespace keylark
