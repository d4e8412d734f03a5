#pragma once
// The platform of the running program: real message boxes and dialogs.

#include "platform/platform.h"

namespace ui {

class QtPlatform : public platform::Platform {
  public:
    void messageBox(const QString& prompt) override;
    QString saveDialog(const platform::SaveDialogRequest& request) override;
    void processPendingEvents() override;
};

} // namespace ui
