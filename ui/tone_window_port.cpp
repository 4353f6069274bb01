// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/tone_window_port.h"

#include "ui/message_box.h"

namespace keylark {

std::string FormToneWindow::SampleRateText() const {
    return edit8_->text().toStdString();
}

void FormToneWindow::ShowMessage(const std::string& text) {
    // Runs inside the step that sounds the tone; the step dispatcher holds every timer event
    // while the box's own event loop runs. The box comes when the ear reaches the tone that it
    // stands for, with the step's displays shown.
    sound_.WaitUntilHeard();
    MessageBox::Show(owner_, QMessageBox::NoIcon, MessageBox::ApplicationTitle(),
                     QString::fromStdString(text));
}

}  // namespace keylark
