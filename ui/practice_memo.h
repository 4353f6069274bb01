#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <optional>
#include <string>

#include "keying/sequencer_ports.h"
#include "keying/text8.h"

namespace keylark {

// The practice text box Memo1 over a QPlainTextEdit.
//
// The change handler runs when the user edits the text, when the program sets a text that
// differs from the present one and when a line is appended; setting the same text again and
// emptying the box with Clear() raise nothing. (QPlainTextEdit itself signals all of these; the
// ones that must stay silent are suppressed here.)
class PracticeMemo : public QPlainTextEdit, public PracticeTextBox {
  public:
    explicit PracticeMemo(QWidget* parent = nullptr);

    // The handler for a change of the text; called synchronously from the change.
    void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    std::u32string Text() const override;
    const Text8& View() const override;
    void SetText(const std::u32string& text) override;
    void Clear() override;
    void SetFontColour(Colour colour) override;

    // Adds a line at the end (on a line of its own), followed by a line break; always a change.
    void AppendLine(const std::u32string& line);

    Colour FontColour() const { return colour_; }

  private:
    void Changed();

    std::function<void()> onChange_;
    int silent_ = 0;
    mutable std::optional<Text8> view_;  // dropped at every change of the document
    Colour colour_ = Colour::WindowText;
};

}  // namespace keylark
