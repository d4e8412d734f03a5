#pragma once
// The dialog that asks where to save a file.

#include <QString>

class QWidget;

// The chosen full path, or the empty text when the user cancels.
[[nodiscard]] QString SaveDialog(QWidget* owner, const QString& filter, const QString& title,
                                 const QString& initDir, const QString& defaultFilename);
