// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "keying/heard_line.h"
#include "keying/sequencer_ports.h"
#include "keying/step_rules.h"

namespace keylark {

// Writes to a window on the ear's time line: inside a step a write waits for the sound it goes
// with and is taken back with it when the step is withdrawn; outside a step it follows the
// writes of the steps already heard (at once when none is waiting). A write still waiting when
// this goes away is dropped, so a window that closes leaves no write behind on the time line.
class HeardWrites {
  public:
    HeardWrites(HeardLine& line, const StepRules& steps) : line_(line), steps_(steps) {}
    HeardWrites(const HeardWrites&) = delete;
    HeardWrites& operator=(const HeardWrites&) = delete;

    void Write(std::function<void()> write) {
        auto cue = [alive = std::weak_ptr<const bool>(alive_), write = std::move(write)] {
            if (!alive.expired()) write();
        };
        if (steps_.InStep()) {
            line_.WhenHeard(std::move(cue));
        } else {
            line_.AfterHeard(std::move(cue));
        }
    }

  private:
    HeardLine& line_;
    const StepRules& steps_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// The main window's settings and displays as the sequencer sees them on the ear's time line:
// every write to the window goes through HeardWrites; the settings are read from the window as
// they are.
class HeardPanel final : public KeyingPanel {
  public:
    HeardPanel(KeyingPanel& panel, HeardLine& line, const StepRules& steps)
        : panel_(panel), writes_(line, steps) {}

    std::string FieldText(Field field) const override { return panel_.FieldText(field); }
    bool Checked(Option option) const override { return panel_.Checked(option); }
    bool SoundCardSelected() const override { return panel_.SoundCardSelected(); }
    bool SpeakerSelected() const override { return panel_.SpeakerSelected(); }

    void SetPanel1Colour(Colour c) override {
        Write([this, c] { panel_.SetPanel1Colour(c); });
    }
    void SetPanel2Colour(Colour c) override {
        Write([this, c] { panel_.SetPanel2Colour(c); });
    }
    void SetPanel2Caption(const std::u32string& t) override {
        Write([this, t] { panel_.SetPanel2Caption(t); });
    }
    void SetEdit5(const UiText& t) override {
        Write([this, t] { panel_.SetEdit5(t); });
    }
    void SetEdit6(const UiText& t) override {
        Write([this, t] { panel_.SetEdit6(t); });
    }
    void SetSpeedFieldsEnabled(bool on) override {
        Write([this, on] { panel_.SetSpeedFieldsEnabled(on); });
    }
    void SetRunEnabled(bool on) override {
        Write([this, on] { panel_.SetRunEnabled(on); });
    }

  private:
    void Write(std::function<void()> write) { writes_.Write(std::move(write)); }

    KeyingPanel& panel_;
    HeardWrites writes_;
};

// The practice text box as the sequencer sees it on the ear's time line: its font colour (the
// text hidden while it plays, shown again at the display reset) changes with the sound it goes
// with, like the displays; the text is read and written as it is.
class HeardTextBox final : public PracticeTextBox {
  public:
    HeardTextBox(PracticeTextBox& box, HeardLine& line, const StepRules& steps)
        : box_(box), writes_(line, steps) {}

    std::u32string Text() const override { return box_.Text(); }
    const Text8& View() const override { return box_.View(); }
    void SetText(const std::u32string& text) override { box_.SetText(text); }
    void Clear() override { box_.Clear(); }
    void SetFontColour(Colour c) override {
        writes_.Write([this, c] { box_.SetFontColour(c); });
    }

  private:
    PracticeTextBox& box_;
    HeardWrites writes_;
};

}  // namespace keylark
