#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelvur {

// What the command line asks of the program, read before the toolkit starts: the
// program's own options, and the toolkit's options that it passes on (-platform,
// -display, -style and the others that QGuiApplication and QApplication take, with
// one dash or two).
struct CommandLine {
    enum class Action {
        Run,     // open the window
        Help,    // print helpText() and end
        Version, // print versionText() and end
        Refuse,  // print refusalText(refused) and end: not an option of ours or Qt's
    };
    Action action = Action::Run;
    QString refused;           // the argument not understood
    bool missingValue = false; // `refused` is a toolkit option without its value
    QByteArray platform;       // the -platform given, if any
    QByteArray display;        // the -display given, if any
};
CommandLine readCommandLine(const QList<QByteArray> &arguments); // without the program's name

// The program's words on the terminal, each ending in a line break.
QString helpText();
QString versionText();
QString refusalText(const QString &argument, bool missingValue);
QString noDisplayText();
QString displayRefusedText(const QString &display);

// Exit codes: 0 for --help and --version; these otherwise.
constexpr int NoDisplayExit = 1;
constexpr int UsageExit = 2;

// Whether the toolkit's platform plugin has a display to speak to, as far as can be
// told without starting it: the platform asked for (the -platform given, else
// QT_QPA_PLATFORM, else the desktop's own: Wayland or X11) and the display it needs
// named. A display that is named but cannot be reached is found only when the
// platform starts (PlatformStart).
bool displayNamed(const CommandLine &line);

// The display that the platform will speak to, for the person: ":0", "wayland-0".
QString displayName(const CommandLine &line);

// Held while the toolkit's application object is made: should its platform plugin
// fail to start (a display that refuses or is gone), the program says so in Swedish
// on stderr and ends with NoDisplayExit instead of the toolkit's abort. The toolkit's
// own messages of the start are held back and passed on once it has started.
class PlatformStart {
public:
    explicit PlatformStart(const CommandLine &line);
    ~PlatformStart();
    PlatformStart(const PlatformStart &) = delete;
    PlatformStart &operator=(const PlatformStart &) = delete;
};

} // namespace zelvur
