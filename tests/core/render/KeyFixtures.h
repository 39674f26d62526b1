#pragma once

// The key-frame tests' own model: the easing curves written out from their
// definitions (apart from the renderer's), and a key-frame record made from
// its fields in the order a table gives them.

#include <cmath>

#include "Effects/IEffect.h"

namespace keytest {

// The eased fraction g' of a stretch at fraction g.
inline double Eased(int kind, double g) {
    if (kind == 1)
        return 0.5 - 0.5 * std::cos(g * M_PI);
    if (kind == 2)
        return g * g;
    if (kind == 3)
        return g * (2 - g);
    return g;
}

// Time 0..1, easing of the stretch after it, the centre's offset in
// fractions of the frame (y upwards), zoom 1 = fitted, rotation in half
// turns counter-clockwise, opacity 0..1.
inline KeyFrame Key(double time, int easing, double x, double y, double scale, double rotation,
                    double opacity) {
    KeyFrame k;
    k.time = time;
    k.easing = easing;
    k.x = x;
    k.y = y;
    k.scale = scale;
    k.rotation = rotation;
    k.opacity = opacity;
    return k;
}

}  // namespace keytest
