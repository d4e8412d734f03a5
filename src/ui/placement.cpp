/*
 * Centres a window, frame included, on its screen's work area. showCentred() places it before
 * showing it and leaves a PlaceWhenFramed on it as an event filter, which places it once more if
 * the frame margins turn out to differ from those first measured. The arithmetic is in
 * centredFramePosition(), which treats the two axes alike and touches no widget.
 */
#include "ui/placement.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {
// One axis: centred over [overStart, overStart + overLength), then moved
// inside [areaStart, areaStart + areaLength), the start winning.
int centredStart(int overStart, int overLength, int areaStart, int areaLength, int length)
{
    const int centred = overStart + (overLength - length) / 2;
    // In an area from 0 to 1000, a length of 600 centred over 800 to 1200 would start at 700 and
    // is pulled back to 400. A length of 1200 gives min(-100, -200) = -200, which max() raises to
    // 0.
    return std::max(areaStart, std::min(centred, areaStart + areaLength - length));
}

QMargins frameMargins(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void placeCentred(QWidget& window)
{
    // Without a screen the window stays where it is.
    if (const QScreen* s = window.screen()) {
        const QRect workArea = s->availableGeometry();
        window.move(centredFramePosition(window.frameGeometry().size(), workArea, workArea));
    }
}

// Places the window again, once, when its frame arrives.
class PlaceWhenFramed : public QObject {
  public:
    PlaceWhenFramed(QWidget& window)
        : QObject(&window)
        , m_placedWithMargins(frameMargins(window))
    {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            window->isVisible() && frameMargins(*window) != m_placedWithMargins) {
            // Removed before placing, since the move sends another Move event that would come back
            // here. The object is still running its own handler, hence deleteLater().
            window->removeEventFilter(this);
            deleteLater();
            placeCentred(*window);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    const QMargins m_placedWithMargins;
};
} // namespace

QPoint centredFramePosition(const QSize& frameSize, const QRect& over, const QRect& workArea)
{
    return {centredStart(over.left(), over.width(), workArea.left(), workArea.width(),
                         frameSize.width()),
            centredStart(over.top(), over.height(), workArea.top(), workArea.height(),
                         frameSize.height())};
}

void showCentred(QWidget* window)
{
    placeCentred(*window);
    // Made before show(), so that it records the margins the first placing used. The window owns
    // it and frees it if the margins never change.
    new PlaceWhenFramed(*window);
    window->show();
}

} // namespace ui
