#pragma once

#include <QFont>

namespace vestrak::ui {

// The font of every window: a sans-serif face at 11 pixels, the size the
// windows' pixel layouts are drawn for. Liberation Sans (Arial's metrics)
// fits them best; without it the system's sans-serif face stands in.
QFont WindowFont();

}  // namespace vestrak::ui
