// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/ui_text.h"

#include <utility>

namespace keylark {

// Holds a text as a source with arguments and composes it only when asked, so the language can be
// chosen at that point. The two pointers are stored as given, so the strings must outlive the
// text.
UiText UiText::Source(const char* context, const char* source) {
    UiText text;
    text.context_ = context;
    text.source_ = source;
    return text;
}

// Works on a copy, so one text can be filled several times with different arguments.
UiText UiText::Arg(UiText arg) const& {
    UiText copy = *this;
    return std::move(copy).Arg(std::move(arg));
}

UiText UiText::Arg(UiText arg) && {
    args_.push_back(std::move(arg));
    return std::move(*this);
}

std::string UiText::Compose(const Translate& translate) const {
    if (source_ == nullptr) return plain_;
    const std::string pattern = translate ? translate(context_, source_) : std::string(source_);
    // %1 ... %9 are the arguments in order; a % before anything else stands as it is.
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            // "%2: %1" with the arguments a and b gives "b: a", while a %3 would stay as written.
            // Inserted text is not scanned again, so a %1 inside an argument survives.
            if (n < args_.size()) {
                out += args_[n].Compose(translate);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace keylark
