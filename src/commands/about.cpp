#include "commands/about.h"

#include "commands/prompt.h"

#include <QCoreApplication>
#include <QStringList>

namespace commands {

QString aboutText()
{
    // The credits name projects this program is built on: Qt's image writer
    // writes our BMP files, Chromium shows the download page, Debian, CMake
    // and GCC build and package it.
    const QStringList paragraphs = {
        QCoreApplication::translate("About", "Vorlin version 1.5"),
        QCoreApplication::translate("About",
                                    "Big thanks to the Qt Project for all the info about DIB's!"),
        QCoreApplication::translate(
            "About", "Thanks to:- the Chromium project, the Debian project, the CMake "
                     "developers, the GCC developers, and everyone else that hangs out on "
                     "IRC who's names I've either forgotten, or can't facking spell! :P")};
    return paragraphs.join(platform::kLineBreak + platform::kLineBreak);
}

void ShowAbout(Prompt& prompt)
{
    prompt.messageBox(aboutText());
}

} // namespace commands
