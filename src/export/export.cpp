#include "export/export.h"

#include "ui/platform.h"

namespace exporting {

void SaveSlotImage(Platform&, QWidget*, const QImage&) {}

void DeleteSlotState(Platform&, const QString&, const QString&, int,
                     const std::function<void()>&)
{
}

void ExportAllSlots(Platform&, const QString&, const QString&, const std::array<QImage, 5>&) {}

} // namespace exporting
