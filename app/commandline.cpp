/*
 * Settles what the arguments ask for and whether a display is named, and words the answers for the
 * terminal. readCommandLine() turns the arguments into a CommandLine; displayNamed() and
 * displayName() then weigh it against the environment, both through platformOf(). PlatformStart
 * brackets the making of the application object: its constructor installs holdOrEnd() as the
 * message handler, and its destructor puts the earlier handler back and replays what was held.
 * They share the one global Start, so at most one PlatformStart may exist at a time.
 */
#include "commandline.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageLogger>
#include <QMutex>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// The toolkit's own options: those that take a value, and those that do not.
constexpr QByteArrayView ToolkitValueOptions[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
constexpr QByteArrayView ToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb"};

template <std::size_t N> bool oneOf(QByteArrayView name, const QByteArrayView (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

CommandLine only(CommandLine::Action action) {
    CommandLine line;
    line.action = action;
    return line;
}

CommandLine refuse(const QByteArray &argument, bool missingValue = false) {
    CommandLine line = only(CommandLine::Action::Refuse);
    line.refused = QString::fromLocal8Bit(argument);
    line.missingValue = missingValue;
    return line;
}

// A variable that is unset and one that is set but empty both come back empty, so the callers
// treat them alike.
QByteArray environment(const char *name) {
    return qgetenv(name);
}

bool isWayland(QByteArrayView platform) {
    return platform.startsWith("wayland");
}

bool waylandNamed() {
    if (!environment("WAYLAND_DISPLAY").isEmpty())
        return true;
    // Without WAYLAND_DISPLAY, libwayland speaks to the compositor's default socket.
    const QByteArray runtime = environment("XDG_RUNTIME_DIR");
    // An empty folder has to be ruled out first: QDir would take it as the current directory and
    // look for the socket there.
    return !runtime.isEmpty() &&
           QFileInfo::exists(QDir(QFile::decodeName(runtime)).filePath(u"wayland-0"_s));
}

bool x11Named(const CommandLine &line) {
    return !line.display.isEmpty() || !environment("DISPLAY").isEmpty();
}

QByteArray platformOf(const CommandLine &line) {
    return line.platform.isEmpty() ? environment("QT_QPA_PLATFORM") : line.platform;
}

// The start's state, for the message handler (a plain function).
struct Start {
    // Guards held, since messages may come from threads that the toolkit starts.
    QMutex lock;
    QtMessageHandler previous = nullptr;
    QString display;
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString message;
    };
    QList<Held> held;
};
// Set just while a PlatformStart lives. holdOrEnd() uses it without a check, so it must be filled
// before the handler is installed and outlive its removal.
Start *start = nullptr;

void holdOrEnd(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg) {
        // The toolkit aborts after this message: its platform plugin did not start.
        std::fputs(displayRefusedText(start->display).toLocal8Bit().constData(), stderr);
        // _Exit() need not flush the C streams, so the text is pushed out first. It also skips
        // static destructors and exit handlers, which would otherwise run with the toolkit half
        // started.
        std::fflush(stderr);
        std::_Exit(NoDisplayExit);
    }
    const QMutexLocker locked(&start->lock);
    // The category is copied because the context only points to it. A null one becomes empty,
    // which the destructor replays as "default".
    start->held.append({type, QByteArray(context.category), message});
}

} // namespace

// Goes from left to right, and the first argument that settles the matter ends the reading:
// "-style x --help" gives Help, while "x --help" refuses "x". If none does, the action stays Run.
CommandLine readCommandLine(const QList<QByteArray> &arguments) {
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments.at(i);
        if (argument == "-h" || argument == "--help")
            return only(CommandLine::Action::Help);
        if (argument == "--version")
            return only(CommandLine::Action::Version);
        QByteArrayView name(argument);
        if (!name.startsWith('-') || name == "-" || name == "--")
            return refuse(argument);
        name = name.sliced(name.startsWith("--") ? 2 : 1);
        QByteArray value;
        bool hasValue = false;
        // Only the first "=" splits, so "-platform=xcb:a=b" gives the name "platform" and the
        // value "xcb:a=b". The value is taken before the name is cut, as both come from the same
        // view.
        if (const qsizetype equals = name.indexOf('='); equals >= 0) {
            value = name.sliced(equals + 1).toByteArray();
            name = name.first(equals);
            hasValue = true;
        }
        // A flag given a value, such as "-reverse=1", is not accepted here and is refused just
        // below as unknown.
        if (oneOf(name, ToolkitFlags) && !hasValue)
            continue;
        if (!oneOf(name, ToolkitValueOptions))
            return refuse(argument);
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return refuse(argument, true);
            // The next argument is the value whatever it looks like, and advancing i keeps it from
            // being read as an option of its own.
            value = arguments.at(++i);
        }
        // Only these two values are kept, as the display checks need them; the last one given
        // wins.
        if (name == "platform")
            line.platform = value;
        if (name == "display")
            line.display = value;
    }
    return line;
}

QString helpText() {
    return u"Användning: zelvur [FLAGGA …]\n"
           u"Zelvur skriver och skriver ut ett kvitto i taget.\n"
           u"\n"
           u"  -h, --help   visa den här hjälpen och avsluta\n"
           u"  --version    visa programmets version och avsluta\n"
           u"\n"
           u"Qts egna flaggor gäller också, till exempel -platform, -display och -style.\n"
           u"Mer i manualsidan zelvur(1).\n"_s;
}

QString versionText() {
    return u"Zelvur %1\n"_s.arg(QLatin1StringView(ZELVUR_VERSION));
}

QString refusalText(const QString &argument, bool missingValue) {
    const QString what = missingValue ? u"zelvur: flaggan \"%1\" saknar sitt värde\n"_s
                                      : u"zelvur: okänd flagga eller argument: \"%1\"\n"_s;
    return what.arg(argument) + u"Skriv \"zelvur --help\" för att se vilka flaggor som finns.\n"_s;
}

QString noDisplayText() {
    return u"zelvur: det finns ingen skärm att visa fönstret på (varken DISPLAY eller "
           u"WAYLAND_DISPLAY är satt). Starta Zelvur från skrivbordet, eller ange en skärm "
           u"med -display.\n"_s;
}

QString displayRefusedText(const QString &display) {
    return u"zelvur: skärmen %1 går inte att nå eller tar inte emot Zelvur, så fönstret kan "
           u"inte visas.\n"_s.arg(display);
}

// A platform list passes if one of its entries could work. With "wayland;xcb" and only DISPLAY
// set, the first entry fails and the second succeeds. A platform that is neither xcb nor Wayland,
// such as "offscreen", passes without a display.
bool displayNamed(const CommandLine &line) {
    const QByteArray platform = platformOf(line);
    if (platform.isEmpty())
        return x11Named(line) || waylandNamed();
    for (const QByteArray &candidate : platform.split(';')) {
        const QByteArray name = candidate.split(':').first(); // "xcb:option=…"
        if (name == "xcb" ? x11Named(line) : !isWayland(name) || waylandNamed())
            return true;
    }
    return false;
}

QString displayName(const CommandLine &line) {
    const QByteArray platform = platformOf(line);
    const QByteArray wayland = environment("WAYLAND_DISPLAY");
    const bool x11 = !line.display.isEmpty() || !environment("DISPLAY").isEmpty();
    // Wayland is settled before -display is looked at, since that option names an X11 display.
    if (isWayland(platform) || (platform.isEmpty() && !x11))
        return wayland.isEmpty() ? u"wayland-0"_s : QString::fromLocal8Bit(wayland);
    if (!line.display.isEmpty())
        return QString::fromLocal8Bit(line.display);
    if (platform.isEmpty() || platform.startsWith("xcb"))
        return QString::fromLocal8Bit(environment("DISPLAY"));
    // Another kind of platform has no display variable to quote, so its own name stands in.
    return QString::fromLocal8Bit(platform);
}

PlatformStart::PlatformStart(const CommandLine &line) {
    start = new Start;
    start->display = displayName(line);
    // Installed last: from here on a message can arrive, and the handler needs start and its
    // display.
    start->previous = qInstallMessageHandler(holdOrEnd);
}

PlatformStart::~PlatformStart() {
    qInstallMessageHandler(start->previous);
    QList<Start::Held> held;
    {
        const QMutexLocker locked(&start->lock);
        // The block releases the lock before the mutex is deleted with start.
        held.swap(start->held);
    }
    delete start;
    start = nullptr;
    for (const Start::Held &message : held) {
        // The logger keeps only a pointer to the category, which stays valid because held outlives
        // the loop. Source file and line were not kept.
        const QMessageLogger logger(nullptr, 0, nullptr,
                                    message.category.isEmpty() ? "default"
                                                               : message.category.constData());
        switch (message.type) {
        case QtDebugMsg:
            // Passed as an argument and not as the format, so a percent sign in the message is
            // printed as it stands.
            logger.debug("%ls", qUtf16Printable(message.message));
            break;
        case QtInfoMsg:
            logger.info("%ls", qUtf16Printable(message.message));
            break;
        case QtCriticalMsg:
            logger.critical("%ls", qUtf16Printable(message.message));
            break;
        default:
            logger.warning("%ls", qUtf16Printable(message.message));
            break;
        }
    }
}

} // namespace zelvur
