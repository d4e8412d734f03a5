#include "ui/slotbox.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

SlotBox::SlotBox(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SlotBox::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void SlotBox::paintEvent(QPaintEvent*)
{
    // Shown at 128 x 96 logical pixels; on a dense screen each image pixel
    // becomes a block of screen pixels, never a blur.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), m_image);
}

void SlotBox::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton b = event->button();
    m_pressed = b == Qt::LeftButton || b == Qt::RightButton ? b : Qt::NoButton;
}

void SlotBox::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed != Qt::NoButton && m_pressed == event->button() &&
                       rect().contains(event->position().toPoint());
    m_pressed = Qt::NoButton;
    if (click)
        emit clicked(event->button());
}

// The second press of a double click starts no click of its own.
void SlotBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
}

} // namespace ui
