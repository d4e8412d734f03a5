#pragma once
// The download panel without its web view module: the site's address as a
// link that opens in the system's web browser.

#include "ui/webmodule.h"

class QLabel;

namespace ui {

class LinkView : public ui::WebView {
  public:
    LinkView(QWidget* container, std::function<void(const QString&)> tell);

    void navigate(const QUrl& url) override;
    // There is no page to reload: the link always leads to the start page.
    void reload() override {}

  private:
    QLabel* m_label;
};

} // namespace ui
