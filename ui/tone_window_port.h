// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QLineEdit>
#include <string>

#include "sound/sound_output.h"
#include "sound/tone_synthesis.h"

namespace keylark {

// What the tone synthesis reads from and shows on the main window: the sample-rate field Edit8
// and the modal message box (the application's title, no icon, one OK button).
class FormToneWindow final : public ToneSynthesisWindow {
  public:
    // `sound`: the message waits until what is placed before it is heard.
    FormToneWindow(QWidget* owner, QLineEdit* edit8, SoundOutput& sound)
        : owner_(owner), edit8_(edit8), sound_(sound) {}

    std::string SampleRateText() const override;
    void ShowMessage(const std::string& text) override;

  private:
    QWidget* owner_;
    QLineEdit* edit8_;
    SoundOutput& sound_;
};

}  // namespace keylark
