/*
 * Fills the panel's container with one label whose link opens in the system's web browser.
 * navigate() only sets the text; the browser starts when the link is activated, and tell gets a
 * message if that fails.
 */
#include "ui/linkview.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

LinkView::LinkView(QWidget* container, std::function<void(const QString&)> tell)
    : m_label(new QLabel(container))
{
    m_label->setObjectName(QStringLiteral("downloadLink"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::RichText);
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    // The label is the connection's context and the lambda holds its own tell, so the handler uses
    // nothing of the LinkView.
    QObject::connect(
        m_label, &QLabel::linkActivated, m_label, [tell = std::move(tell)](const QString& link) {
            const QUrl url(link);
            if (!QDesktopServices::openUrl(url))
                tell(QCoreApplication::translate("Ui", "No web browser could be started for %1")
                         .arg(url.toString()));
        });
    m_label->show();
}

void LinkView::navigate(const QUrl& url)
{
    // The address goes into rich text, once inside a quoted attribute, where a bare quote or
    // ampersand could be read as markup.
    const QString address = url.toString().toHtmlEscaped();
    m_label->setText(QCoreApplication::translate(
                         "Ui", "The page cannot be shown inside this window. Open it in your "
                               "web browser:<br><br><a href=\"%1\">%1</a>")
                         .arg(address));
}

} // namespace ui
