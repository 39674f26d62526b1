#pragma once

// Strips of caption effects for effect_strips: a two-line outlined caption
// animated by the effect through the engine's caption layer on an offline
// clock, each chosen frame laid over a backdrop.

#include <QImage>

#include "Effects/IEffect.h"

// Draws five frames of a caption of n frames, two of each moving phase and
// one held, into strip (slots w wide with gap pixels between them). False when the caption
// cannot be made.
bool DrawCaptionStrip(IGlyphra* effect, int w, int h, int n, int gap, QImage& strip);
