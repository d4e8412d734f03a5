// Qt's own file dialog stands in for the system's here and selects the
// proposed name itself.

#include "platform/dialog.h"

namespace platform {

bool selectProposedName(const QString&, const QString&)
{
    return true;
}

} // namespace platform
