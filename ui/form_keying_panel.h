// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "keying/sequencer_ports.h"
#include "ui/panel.h"

namespace keylark {

// The settings and displays of the main window as the playback sequencer sees them.
//
// Every display the sequencer writes is painted through the window's painter (repaint, not
// update): a step blocks the user-interface thread while its character sounds, so the window
// paints the character display and the counts itself, at the moment the sound that follows them
// is heard, and what it shows meanwhile is the character being sent.
class FormKeyingPanel : public KeyingPanel {
  public:
    struct Controls {
        QLineEdit* edit1;
        QLineEdit* edit2;
        QLineEdit* edit3;
        std::array<QCheckBox*, 5> checkBoxes;  // CheckBox1 .. CheckBox5
        QRadioButton* radioButton1;
        QRadioButton* radioButton2;
        Panel* panel1;
        Panel* panel2;
        QLineEdit* edit5;
        QLineEdit* edit6;
        QPushButton* button1;
    };

    // Paints a widget whose display has changed; by default at once.
    using Painter = std::function<void(QWidget*)>;

    explicit FormKeyingPanel(const Controls& controls, Painter painter = {});

    std::string FieldText(Field field) const override;
    bool Checked(Option option) const override;
    bool SoundCardSelected() const override;
    bool SpeakerSelected() const override;

    void SetPanel1Colour(Colour colour) override;
    void SetPanel2Colour(Colour colour) override;
    void SetPanel2Caption(const std::u32string& caption) override;
    void SetEdit5(const UiText& text) override;
    void SetEdit6(const UiText& text) override;
    void SetSpeedFieldsEnabled(bool enabled) override;
    void SetRunEnabled(bool enabled) override;

    // Holds the count field (Edit5): until ReleaseCount(), a write to it only keeps its text,
    // and the release sets the field to the last text kept, once. A received message writes the
    // count for each of its lines; held while a turn's lines are applied, the field is set once
    // that turn.
    void HoldCount() { countHeld_ = true; }
    void ReleaseCount();

  private:
    void WriteEdit5(const QString& text);

    Controls c_;
    Painter paint_;
    bool countHeld_ = false;
    std::optional<QString> heldCount_;  // the last text written while held
};

}  // namespace keylark
