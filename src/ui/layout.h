#pragma once
// Where every control of the window lies: its place and size in twips
// (1/1440 inch) within its container, as designed, and the one conversion to
// the window's logical pixels, 15 twips to a pixel.

#include <QFont>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;

namespace ui {

[[nodiscard]] int twipsToPixels(int twips);

// A control's name (its objectName) and its rectangle in twips.
struct Twips {
    const char* name;
    int left, top, width, height;
};

namespace places {
// The window's client area.
inline constexpr int kClientWidth = 6615;
inline constexpr int kClientHeight = 6975;

// In the window.
inline constexpr Twips cmdDownload{"cmdDownload", 120, 120, 6255, 495};
inline constexpr Twips Frame1{"Frame1", 120, 720, 6315, 3975};
inline constexpr Twips txtStatus{"txtStatus", 120, 4800, 6375, 375};
inline constexpr Twips Frame3{"Frame3", 120, 5280, 6375, 1575};
inline constexpr Twips Frame2{"Frame2", 120, 720, 6375, 6135};
// The placeholder boxes lie below the client area and are never shown.
inline constexpr std::array<Twips, 5> freeslots{{
    {"freeslot1", 240, 7200, 1980, 1500},
    {"freeslot2", 240, 7200, 1980, 1500},
    {"freeslot3", 240, 7200, 1980, 1500},
    {"freeslot4", 240, 7200, 1980, 1500},
    {"freeslot5", 240, 7200, 1980, 1500},
}};

// In Frame1: the game list, and each slot's caption with its box beneath.
inline constexpr Twips Label7{"Label7", 120, 240, 1935, 255};
inline constexpr Twips List2{"List2", 120, 480, 1935, 1425};
inline constexpr std::array<Twips, 5> slotLabels{{
    {"Label1", 2160, 240, 1935, 255},
    {"Label2", 4200, 240, 1935, 255},
    {"Label3", 120, 2040, 1935, 255},
    {"Label4", 2160, 2040, 1935, 255},
    {"Label6", 4200, 2040, 1935, 255},
}};
inline constexpr std::array<Twips, 5> slotBoxes{{
    {"slot1", 2160, 480, 1920, 1440},
    {"slot2", 4200, 480, 1920, 1440},
    {"slot3", 120, 2280, 1920, 1440},
    {"slot4", 2160, 2280, 1920, 1440},
    {"Slot5", 4200, 2280, 1920, 1440},
}};

// In Frame3.
inline constexpr Twips cmdRunePSXe{"cmdRunePSXe", 120, 360, 3015, 495};
inline constexpr Twips cmdExport{"cmdExport", 3240, 360, 3015, 495};
inline constexpr Twips cmdrunepsxe2{"cmdrunepsxe2", 120, 960, 3015, 495};
inline constexpr Twips cmdAbout{"cmdAbout", 3240, 960, 3015, 495};

// In Frame2, the download panel: its text, its button, the page, and below
// the page the strip where a download's progress shows.
inline constexpr Twips Label8{"Label8", 120, 360, 6135, 615};
inline constexpr Twips Command1{"Command1", 120, 1080, 6135, 255};
inline constexpr Twips WebBrowser1{"WebBrowser1", 120, 1320, 6135, 4575};
inline constexpr Twips downloadStrip{"downloadStrip", 120, 1320 + 4575, 6135, 240};
} // namespace places

// Gives the widget its name and its place in its container.
void place(QWidget* widget, const Twips& at);

// Creates a child control of parent named and placed as the table says.
template <typename W> W* place(QWidget* parent, const Twips& at)
{
    auto* w = new W(parent);
    place(w, at);
    return w;
}

// The designed face, with the system's sans-serif where it is absent.
[[nodiscard]] QFont windowFont();

// A caption, centred and bold, placed as the table says.
QLabel* placeLabel(QWidget* parent, const Twips& at, const QString& text, bool underline = false);

// A button placed as the table says, never its window's default.
template <typename B = QPushButton>
B* placeButton(QWidget* parent, const Twips& at, const QString& caption)
{
    auto* b = place<B>(parent, at);
    b->setText(caption);
    b->setAutoDefault(false);
    return b;
}

} // namespace ui
