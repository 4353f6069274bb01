#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <optional>
#include <string>

#include "keying/sequencer_ports.h"
#include "keying/text8.h"
#include "practice/group_generators.h"

namespace keylark {

// The text of a plain text box as it holds it, line breaks as '\n', for the practice text box
// with the text appended to it that it has yet to lay out. (toPlainText() would turn a no-break
// space, U+00A0, into a plain blank.)
QString TextAsHeld(const QPlainTextEdit& edit);

// The practice text box Memo1 over a QPlainTextEdit.
//
// The change handler runs when the user edits the text, when the program sets a text that
// differs from the present one and when a line is appended; setting the same text again and
// emptying the box with Clear() raise nothing. Append() raises one change per call. (QPlainTextEdit
// itself signals all of these; the ones that must stay silent are suppressed here.)
//
// The 8-bit view is built at most once per edit or replacement of the text, and appending
// extends it by what was appended, so that neither a step nor a received line costs time in
// proportion to the text already there.
class PracticeMemo : public QPlainTextEdit, public PracticeTextBox, public GroupTextBox {
  public:
    explicit PracticeMemo(QWidget* parent = nullptr);

    // The handler for a change of the text; called synchronously from the change.
    void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    std::u32string Text() const override;
    const Text8& View() const override;
    void SetText(const std::u32string& text) override;
    void Clear() override;
    void SetFontColour(Colour colour) override;
    // Adds text at the end of the last line; always a change. Text(), TextAsHeld() and
    // toPlainText() include it at once; the box lays it out and shows it when the program
    // returns to the event loop (or the box receives any event), all appends of a handler
    // together: the box's one paragraph is not laid out again for every character.
    void Append(const std::u32string& text) override;
    // Puts appended text into the box's document now.
    void FlushAppended();
    // Appended text that is not in the document yet.
    const QString& PendingAppend() const { return appended_; }

    // The whole text, appended text included. (Hides QPlainTextEdit's own, which does not know
    // of text that is yet to be laid out.)
    QString toPlainText() const { return QPlainTextEdit::toPlainText() + appended_; }

    // Adds a line at the end (on a line of its own), followed by a line break; always a change.
    // Takes time in proportion to the line, not to the text already there.
    void AppendLine(const std::u32string& line);

    Colour FontColour() const { return colour_; }

  protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void Changed();  // the text box's own signal
    void Notify();   // runs the change handler

    std::function<void()> onChange_;
    int silent_ = 0;
    QString appended_;  // appended, not yet in the document
    bool flushPosted_ = false;
    mutable std::optional<Text8> view_;  // the text's 8-bit view; empty when not built yet
    Colour colour_ = Colour::WindowText;
    bool colourSet_ = false;
};

}  // namespace keylark
