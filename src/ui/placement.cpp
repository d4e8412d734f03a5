#include "ui/placement.h"

#include <algorithm>

namespace ui {

namespace {
// One axis: centred over [overStart, overStart + overLength), then moved
// inside [areaStart, areaStart + areaLength), the start winning.
int centredStart(int overStart, int overLength, int areaStart, int areaLength, int length)
{
    const int centred = overStart + (overLength - length) / 2;
    return std::max(areaStart, std::min(centred, areaStart + areaLength - length));
}
} // namespace

QPoint centredFramePosition(const QSize& frameSize, const QRect& over, const QRect& workArea)
{
    return {centredStart(over.left(), over.width(), workArea.left(), workArea.width(),
                         frameSize.width()),
            centredStart(over.top(), over.height(), workArea.top(), workArea.height(),
                         frameSize.height())};
}

} // namespace ui
