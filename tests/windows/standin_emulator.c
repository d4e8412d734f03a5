/* A stand-in for the emulator on Windows: records how it was started and
 * ends. The log goes to the file named by VORLIN_STANDIN_LOG, or beside the
 * program as started.log, in UTF-8, one item to a line:
 *   cwd=<working directory>
 *   show=<STARTUPINFO wShowWindow, or "default" when the starter set none>
 *   arg=<each argument after the program's own name>
 * It is written to a temporary file first and renamed into place, so a
 * reader never sees half a log. Then, where VORLIN_STANDIN_SAVE names a
 * file, it saves "played" there in place, as the emulator saves a slot; it
 * ends with VORLIN_STANDIN_EXIT where that is set. */
#include <windows.h>
// windows.h first: the other Windows headers build on it.
#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

static void put(FILE* f, const char* key, const wchar_t* value)
{
    char utf8[4 * 32768];
    int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, NULL, NULL);
    fprintf(f, "%s=%s\n", key, n > 0 ? utf8 : "?");
}

int wmain(void)
{
    static wchar_t log[32768], tmp[32768], cwd[32768];
    if (!GetEnvironmentVariableW(L"VORLIN_STANDIN_LOG", log, 32768)) {
        DWORD n = GetModuleFileNameW(NULL, log, 32768);
        while (n > 0 && log[n - 1] != L'\\' && log[n - 1] != L'/')
            --n;
        wcscpy(log + n, L"started.log");
    }
    swprintf(tmp, 32768, L"%ls.tmp", log);

    FILE* f = _wfopen(tmp, L"wb");
    if (!f)
        return 2;
    GetCurrentDirectoryW(32768, cwd);
    put(f, "cwd", cwd);

    STARTUPINFOW si;
    GetStartupInfoW(&si);
    if (si.dwFlags & STARTF_USESHOWWINDOW)
        fprintf(f, "show=%u\n", (unsigned)si.wShowWindow);
    else
        fprintf(f, "show=default\n");

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i)
        put(f, "arg", argv[i]);
    if (fclose(f) != 0)
        return 2;
    if (!MoveFileExW(tmp, log, MOVEFILE_REPLACE_EXISTING))
        return 2;

    static wchar_t save[32768], code[32];
    if (GetEnvironmentVariableW(L"VORLIN_STANDIN_SAVE", save, 32768)) {
        FILE* s = _wfopen(save, L"wb");
        if (!s || fputs("played", s) < 0 || fclose(s) != 0)
            return 2;
    }
    if (GetEnvironmentVariableW(L"VORLIN_STANDIN_EXIT", code, 32))
        return _wtoi(code);
    return 0;
}
