#include "ui/qtplatform.h"

#include "ui/savedialog.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {
// The caption of every message box.
const QString kAppTitle = QStringLiteral("Vorlin");
} // namespace

void QtPlatform::messageBox(const QString& prompt)
{
    // The texts carry CR LF line breaks; the box wants plain line feeds.
    QString shown = prompt;
    shown.replace(platform::kLineBreak, QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, kAppTitle, shown, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString QtPlatform::saveDialog(const platform::SaveDialogRequest& r)
{
    return SaveDialog(r.owner, r.filter, r.title, r.initialDir, r.defaultName);
}

void QtPlatform::processPendingEvents()
{
    QCoreApplication::processEvents();
}

} // namespace ui
