#pragma once
// One slot's picture box: paints its 128 x 96 picture, says when it was
// clicked, with which button, when the keyboard asks for its menu, and when
// the pointer starts to drag it away.

#include <QImage>
#include <QWidget>

namespace ui {

class SlotBox : public QWidget {
    Q_OBJECT

  public:
    explicit SlotBox(QWidget* parent = nullptr);

    [[nodiscard]] const QImage& image() const { return m_image; }
    void setImage(const QImage& image);

  signals:
    // A press and a release of the left or the right button within the box.
    void clicked(Qt::MouseButton button);
    // The menu key, Shift+F10 or Return while the box has the focus.
    void menuRequested();
    // The left button held and moved past the drag distance: the slot is
    // being dragged. The release that ends it is no click.
    void dragStarted();
    // Its tooltip is about to show: what is costly to know is added now.
    void toolTipAboutToShow();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QImage m_image;
    Qt::MouseButton m_pressed = Qt::NoButton;
    QPoint m_pressedAt;
};

// How the picture is scaled onto the screen: whole multiples of the
// device pixel ratio block by block, anything else smoothly, so that no
// column or row of the picture is drawn wider than another.
[[nodiscard]] bool drawsSmoothly(qreal devicePixelRatio);

} // namespace ui
