// The system's save dialog, reached through the window that has the focus:
// Qt gives no handle of it.

#include "platform/dialog.h"

#include <qt_windows.h>

namespace platform {

namespace {

QString windowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    QString text(length, Qt::Uninitialized);
    const int got = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(qMax(got, 0));
    return text;
}

bool isEditBox(HWND window)
{
    wchar_t name[8] = {};
    return GetClassNameW(window, name, 8) > 0 && lstrcmpiW(name, L"Edit") == 0;
}

} // namespace

bool selectProposedName(const QString& title, const QString& name)
{
    // The focus of this thread, the one whose loop runs the dialog.
    HWND focus = GetFocus();
    HWND top = focus ? GetAncestor(focus, GA_ROOT) : nullptr;
    if (!top || !IsWindowVisible(top) || windowText(top) != title)
        return false;
    if (isEditBox(focus) && windowText(focus) == name) {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        if (start == end)
            SendMessageW(focus, EM_SETSEL, 0, -1);
    }
    return true;
}

} // namespace platform
