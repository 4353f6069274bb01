// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/form_keying_panel.h"

#include <utility>

#include "ui/colours.h"
#include "ui/shown_text.h"

namespace keylark {
namespace {

// Connects the sequencer's reads and writes to the main window's controls. Reads take a control's
// state at the moment of the call, so nothing is cached. Writes to the two panels, edit5 and edit6
// change the widget first and then hand it to the painter, which is PaintNow unless the
// constructor was given another. Only edit5 has a detour: while the count is held, its text waits
// in heldCount_ until ReleaseCount.
void PaintNow(QWidget* widget) {
    if (widget->isVisible()) widget->repaint();
}

}  // namespace

FormKeyingPanel::FormKeyingPanel(const Controls& controls, Painter painter)
    : c_(controls), paint_(painter ? std::move(painter) : Painter(PaintNow)) {}

std::string FormKeyingPanel::FieldText(Field field) const {
    switch (field) {
        case Field::Edit1:
            return c_.edit1->text().toStdString();
        case Field::Edit2:
            return c_.edit2->text().toStdString();
        case Field::Edit3:
            return c_.edit3->text().toStdString();
    }
    return {};
}

bool FormKeyingPanel::Checked(Option option) const {
    // The option's value is the index into the five check boxes, so it has to lie in 0 to 4 and
    // follow their order; the access is not range-checked.
    return c_.checkBoxes[static_cast<std::size_t>(option)]->isChecked();
}

bool FormKeyingPanel::SoundCardSelected() const {
    return c_.radioButton1->isChecked();
}

bool FormKeyingPanel::SpeakerSelected() const {
    return c_.radioButton2->isChecked();
}

void FormKeyingPanel::SetPanel1Colour(Colour colour) {
    c_.panel1->SetColour(ToQColor(colour));
    paint_(c_.panel1);
}

void FormKeyingPanel::SetPanel2Colour(Colour colour) {
    c_.panel2->SetColour(ToQColor(colour));
    paint_(c_.panel2);
}

void FormKeyingPanel::SetPanel2Caption(const std::u32string& caption) {
    // The character with code 0 (the lead-in) shows as an empty caption.
    std::u32string shown;
    for (char32_t ch : caption) {
        // The caption ends at the first zero: 'A', 0, 'B' shows "A".
        if (ch == 0) break;
        shown += ch;
    }
    c_.panel2->setText(QString::fromStdU32String(shown));
    paint_(c_.panel2);
}

void FormKeyingPanel::SetEdit5(const UiText& shown) {
    const QString text = Shown(shown);
    // Each held write replaces the one before: after "1", "2", "3" only "3" reaches the field.
    if (countHeld_) {
        heldCount_ = text;
        return;
    }
    WriteEdit5(text);
}

void FormKeyingPanel::ReleaseCount() {
    countHeld_ = false;
    // With no write during the hold, the field is neither set nor painted.
    if (!heldCount_) return;
    const QString text = std::move(*heldCount_);
    // Moving the text out leaves the optional engaged, so without the reset the next release would
    // write again.
    heldCount_.reset();
    WriteEdit5(text);
}

void FormKeyingPanel::WriteEdit5(const QString& text) {
    c_.edit5->setText(text);
    paint_(c_.edit5);
}

void FormKeyingPanel::SetEdit6(const UiText& text) {
    c_.edit6->setText(Shown(text));
    paint_(c_.edit6);
}

void FormKeyingPanel::SetSpeedFieldsEnabled(bool enabled) {
    c_.edit1->setEnabled(enabled);
    c_.edit2->setEnabled(enabled);
    c_.edit3->setEnabled(enabled);
}

void FormKeyingPanel::SetRunEnabled(bool enabled) {
    c_.button1->setEnabled(enabled);
}

}  // namespace keylark
