#include "ui/slotbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <cmath>

namespace ui {

bool drawsSmoothly(qreal devicePixelRatio)
{
    return std::abs(devicePixelRatio - std::round(devicePixelRatio)) > 0.01;
}

SlotBox::SlotBox(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Reached with Tab, like every other control; a click opens the menu
    // and needs no focus.
    setFocusPolicy(Qt::TabFocus);
}

void SlotBox::setImage(const QImage& image)
{
    m_image = image;
    update();
}

bool SlotBox::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        emit toolTipAboutToShow();
    return QWidget::event(event);
}

void SlotBox::paintEvent(QPaintEvent*)
{
    // Shown at 128 x 96 logical pixels. At whole densities each image pixel
    // becomes a block of screen pixels, never a blur; in between, blocks
    // would be one or two screen pixels wide by turns.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, drawsSmoothly(devicePixelRatioF()));
    painter.drawImage(rect(), m_image);
    // Drawn on the screen only: the box's picture, which is what gets
    // saved, stays as it is.
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(QPalette::Base);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void SlotBox::keyPressEvent(QKeyEvent* event)
{
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const bool menuKey =
        event->key() == Qt::Key_Menu ||
        (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter));
    if (shiftF10 || menuKey) {
        event->accept();
        emit menuRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SlotBox::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton b = event->button();
    m_pressed = b == Qt::LeftButton || b == Qt::RightButton ? b : Qt::NoButton;
    m_pressedAt = event->position().toPoint();
}

void SlotBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed != Qt::LeftButton || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_pressedAt).manhattanLength() <
        QApplication::startDragDistance())
        return;
    m_pressed = Qt::NoButton;
    emit dragStarted();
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
