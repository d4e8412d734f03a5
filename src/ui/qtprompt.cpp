#include "ui/qtprompt.h"

#include "ui/placement.h"
#include "ui/savedialog.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <functional>

namespace ui {

namespace {
// The caption of every message box.
const QString kAppTitle = QStringLiteral("Vorlin");

// A message box centred over the window it belongs to, or, while that has
// never been shown (the message at start-up), over the middle of the screen
// where the window will appear. Qt's own placement would use the hidden
// window's unset position and guess at frames.
class OwnedMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override
    {
        // Sizes the box to its text first.
        QMessageBox::showEvent(event);
        if (event->spontaneous())
            return;
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        const QScreen* s = owner ? owner->screen() : screen();
        if (!s)
            return;
        const QRect workArea = s->availableGeometry();
        const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : workArea;
        move(centredFramePosition(frameGeometry().size(), over, workArea));
    }
};
// A box of owner's, set up further by setUp, shown until closed: the
// button it was closed with.
int showBox(QWidget* owner, const QString& prompt, QMessageBox::StandardButtons buttons,
            const std::function<void(QMessageBox&)>& setUp)
{
    // The texts carry CR LF line breaks; the box wants plain line feeds.
    QString shown = prompt;
    shown.replace(platform::kLineBreak, QStringLiteral("\n"));
    OwnedMessageBox box(QMessageBox::NoIcon, kAppTitle, shown, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    if (owner)
        box.setWindowIcon(owner->windowIcon());
    setUp(box);
    return box.exec();
}

} // namespace

QWidget* QtPrompt::owner() const
{
    return m_window ? m_window.data() : QApplication::activeWindow();
}

void QtPrompt::messageBox(const QString& prompt)
{
    showBox(owner(), prompt, QMessageBox::Ok, [](QMessageBox&) {});
}

bool QtPrompt::question(const QString& prompt)
{
    return showBox(owner(), prompt, QMessageBox::Yes | QMessageBox::No, [](QMessageBox& box) {
               box.setObjectName(QStringLiteral("question"));
               box.setDefaultButton(QMessageBox::No);
               box.setEscapeButton(QMessageBox::No);
           }) == QMessageBox::Yes;
}

QString QtPrompt::saveDialog(const commands::SaveDialogRequest& r)
{
    return SaveDialog(r.owner, r.filter, r.title, r.initialDir, r.defaultName);
}

std::optional<QString> QtPrompt::textLine(const commands::TextRequest& r)
{
    QWidget* parent = r.owner ? r.owner : owner();
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("textLine"));
    dialog.setWindowTitle(r.title.isEmpty() ? kAppTitle : r.title);
    if (parent)
        dialog.setWindowIcon(parent->windowIcon());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(r.label);
    dialog.setTextValue(r.text);
    // The line edit exists once the mode is set; the bound is the field's, so
    // that no more can be typed than is kept.
    if (auto* edit = dialog.findChild<QLineEdit*>(); edit && r.maxLength > 0)
        edit->setMaxLength(r.maxLength);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void QtPrompt::processPendingEvents()
{
    QCoreApplication::processEvents();
}

} // namespace ui
