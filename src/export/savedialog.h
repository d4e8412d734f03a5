#pragma once
// The dialog that asks where to save a file.

#include <QString>
#include <QStringList>

class QWidget;

// The filter text "description|pattern|description|pattern[|]" as the classic
// pair list: description NUL pattern NUL ... ended by one more NUL. A closing
// "|" may be present or not; the empty filter gives a list of no pairs.
[[nodiscard]] QString convertFilter(const QString& filter);

// The same pairs as name filters for Qt's file dialog, one per pair.
[[nodiscard]] QStringList nameFilters(const QString& filter);

// The chosen full path, or the empty text when the user cancels.
[[nodiscard]] QString SaveDialog(QWidget* owner, const QString& filter, const QString& title,
                                 const QString& initDir, const QString& defaultFilename);
