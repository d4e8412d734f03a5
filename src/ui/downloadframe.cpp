#include "ui/downloadframe.h"

#include "ui/layout.h"
#include "ui/linkview.h"
#include "ui/webmodule.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace ui {

DownloadFrame::DownloadFrame(QWidget* parent, Window window)
    : QGroupBox(parent)
    , m_window(std::move(window))
{
    place(this, places::Frame2);
    setTitle(ui::downloadSiteName());
    m_label8 = place<QLabel>(this, places::Label8);
    m_label8->setText(
        tr("To download a save state, simply click on it from the below list. Please note that you "
           "must be connected to the internet for this feature to work! Once downloaded, unzip to "
           "your sstates directory."));
    m_label8->setAlignment(Qt::AlignCenter);
    m_label8->setWordWrap(true);
    m_command1 = placeButton(this, places::Command1, tr("Refresh"));
    m_webBrowser1 = place<QWidget>(this, places::WebBrowser1);
    layOut();
    connect(m_command1, &QPushButton::clicked, this, [this] { reload(); });
}

DownloadFrame::~DownloadFrame() = default;

void DownloadFrame::navigate(const QUrl& url)
{
    if (!m_web) {
        // Opaque, so that nothing of the frames beneath shows through.
        setAutoFillBackground(true);
        // The strip below the page, free for a download's progress.
        auto* strip = place<QWidget>(this, places::downloadStrip);
        strip->hide();
        m_web = ui::openWebView(ui::webModulePath(m_window.programDir),
                                {m_webBrowser1, strip, m_window.tell, m_window.downloaded});
        if (!m_web)
            m_web = std::make_unique<LinkView>(m_webBrowser1, m_window.tell);
        ui::sendFileDropsTo(m_webBrowser1, m_window.drops);
    }
    m_web->navigate(url);
}

bool DownloadFrame::downloading() const
{
    return m_web && m_web->downloading();
}

void DownloadFrame::reload()
{
    if (m_web)
        m_web->reload();
}

void DownloadFrame::changeEvent(QEvent* event)
{
    // The window's font may be set before the controls exist.
    if (event->type() == QEvent::FontChange && m_label8)
        layOut();
    QGroupBox::changeEvent(event);
}

void DownloadFrame::layOut()
{
    // The text takes as many lines as its font needs and the button at least
    // a line of its caption; both push what lies below them down, and the
    // page starts below the button (the designed places overlap by a pixel)
    // and ends where it was designed to.
    const auto rect = [](const Twips& at) {
        return QRect(twipsToPixels(at.left), twipsToPixels(at.top), twipsToPixels(at.width),
                     twipsToPixels(at.height));
    };
    const QRect designedText = rect(places::Label8);
    QRect text = designedText;
    text.setHeight(std::max(text.height(), m_label8->heightForWidth(text.width())));
    m_label8->setGeometry(text);

    QRect refresh = rect(places::Command1);
    refresh.translate(0, text.height() - designedText.height());
    refresh.setHeight(std::max(refresh.height(), m_command1->fontMetrics().height() + 2));
    m_command1->setGeometry(refresh);

    QRect page = rect(places::WebBrowser1);
    page.setTop(std::max(page.top(), refresh.bottom() + 1));
    m_webBrowser1->setGeometry(page);
}

} // namespace ui
