#pragma once

#include <vector>

#include "platform/win/Types.h"

class CSlide;

// The list that holds a slide: an album, or an album view.
class ISlideContainer {
public:
    // Transition time of the slide that follows the given one.
    virtual double GetSlideTime(const CSlide* slide) const = 0;
    virtual void AppendSlides(std::vector<CSlide*>& list, BOOL selectedOnly) const = 0;
    virtual int IndexOfSlide(const CSlide* slide) const = 0;
    virtual int GetCount() const = 0;

protected:
    ~ISlideContainer() = default;
};
