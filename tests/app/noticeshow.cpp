// The receipt window with its print notice showing, for looking at it under a real
// display (tools/screenshot.sh) and for listening to it over AT-SPI:
//   noticeshow [TITLE PROMPT]     a report (the longest of the stopped queue without
//                                 arguments)
//   noticeshow --wait             the wait, with "Avbryt"
// With ZELVUR_NOTICE_DELAY_MS the notice appears that long after the window, so that
// a listener sees it appear; ZELVUR_NOTICE_REPLACE_MS replaces it with a second report.
// With ZELVUR_NOTICE_ON_INPUT=1 it appears instead when a line comes on standard input,
// at a moment the listener chooses (say, while it types into a field); each later line
// shows it again.
#include "platform.h"
#include "printnotice.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <string_view>

#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    zelvur::QtMessageBoxes messageBoxes;
    zelvur::ZelvurWindow window({messageBoxes});
    zelvur::PrintNotice notice(&window);
    window.show();
    window.activateWindow();

    const auto present = [&] {
        if (args.value(0) == u"--wait"_s) {
            notice.showWait([] {});
        } else if (args.size() >= 2) {
            notice.showReport(args[0], args[1]);
        } else {
            notice.showReport(u"Kvittot väntar i kön"_s,
                              u"Kvittot väntar i kön på skrivaren Kontorsskrivaren_2, som är "
                              u"stoppad (papperstrassel). Det skrivs ut först när skrivaren "
                              u"startas igen!!!"_s);
        }
    };
    if (qEnvironmentVariableIntValue("ZELVUR_NOTICE_ON_INPUT") == 1) {
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &notice);
        QObject::connect(input, &QSocketNotifier::activated, &notice, [input, present] {
            char chunk[256];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            for (const char c : std::string_view(chunk, static_cast<size_t>(got)))
                if (c == '\n')
                    present();
        });
        return app.exec();
    }
    const int delay = qEnvironmentVariableIntValue("ZELVUR_NOTICE_DELAY_MS");
    QTimer::singleShot(delay, &notice, present);
    if (const int replace = qEnvironmentVariableIntValue("ZELVUR_NOTICE_REPLACE_MS")) {
        QTimer::singleShot(delay + replace, &notice, [&] {
            notice.showReport(u"Utskrift misslyckades"_s,
                              u"Kvittot skrevs inte ut på skrivaren Kassan. Skrivaren avbröt "
                              u"utskriften!!!"_s);
        });
    }
    return app.exec();
}
