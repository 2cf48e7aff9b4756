// The probe that asks a local socket one question (the session bus's first word,
// desktopnotifier.cpp) against a server of the suite's own in its own folder, or in the
// abstract namespace under a name made from that folder: the first line of each kind of
// answer, none for each way of not answering, and the socket closed once it has answered.

#include "socketprobe.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace zelvur;
using namespace Qt::StringLiterals;

namespace {

const QByteArray Question("\0AUTH\r\n", 7);
// Long enough for any event on a loaded machine: only the silent server reaches a bound.
constexpr int Patience = 20000;
constexpr int ShortBoundMs = 50;

enum class Server { Listens, Abstract, Missing, NameTooLong };

} // namespace

Q_DECLARE_METATYPE(Server)

class TestSocketProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
};

void TestSocketProbe::answers_data() {
    QTest::addColumn<Server>("server");
    // What the server writes once it has the whole question, piece by piece; then it
    // closes the connection if `closes`, or else holds it without a further word.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("line");

    const QByteArray rejected = "REJECTED EXTERNAL ANONYMOUS";
    QTest::newRow("a line") << Server::Listens << QByteArrayList{rejected + "\r\n"} << false
                            << Patience << true << rejected;
    QTest::newRow("a line and more") << Server::Listens << QByteArrayList{rejected + "\r\nDATA\r\n"}
                                     << false << Patience << true << rejected;
    QTest::newRow("a line in pieces")
        << Server::Listens << QByteArrayList{"REJ", "ECTED EXTERNAL", " ANONYMOUS\r", "\n"} << false
        << Patience << true << rejected;
    QTest::newRow("a line ended by LF alone") << Server::Listens << QByteArrayList{"OK 1234\n"}
                                              << true << Patience << true << QByteArray("OK 1234");
    QTest::newRow("an empty line")
        << Server::Listens << QByteArrayList{"\r\n"} << false << Patience << true << QByteArray();
    QTest::newRow("the longest line")
        << Server::Listens << QByteArrayList{QByteArray(SocketProbe::MaxLine, 'x') + "\n"} << false
        << Patience << true << QByteArray(SocketProbe::MaxLine, 'x');
    QTest::newRow("in the abstract namespace")
        << Server::Abstract << QByteArrayList{rejected + "\r\n"} << false << Patience << true
        << rejected;

    QTest::newRow("a line too long")
        << Server::Listens << QByteArrayList{QByteArray(SocketProbe::MaxLine + 1, 'x') + "\n"}
        << false << Patience << false << QByteArray();
    QTest::newRow("a line too long, in pieces")
        << Server::Listens << QByteArrayList{QByteArray(SocketProbe::MaxLine, 'x'), "xx", "\r\n"}
        << false << Patience << false << QByteArray();
    // Given up as soon as the line is too long, long before the bound.
    QTest::newRow("a line too long, held open")
        << Server::Listens << QByteArrayList{QByteArray(SocketProbe::MaxLine + 1, 'x')} << false
        << 10 * Patience << false << QByteArray();
    QTest::newRow("closed without a word")
        << Server::Listens << QByteArrayList{} << true << Patience << false << QByteArray();
    QTest::newRow("closed before the line end")
        << Server::Listens << QByteArrayList{rejected} << true << Patience << false << QByteArray();
    QTest::newRow("silent") << Server::Listens << QByteArrayList{} << false << ShortBoundMs << false
                            << QByteArray();
    QTest::newRow("half a line, then silent") << Server::Listens << QByteArrayList{"REJECTED"}
                                              << false << ShortBoundMs << false << QByteArray();
    QTest::newRow("no socket there")
        << Server::Missing << QByteArrayList{} << false << Patience << false << QByteArray();
    QTest::newRow("a name too long for a socket")
        << Server::NameTooLong << QByteArrayList{} << false << Patience << false << QByteArray();
}

void TestSocketProbe::answers() {
    QFETCH(Server, server);
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, closes);
    QFETCH(int, boundMs);
    QFETCH(bool, answered);
    QFETCH(QByteArray, line);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer listener;
    SocketProbe::Target target{dir.filePath(u"bus"_s), false};
    if (server == Server::Abstract) {
        target = {u"zelvur-probe"_s + dir.path(), true};
        listener.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    }
    if (server == Server::Listens || server == Server::Abstract)
        QVERIFY(listener.listen(target.name));
    if (server == Server::NameTooLong)
        target.name = dir.filePath(QString(120, u'b'));

    QByteArray heard;
    QLocalSocket *peer = nullptr;
    bool peerClosed = false;
    QObject::connect(&listener, &QLocalServer::newConnection, [&] {
        peer = listener.nextPendingConnection();
        QObject::connect(peer, &QLocalSocket::disconnected, [&] { peerClosed = true; });
        QObject::connect(peer, &QLocalSocket::readyRead, [&] {
            const bool answeredBefore = heard.size() >= Question.size();
            heard += peer->readAll();
            if (answeredBefore || heard.size() < Question.size())
                return;
            for (const QByteArray &piece : pieces) {
                peer->write(piece);
                peer->flush();
            }
            if (closes)
                peer->disconnectFromServer();
        });
    });

    std::optional<std::optional<QByteArray>> answer;
    int answers = 0;
    SocketProbe probe(target, Question, boundMs, [&](std::optional<QByteArray> got) {
        answer = std::move(got);
        ++answers;
    });
    probe.start();
    QVERIFY2(!answer, "answered from within start()");
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), Patience);
    QCOMPARE(answer->has_value(), answered);
    if (answered)
        QCOMPARE(**answer, line);

    if (server == Server::Listens || server == Server::Abstract) {
        QCOMPARE(heard.left(Question.size()), Question);
        // The probe has closed its end: the server sees it go (unless it went first).
        QTRY_VERIFY_WITH_TIMEOUT(peerClosed, Patience);
    }
    QCOMPARE(answers, 1);
}

QTEST_GUILESS_MAIN(TestSocketProbe)
#include "tst_socketprobe.moc"
