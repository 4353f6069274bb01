// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The send practice's keyer: a straight key, or iambic paddles that key dots and dashes at the
// learner's speed. It is driven by the key's downs and ups with their times and by the clock
// (AdvanceTo); what it keys comes out as the key line's edges, at the times they belong to.
// Plain C++, no real time: the window runs it on the steady clock, the tests on a virtual one.
//
// The paddles: the dot paddle keys dots and the dash paddle dashes while it is held; both held
// (a squeeze) key them alternately. A paddle pressed while an element and the space after it
// are keyed is remembered (dot and dash memory): its element follows, even when the paddle was
// released meanwhile. Mode A ends a squeeze with the element being keyed when both paddles are
// released; mode B keys one more element of the other kind after it.

#include <cstdint>
#include <vector>

namespace keylark {

enum class KeyerMode { IambicA, IambicB };
enum class KeyInput { Straight, DotPaddle, DashPaddle };

struct KeyerSettings {
    KeyerMode mode = KeyerMode::IambicB;
    double wpm = 20;  // [wpm], PARIS: a dot is 1.2 s / wpm
    // A dash is `ratio` dots long (3 by the standard).
    double ratio = 3;
    // The share of an element's period (its mark and the space after it) that sounds, in percent
    // of the standard's (50 = a dot's mark as long as the space after it). Above 50 every mark is
    // longer by the same time and the space after it shorter by it: the rhythm stays.
    double weight = 50;
};

// One change of the key line (the tone on or off) at its time [µs].
struct KeyEdge {
    std::int64_t atUs;
    bool down;
    bool operator==(const KeyEdge&) const = default;
};

class IambicKeyer {
  public:
    explicit IambicKeyer(KeyerSettings settings = {});

    // Takes effect from the next element on. Bad values are brought into their ranges: speed 5 to
    // 60 wpm, ratio 2 to 5, weight 25 to 75.
    void SetSettings(KeyerSettings settings);
    const KeyerSettings& Settings() const { return settings_; }

    // A key or paddle goes down or up at `atUs` (not before the last time the keyer was given;
    // an earlier time counts as that one). A press of an input that is down already, or a release
    // of one that is up, changes nothing: a key's auto-repeat never makes an element.
    void Press(KeyInput input, std::int64_t atUs);
    void Release(KeyInput input, std::int64_t atUs);
    // Keys what is due up to `nowUs`.
    void AdvanceTo(std::int64_t nowUs);
    // When the keyer has to run next (the end of a mark or of the space after it) [µs]; -1 when
    // nothing is under way.
    std::int64_t NextDueUs() const;
    // The key line's edges since the last call, in order.
    std::vector<KeyEdge> TakeEdges();
    bool KeyDown() const { return lineDown_; }
    // The length of a dot [µs] at the settings' speed.
    std::int64_t DotUs() const;

  private:
    enum class Element { None, Dot, Dash };
    void StartElement(Element element, std::int64_t atUs);
    // The element and its space are over at `atUs`: the next one, if any.
    void ElementDone(std::int64_t atUs);
    void SetLine(std::int64_t atUs);
    std::int64_t MarkUs(Element element) const;
    std::int64_t PeriodUs(Element element) const;

    KeyerSettings settings_;
    std::int64_t nowUs_ = 0;
    bool straight_ = false;
    bool dotHeld_ = false;
    bool dashHeld_ = false;
    bool dotMemory_ = false;
    bool dashMemory_ = false;
    bool squeezed_ = false;  // both paddles were down during the element being keyed
    Element element_ = Element::None;
    bool marking_ = false;  // the element's mark sounds (else its space)
    std::int64_t markEndUs_ = 0;
    std::int64_t periodEndUs_ = 0;
    bool lineDown_ = false;
    std::vector<KeyEdge> edges_;
};

}  // namespace keylark
