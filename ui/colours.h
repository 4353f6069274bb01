#pragma once

#include <QColor>

#include "keying/sequencer_ports.h"

namespace keylark {

// The window's colours: the fixed ones by their RGB values, the two system colours from the
// application's palette.
QColor ToQColor(Colour colour);

}  // namespace keylark
