#include "commandline.h"
#include "credentials.h"
#include "passwordprompt.h"
#include "platform.h"
#include "printerdialog.h"
#include "printmessages.h"
#include "toolkittranslation.h"
#include "windowicon.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

int say(std::FILE *stream, const QString &text, int exitCode) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    return exitCode;
}

} // namespace

int main(int argc, char *argv[]) {
    // The command line and the display are looked at before the toolkit starts: its
    // own answer to a display that is missing is an English line and an abort.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(argv[i]);
    const zelvur::CommandLine line = zelvur::readCommandLine(arguments);
    switch (line.action) {
    case zelvur::CommandLine::Action::Help:
        return say(stdout, zelvur::helpText(), 0);
    case zelvur::CommandLine::Action::Version:
        return say(stdout, zelvur::versionText(), 0);
    case zelvur::CommandLine::Action::Refuse:
        return say(stderr, zelvur::refusalText(line.refused, line.missingValue), zelvur::UsageExit);
    case zelvur::CommandLine::Action::Run:
        break;
    }
    if (!zelvur::displayNamed(line))
        return say(stderr, zelvur::noDisplayText(), zelvur::NoDisplayExit);

    std::optional<zelvur::PlatformStart> starting(line);
    QApplication app(argc, argv);
    starting.reset();
    QGuiApplication::setDesktopFileName(u"se.zelvur.Zelvur"_s);
    QApplication::setWindowIcon(zelvur::windowIcon());

    // Qt's own texts (the message box's button, the printer dialog) in Swedish.
    zelvur::installSwedishToolkitTexts(app);

    zelvur::QtMessageBoxes messageBoxes;
    zelvur::QtPrinterDialog printerDialog(zelvur::fileRefusalText);
    zelvur::ZelvurWindow window({messageBoxes});
    // The print system's password, asked in Swedish over the window.
    zelvur::QtPasswordPrompt passwordPrompt(&window);
    zelvur::cups::Credentials credentials(passwordPrompt);
    zelvur::WindowPrinting printing(window, printerDialog); // the print button, Command1
    printing.printing().setCredentials(&credentials);
    window.show();
    // Where no window manager activates a new window (a till with only an X
    // server), nothing else would give it the keyboard, and no focus change
    // would ever be seen.
    window.activateWindow();
    return app.exec();
}
