// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/keying_session.h"

#include <QWidget>
#include <algorithm>
#include <utility>

#include "keying/keylark_error.h"
#include "ui/message_box.h"
#include "ui/shown_text.h"

namespace keylark {

// Owns what the windows' keying shares and keeps the list of windows that may key. The
// dispatcher's error handler looks up window_ only when a failure is shown, so the session can be
// built before a main window exists. AttachMainWindow has to come before NewKeying, which
// dereferences tone_.
KeyingSession::KeyingSession(SoundOutput& audio, Speech& speech)
    : audio_(audio), speech_(speech), dispatcher_([this](const UiText& message) {
          MessageBox::ShowError(window_ ? &window_->Window() : nullptr, Shown(message));
      }) {}

KeyingSession::~KeyingSession() = default;

void KeyingSession::AttachMainWindow(MainWindowPort& window, KeyingPanel& panel,
                                     ToneSynthesisWindow& toneWindow) {
    window_ = &window;
    panel_ = &panel;
    tone_ = std::make_unique<ToneSynthesis>(toneWindow, audio_);
    heardPanel_ = std::make_unique<HeardPanel>(panel, audio_, dispatcher_.Rules());
}

void KeyingSession::DetachMainWindow() {
    // Taken down in reverse order of AttachMainWindow, the objects built over the panel and tone
    // window before the pointers.
    heardPanel_.reset();
    tone_.reset();
    panel_ = nullptr;
    window_ = nullptr;
}

std::unique_ptr<KeyingSession::Keying> KeyingSession::NewKeying(
    const KeyingPanel& panel, const std::function<SequencerPorts(ElementOutput&)>& ports) {
    return std::make_unique<Keying>(panel, *tone_, audio_, volume_, ports);
}

void KeyingSession::AddKeyer(const void* owner, std::function<bool()> underWay, UiText refusal) {
    // An owner has at most one entry; adding it again replaces the old one and moves it to the
    // end.
    RemoveKeyer(owner);
    keyers_.push_back({owner, std::move(underWay), std::move(refusal)});
}

void KeyingSession::RemoveKeyer(const void* owner) {
    std::erase_if(keyers_, [owner](const Keyer& k) { return k.owner == owner; });
}

void KeyingSession::GuardStart(const void* owner) const {
    for (const Keyer& k : keyers_) {
        // An owner's own keying never refuses its start; if several others are under way, the one
        // added first supplies the message.
        if (k.owner != owner && k.underWay()) throw KeylarkError(k.refusal);
    }
}

}  // namespace keylark
