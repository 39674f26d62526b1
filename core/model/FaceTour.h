#pragma once

// Geometry of the automatic pan-and-zoom: where a rectangle of the face
// picture lands in the frame at a zoom, and the order in which a camera
// visits several faces.

#include <vector>

#include "platform/win/Types.h"

struct FramePlacement {
    double cx = 0, cy = 0;  // key-frame centre
    double hx = 0, hy = 0;  // half range of the centre that keeps the rectangle in view
};

// rect in face-picture pixels; (frameW, frameH) the frame box, (picW, picH)
// the face picture. Centred: the rectangle in the middle of the frame;
// bounded: the middle of the centres that keep it (and the picture edge) in view.
FramePlacement PlaceInFrame(const RECT& rect, double z, bool bounded, double frameW, double frameH,
                            double picW, double picH);

// Two or more faces in visiting order: faces far off the median size are
// dropped, heavily overlapping ones merged, the rest toured from the face
// nearest the top-left corner.
void OrderFaces(const std::vector<RECT>& faces, std::vector<RECT>& out);

// An order of all n faces starting at start; d is n x n, row-major.
std::vector<int> PlanFaceTour(int n, const std::vector<int>& d, int start);
