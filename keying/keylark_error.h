// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "keying/ui_text.h"

namespace keylark {

// A failure that the running handler cannot recover from. Its message is a text the program
// shows (keying/ui_text.h): what() is that text as written (Chinese, UTF-8); the one place that
// catches these shows it in the chosen language and adds the closing full stop.
class KeylarkError : public std::runtime_error {
  public:
    explicit KeylarkError(UiText text)
        : std::runtime_error(text.Compose()),
          text_(std::make_shared<const UiText>(std::move(text))) {}

    const UiText& Text() const { return *text_; }

  private:
    std::shared_ptr<const UiText> text_;
};

// The message of a caught failure: a KeylarkError's text, any other failure's what() as it stands.
inline UiText MessageOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const KeylarkError*>(&e)) return own->Text();
    return UiText(e.what());
}

}  // namespace keylark
