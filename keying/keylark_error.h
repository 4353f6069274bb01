// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <stdexcept>
#include <string>

namespace keylark {

// A failure that the running handler cannot recover from. The message is UTF-8 and is shown to
// the user as it stands (the one place that catches these adds the closing full stop).
class KeylarkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace keylark
