/*
 * Turns entries of the twips tables into named, placed widgets: place() sets name and geometry,
 * and placeLabel() adds a caption's text and font on top.
 */
#include "ui/layout.h"

#include <QLabel>

namespace ui {

namespace {
constexpr int kTwipsPerPixel = 15;
}

int twipsToPixels(int twips)
{
    // Adding 7 before dividing rounds to the nearest pixel for lengths of zero or more: 7 twips
    // give 14 / 15 = 0, and 8 give 15 / 15 = 1.
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

void place(QWidget* widget, const Twips& at)
{
    widget->setObjectName(QString::fromLatin1(at.name));
    widget->setGeometry(twipsToPixels(at.left), twipsToPixels(at.top), twipsToPixels(at.width),
                        twipsToPixels(at.height));
}

QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

QLabel* placeLabel(QWidget* parent, const Twips& at, const QString& text, bool underline)
{
    auto* l = place<QLabel>(parent, at);
    l->setText(text);
    l->setAlignment(Qt::AlignCenter);
    QFont font = windowFont();
    font.setBold(true);
    font.setUnderline(underline);
    l->setFont(font);
    return l;
}

} // namespace ui
