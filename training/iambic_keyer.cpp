// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/iambic_keyer.h"

#include <algorithm>
#include <cmath>

namespace keylark {

IambicKeyer::IambicKeyer(KeyerSettings settings) {
    SetSettings(settings);
}

// A value that is not finite becomes the default, one out of range the nearest limit: 1000 wpm
// gives 60, NaN gives 20. An element under way keeps its end times, which were fixed when it
// started.
void IambicKeyer::SetSettings(KeyerSettings settings) {
    const auto clamp = [](double v, double lo, double hi, double fallback) {
        return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    };
    settings.wpm = clamp(settings.wpm, 5, 60, 20);
    settings.ratio = clamp(settings.ratio, 2, 5, 3);
    settings.weight = clamp(settings.weight, 25, 75, 50);
    settings_ = settings;
}

std::int64_t IambicKeyer::DotUs() const {
    return std::llround(1'200'000.0 / settings_.wpm);
}

// At 20 wpm a dot is 60000 µs. Weight 60 adds 12000 to either mark: 72000 for a dot, 192000 for a
// dash at ratio 3.
std::int64_t IambicKeyer::MarkUs(Element element) const {
    const double dot = static_cast<double>(DotUs());
    const double extra = dot * (settings_.weight - 50) / 50;
    return std::llround((element == Element::Dash ? settings_.ratio * dot : dot) + extra);
}

// Leaves the weight out, so the rhythm holds: a dot's period stays 120000 µs at 20 wpm, and at
// weight 60 its space shrinks to 48000.
std::int64_t IambicKeyer::PeriodUs(Element element) const {
    const double dot = static_cast<double>(DotUs());
    return std::llround((element == Element::Dash ? settings_.ratio * dot : dot) + dot);
}

void IambicKeyer::Press(KeyInput input, std::int64_t atUs) {
    // What was due before the press is keyed first, so the press meets the state of its own
    // moment.
    AdvanceTo(atUs);
    switch (input) {
        case KeyInput::Straight:
            if (straight_) return;
            straight_ = true;
            SetLine(nowUs_);
            return;
        case KeyInput::DotPaddle:
            if (dotHeld_) return;
            dotHeld_ = true;
            // Only a press during an element or its space is remembered; an idle keyer starts the
            // element at once below.
            if (element_ != Element::None) dotMemory_ = true;
            break;
        case KeyInput::DashPaddle:
            if (dashHeld_) return;
            dashHeld_ = true;
            if (element_ != Element::None) dashMemory_ = true;
            break;
    }
    if (element_ == Element::None) {
        StartElement(input == KeyInput::DotPaddle ? Element::Dot : Element::Dash, nowUs_);
    } else if (dotHeld_ && dashHeld_) {
        squeezed_ = true;
    }
}

void IambicKeyer::Release(KeyInput input, std::int64_t atUs) {
    AdvanceTo(atUs);
    switch (input) {
        case KeyInput::Straight:
            if (!straight_) return;
            straight_ = false;
            SetLine(nowUs_);
            return;
        case KeyInput::DotPaddle:
            // The memory and squeezed_ stay set, as ElementDone() still needs them after the
            // release.
            dotHeld_ = false;
            return;
        case KeyInput::DashPaddle:
            dashHeld_ = false;
            return;
    }
}

void IambicKeyer::StartElement(Element element, std::int64_t atUs) {
    element_ = element;
    marking_ = true;
    markEndUs_ = atUs + MarkUs(element);
    periodEndUs_ = atUs + PeriodUs(element);
    squeezed_ = dotHeld_ && dashHeld_;
    // The element being keyed is not remembered for after it.
    (element == Element::Dot ? dotMemory_ : dashMemory_) = false;
    // Last, because SetLine() works out the line from element_ and marking_.
    SetLine(atUs);
}

// The other kind is tried first, which makes a squeeze alternate. In mode B, when both paddles are
// let go during a dash of a squeeze, one dot follows; it starts with both up, so squeezed_ is
// false and the keyer stops after it.
void IambicKeyer::ElementDone(std::int64_t atUs) {
    const Element last = element_;
    const bool other = last == Element::Dot ? (dashMemory_ || dashHeld_) : (dotMemory_ || dotHeld_);
    const bool same = last == Element::Dot ? (dotMemory_ || dotHeld_) : (dashMemory_ || dashHeld_);
    const Element opposite = last == Element::Dot ? Element::Dash : Element::Dot;
    element_ = Element::None;
    if (other) {
        StartElement(opposite, atUs);
    } else if (same) {
        StartElement(last, atUs);
    } else if (settings_.mode == KeyerMode::IambicB && squeezed_) {
        StartElement(opposite, atUs);
    } else {
        squeezed_ = false;
    }
}

// Catches up over several elements, each edge at its own due time. With the dot paddle held from 0
// at 20 wpm, advancing to 200000 gives off at 60000, on at 120000 and off at 180000.
void IambicKeyer::AdvanceTo(std::int64_t nowUs) {
    nowUs = std::max(nowUs, nowUs_);
    while (element_ != Element::None) {
        if (marking_) {
            if (markEndUs_ > nowUs) break;
            marking_ = false;
            SetLine(markEndUs_);
        } else {
            if (periodEndUs_ > nowUs) break;
            ElementDone(periodEndUs_);
        }
    }
    nowUs_ = nowUs;
}

std::int64_t IambicKeyer::NextDueUs() const {
    if (element_ == Element::None) return -1;
    return marking_ ? markEndUs_ : periodEndUs_;
}

void IambicKeyer::SetLine(std::int64_t atUs) {
    const bool down = straight_ || (element_ != Element::None && marking_);
    // Only changes are stored, so the edges alternate. A paddle's mark adds none while the
    // straight key holds the line down.
    if (down == lineDown_) return;
    lineDown_ = down;
    edges_.push_back({atUs, down});
}

std::vector<KeyEdge> IambicKeyer::TakeEdges() {
    std::vector<KeyEdge> edges;
    edges.swap(edges_);
    return edges;
}

}  // namespace keylark
