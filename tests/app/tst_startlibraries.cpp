// What the dynamic loader maps before the built program's main, as the loader itself
// lists it (ldd): the toolkit's widgets, and none of the libraries that only a later
// step needs (libcups and what it links, opened at the first print) or that the
// program has no use for (Qt Network: the session bus is asked over a plain socket),
// each of which costs start-up its loading and relocation.
#include <QProcess>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

class TestStartLibraries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mapped_data();
    void mapped();

private:
    QStringList m_libraries;
};

void TestStartLibraries::initTestCase() {
    QProcess ldd;
    ldd.start(u"ldd"_s, {QStringLiteral(ZELVUR_PROGRAM)});
    QVERIFY(ldd.waitForFinished(20000));
    QCOMPARE(ldd.exitCode(), 0);
    // "libQt6Core.so.6 => /lib/x86_64-linux-gnu/libQt6Core.so.6 (0x...)": the names.
    for (const QByteArray &line : ldd.readAllStandardOutput().split('\n')) {
        const QByteArray name = line.trimmed().split(' ').value(0);
        if (!name.isEmpty())
            m_libraries << QString::fromUtf8(name.mid(name.lastIndexOf('/') + 1));
    }
    QVERIFY(!m_libraries.isEmpty());
}

void TestStartLibraries::mapped_data() {
    QTest::addColumn<QString>("library"); // the start of its file name
    QTest::addColumn<bool>("mapped");
    QTest::newRow("Qt Widgets") << u"libQt6Widgets.so"_s << true;
    QTest::newRow("Qt DBus, with Qt Gui") << u"libQt6DBus.so"_s << true;
    QTest::newRow("Qt Network") << u"libQt6Network.so"_s << false;
    QTest::newRow("libcups") << u"libcups.so"_s << false;
    QTest::newRow("GnuTLS") << u"libgnutls.so"_s << false;
    QTest::newRow("Avahi") << u"libavahi-client.so"_s << false;
    QTest::newRow("Kerberos") << u"libgssapi_krb5.so"_s << false;
    QTest::newRow("libproxy") << u"libproxy.so"_s << false;
}

void TestStartLibraries::mapped() {
    QFETCH(QString, library);
    QFETCH(bool, mapped);
    const bool found = std::any_of(m_libraries.cbegin(), m_libraries.cend(),
                                   [&](const QString &name) { return name.startsWith(library); });
    QVERIFY2(found == mapped, qPrintable(m_libraries.join(u' ')));
}

QTEST_GUILESS_MAIN(TestStartLibraries)
#include "tst_startlibraries.moc"
