#pragma once
// One slot's picture box: paints its 128 x 96 picture and says when it was
// clicked, with which button.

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

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QImage m_image;
    Qt::MouseButton m_pressed = Qt::NoButton;
};

} // namespace ui
