// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The keying session the windows share: one dispatcher and its step rules, one sound output
// and speech, the main window's panel as the steps see it, one tone synthesis, the keyers built
// over them, and the guard that lets one window key on the stream at a time. The program builds
// it (app/main.cpp) and hands it to each window; the windows reach each other only through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keying/heard_panel.h"
#include "keying/playback_sequencer.h"
#include "keying/sequencer_ports.h"
#include "keying/text8.h"
#include "keying/ui_text.h"
#include "practice/group_generators.h"
#include "sound/element_output.h"
#include "sound/sound_output.h"
#include "sound/tone_synthesis.h"
#include "ui/keying_settings.h"
#include "ui/step_dispatcher.h"

class QAction;
class QWidget;

namespace keylark {

// What the main window lends the other windows through the session. TForm1 implements it.
class MainWindowPort {
  public:
    // The main menu's entries that open another window.
    enum class MenuEntry {
        CopyPractice,  // "随机内容" → "抄收练习"
        SendPractice,  // "随机内容" → "发报练习"
        Network,       // "网络", on the menu bar
    };

    virtual ~MainWindowPort() = default;

    // The window other windows are placed on and own their boxes by.
    virtual QWidget& Window() = 0;
    virtual QAction& Entry(MenuEntry entry) = 0;
    // The fill set as it stands in its field ("填充字符").
    virtual std::u32string FillSet() const = 0;
    // Asked when the main window (and with it the program) is to close: false keeps it open.
    virtual void SetCloseGuard(std::function<bool()> guard) = 0;

    // The practice text as a received message changes it (the network window): its 8-bit
    // codes, cleared, lines appended (painted once a frame while they arrive), the message's
    // end (the text cut to `length`, painting as usual again), and its colour while the
    // receiver is on.
    virtual const Text8& PracticeText() const = 0;
    virtual void ClearPracticeText() = 0;
    virtual void AppendReceivedLines(const std::vector<std::string>& lines) = 0;
    virtual void EndReceivedMessage(std::int32_t length) = 0;
    virtual void SetPracticeTextColour(Colour colour) = 0;
    // The count field, written by every received line, is set once while held.
    virtual void HoldCount() = 0;
    virtual void ReleaseCount() = 0;

    // The keying settings as the main window's controls hold them, and the same taken into the
    // controls as the user would set them (their handlers and input rules run; a volume outside
    // the slider's range is left as it is). Taking them is refused while the main window keys
    // (its speed fields are locked then). The copy practice applies its last round's with it.
    virtual KeyingSettings CurrentKeyingSettings() const = 0;
    virtual void ApplyKeyingSettings(const KeyingSettings& settings) = 0;
};

class KeyingSession final : public NetworkOptions {
  public:
    KeyingSession(SoundOutput& audio, Speech& speech);
    ~KeyingSession() override;
    KeyingSession(const KeyingSession&) = delete;
    KeyingSession& operator=(const KeyingSession&) = delete;

    // The sound: tones, beeps and blocking waits on one time line, which the timers share.
    SoundOutput& Audio() { return audio_; }
    Speech& Voice() { return speech_; }
    // Every window's handlers run through it: a failure is shown in the error box over the
    // main window, and steps of different windows never nest.
    StepDispatcher& Dispatcher() { return dispatcher_; }

    // The main window attaches itself when it is built, with its panel (the settings and
    // displays the keying reads and writes) and its sample-rate field; it detaches as it goes.
    void AttachMainWindow(MainWindowPort& window, KeyingPanel& panel,
                          ToneSynthesisWindow& toneWindow);
    void DetachMainWindow();
    MainWindowPort& MainWindow() { return *window_; }
    // The main window's settings and displays: speed, spacing, tone, device, the options.
    KeyingPanel& Panel() { return *panel_; }
    // The same panel as a step sees it: its writes follow the ear's time line.
    KeyingPanel& HeardKeyingPanel() { return *heardPanel_; }
    // The volume every keyer of the session plays at: the main window's slider sets it.
    KeyingVolume& Volume() { return volume_; }
    // The group size and the fill set's length, as the main window's fields set them and its
    // generators read them.
    GroupSettings& Groups() { return groups_; }
    // The tone synthesis the session's keyers share (the sample rate of its last tone).
    const ToneSynthesis& Tone() const { return *tone_; }

    // A sequencer and the element output it keys through.
    struct Keying {
        // `ports` gives the sequencer's ports around the element output.
        Keying(const KeyingPanel& panel, ToneSynthesis& tone, SoundOutput& audio,
               const KeyingVolume& volume,
               const std::function<SequencerPorts(ElementOutput&)>& ports)
            : output(panel, tone, audio, audio, volume), sequencer(ports(output)) {}
        DeviceElementOutput output;
        PlaybackSequencer sequencer;
    };
    // A keyer over the session's tone synthesis and sound: the same engine, with its own
    // panel and ports; its timers belong on the session's dispatcher, so that its steps and
    // every other window's never nest.
    std::unique_ptr<Keying> NewKeying(const KeyingPanel& panel,
                                      const std::function<SequencerPorts(ElementOutput&)>& ports);

    // The windows that key on the one stream exclude each other. Each keying window names
    // itself (`owner`), says when its keying is under way, and what a start of another window
    // is told meanwhile.
    void AddKeyer(const void* owner, std::function<bool()> underWay, UiText refusal);
    void RemoveKeyer(const void* owner);
    // Throws KeylarkError with the refusal of the first other keyer under way.
    void GuardStart(const void* owner) const;

    // The network window's options as the main window's text change handler reads them: those
    // of the network window once it has attached them, the start values (unchecked, receiver
    // "Off") before and after.
    void SetNetworkOptions(const NetworkOptions* options) { network_ = options; }
    bool HideMessageChecked() const override { return network_ && network_->HideMessageChecked(); }
    bool AutoPlayChecked() const override { return network_ && network_->AutoPlayChecked(); }
    bool ReceiverOn() const override { return network_ && network_->ReceiverOn(); }

  private:
    struct Keyer {
        const void* owner;
        std::function<bool()> underWay;
        UiText refusal;
    };

    SoundOutput& audio_;
    Speech& speech_;
    StepDispatcher dispatcher_;
    MainWindowPort* window_ = nullptr;
    KeyingPanel* panel_ = nullptr;
    KeyingVolume volume_;
    GroupSettings groups_;
    std::unique_ptr<ToneSynthesis> tone_;
    std::unique_ptr<HeardPanel> heardPanel_;
    std::vector<Keyer> keyers_;
    const NetworkOptions* network_ = nullptr;
};

}  // namespace keylark
