#include "ui/layout.h"

namespace ui {

namespace {
constexpr int kTwipsPerPixel = 15;
}

int twipsToPixels(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

void place(QWidget* widget, const Twips& at)
{
    widget->setObjectName(QString::fromLatin1(at.name));
    widget->setGeometry(twipsToPixels(at.left), twipsToPixels(at.top), twipsToPixels(at.width),
                        twipsToPixels(at.height));
}

} // namespace ui
