#pragma once

// The main window's settings and displays as the sequencer sees them on the ear's time line:
// inside a step every write to the window waits for the sound it goes with (HeardLine::WhenHeard)
// and is taken back with it when the step is withdrawn; outside a step it follows the displays
// of the steps already heard (at once when none is waiting). The settings are read from the
// window as they are.

#include "keying/heard_line.h"
#include "keying/sequencer_ports.h"
#include "keying/step_rules.h"

namespace keylark {

class HeardPanel final : public KeyingPanel {
  public:
    HeardPanel(KeyingPanel& panel, HeardLine& line, const StepRules& steps)
        : panel_(panel), line_(line), steps_(steps) {}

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
    void SetEdit5(const std::string& t) override {
        Write([this, t] { panel_.SetEdit5(t); });
    }
    void SetEdit6(const std::string& t) override {
        Write([this, t] { panel_.SetEdit6(t); });
    }
    void SetSpeedFieldsEnabled(bool on) override {
        Write([this, on] { panel_.SetSpeedFieldsEnabled(on); });
    }
    void SetRunEnabled(bool on) override {
        Write([this, on] { panel_.SetRunEnabled(on); });
    }

  private:
    template <typename F>
    void Write(F&& write) {
        if (steps_.InStep()) {
            line_.WhenHeard(std::forward<F>(write));
        } else {
            line_.AfterHeard(std::forward<F>(write));
        }
    }

    KeyingPanel& panel_;
    HeardLine& line_;
    const StepRules& steps_;
};

}  // namespace keylark
