// Hostile texts typed or pasted into the receipt window, then the Enter path, the
// totals and a print to PDF: nothing crashes (the suite also runs under ASan and
// UBSan), no text the user entered is lost, a line sum that cannot be computed
// keeps its earlier text and totals that cannot be computed show the amount
// message and change no result.
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zelvur;
using namespace zelvur::testsupport;

Q_DECLARE_METATYPE(zelvur::testsupport::Entry)
Q_DECLARE_METATYPE(zelvur::testsupport::Message)

namespace QTest {
template <> char *toString(const Message &message) {
    return qstrdup((message.title + u" / "_s + message.prompt).toUtf8().constData());
}
} // namespace QTest

namespace {

// What a hostile text is as an amount.
enum class Kind {
    Empty,      // missing where a check tests it; empty freight and fee get "0"
    NotANumber, // no amount, whatever the field
    LargeFinite // an amount, but one whose products and sums leave the range
};

struct Hostile {
    const char *name;
    QString text;
    Entry entry;
    Kind kind;
};

QList<Hostile> hostileTexts() {
    return {
        {"empty", QString(), Entry::Typed, Kind::Empty},
        {"blanks", u"   "_s, Entry::Typed, Kind::NotANumber},
        {"letters", u"abc"_s, Entry::Typed, Kind::NotANumber},
        {"inf", u"inf"_s, Entry::Typed, Kind::NotANumber},
        {"nan", u"nan"_s, Entry::Typed, Kind::NotANumber},
        {"1e400", u"1e400"_s, Entry::Typed, Kind::NotANumber},
        {"1e308", u"1e308"_s, Entry::Typed, Kind::LargeFinite},
        {"lone minus", u"-"_s, Entry::Typed, Kind::NotANumber},
        {"lone U+2212", u"\u2212"_s, Entry::Typed, Kind::NotANumber},
        {"non-breaking spaces", u"\u00a0\u00a0"_s, Entry::Typed, Kind::NotANumber},
        {"right-to-left marks", u"\u200f\u200f"_s, Entry::Typed, Kind::NotANumber},
        {"emoji", u"\U0001F9FE"_s, Entry::Typed, Kind::NotANumber},
        {"100000 digits", QString(100000, u'9'), Entry::Pasted, Kind::NotANumber},
        {"pasted line break", u"12\n50"_s, Entry::Pasted, Kind::NotANumber},
    };
}

// The controls the user types into, in tab order.
struct Slot {
    Field field;
    int row;
};

QList<Slot> editableSlots() {
    QList<Slot> slots;
    for (Field f : {Field::Text4, Field::Text1, Field::Text2, Field::Text3, Field::Combo1,
                    Field::Text45, Field::Text46, Field::Text47})
        slots.append({f, -1});
    for (int row = 0; row < ItemRowCount; ++row) {
        for (Field f : {Field::txtSpec, Field::txtAnt, Field::txtPris, Field::txtSumma})
            slots.append({f, row});
    }
    for (Field f : {Field::Text43, Field::Text63, Field::Text62, Field::Text44})
        slots.append({f, -1});
    return slots;
}

const Message numberMissing{u"Du glömde ange Nummer!!!"_s, u"Nummer saknas"_s};
const Message tooLarge{u"Summan blir för stor!!!"_s, u"Summan för stor"_s};

Message notAnAmount(const QString &accessibleName) {
    return {u"Summan kan inte räknas ut: %1 är inget belopp!!!"_s.arg(accessibleName),
            u"Belopp saknas"_s};
}

// Compares two snapshots key by key, so that a failure names the field.
void compareTexts(const QHash<QString, QString> &actual, const QHash<QString, QString> &expected) {
    QCOMPARE(actual.keys().size(), expected.keys().size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (actual.value(it.key()) != it.value()) {
            QFAIL(qPrintable(u"%1 holds \"%2\" (%3 characters), expected \"%4\" (%5 characters)"_s
                                 .arg(it.key(), actual.value(it.key()).left(40))
                                 .arg(actual.value(it.key()).size())
                                 .arg(it.value().left(40))
                                 .arg(it.value().size())));
        }
    }
}

} // namespace

class HostileInputTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_pdf;

    void acceptToPdf(Fixture &harness) {
        harness.dialog.answer = ScriptedPrinterDialog::acceptPdf(m_pdf);
    }

    // Presses Enter until the focus reaches Command1 or stays where it was.
    void walkEnterPath(Fixture &harness) {
        for (int step = 0; step < 64; ++step) {
            const QString before = harness.focus();
            pressEnter();
            const QString after = harness.focus();
            if (after == u"Command1" || after == before)
                return;
        }
        QFAIL("the Enter path did not end");
    }

    void typeFirstRow(Fixture &harness) {
        QVERIFY(testsupport::typeFirstRow());
        QCOMPARE(harness.focus(), u"txtSpec(1)"_s);
        QCOMPARE(harness.fields().text(Field::txtSumma, 0), typicalReceipt().lineSum);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_pdf = m_dir.filePath(u"kvitto.pdf"_s);
    }

    void init() { QFile::remove(m_pdf); }

    void everyField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("stopsAt");
        QTest::addColumn<Message>("message");
        for (const Hostile &h : hostileTexts()) {
            switch (h.kind) {
            case Kind::Empty: // the receipt number is missing: Enter gets no further
                QTest::newRow(h.name) << h.text << h.entry << u"Text4"_s << numberMissing;
                break;
            case Kind::NotANumber: // row 1's line sum kept its text and is no amount
                QTest::newRow(h.name)
                    << h.text << h.entry << u"Text62"_s << notAnAmount(u"Rad 1, summa"_s);
                break;
            case Kind::LargeFinite: // ten line sums of 1e308 add up beyond the range
                QTest::newRow(h.name) << h.text << h.entry << u"Text62"_s << tooLarge;
                break;
            }
        }
    }

    // The same text in all 52 fields the user can type into.
    void everyField() {
        QFETCH(QString, text);
        QFETCH(Entry, entry);
        QFETCH(QString, stopsAt);
        QFETCH(Message, message);

        Fixture harness({.printing = true});
        QVERIFY(harness.ok);
        acceptToPdf(harness);

        const QList<Slot> slots = editableSlots();
        if (!text.isEmpty()) {
            for (const Slot &slot : slots) {
                const QString address = nameOf(slot.field, slot.row);
                harness.click(address);
                QCOMPARE(harness.focus(), address);
                QVERIFY(harness.enterText(text, entry));
            }
            // None of these texts is missing: no check stopped the typing.
            QCOMPARE(harness.recorder.messages(), QList<Message>());
        }
        const QHash<QString, QString> entered = harness.snapshot();
        for (const Slot &slot : slots) {
            const QString key = nameOf(slot.field, slot.row);
            QVERIFY2(entered.value(key) == text,
                     qPrintable(u"%1 took %2 of %3 characters"_s.arg(key)
                                    .arg(entered.value(key).size())
                                    .arg(text.size())));
        }
        QCOMPARE(harness.fields().text(Field::Text4), text);

        harness.click(u"Text4"_s);
        walkEnterPath(harness);
        QCOMPARE(harness.focus(), stopsAt);
        QCOMPARE(harness.recorder.messages(), QList<Message>{message});
        // Every text is as entered: the line sums kept theirs, no default was
        // needed, and no result label was written.
        compareTexts(harness.snapshot(), entered);
        QCOMPARE(harness.fields().text(Field::ExMoms), QString());

        // From an empty Text4 every focus move is answered by the number check;
        // the button's click is what printing needs.
        if (stopsAt == u"Text4") {
            harness.window->printButton()->click();
            QTRY_VERIFY(!harness.printing->printing().running());
        } else {
            QVERIFY(harness.clickPrint());
        }
        QCOMPARE(harness.dialog.shown, 1);
        QCOMPARE(harness.recorder.messages(), QList<Message>{message});
        QCOMPARE(harness.reports, QList<Message>()); // no print failure
        QVERIFY(QFileInfo(m_pdf).size() > 0);
        if (!text.isEmpty())
            QCOMPARE(harness.observer.printedTexts().count(text), slots.size());
        compareTexts(harness.snapshot(), entered);
    }

    void amountField_data() {
        QTest::addColumn<QString>("quantity"); // null: left as typed ("2")
        QTest::addColumn<QString>("price");    // null: left as typed
        QTest::addColumn<QString>("lineSum1"); // typed into row 1's line sum
        QTest::addColumn<QString>("freight");  // null: left empty
        QTest::addColumn<QString>("fee");      // null: left empty
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("results"); // "typical", "computed" or "none"
        QTest::addColumn<Message>("message");

        const QString keep;
        const Message none;
        for (const Hostile &h : hostileTexts()) {
            const QByteArray name = h.name;
            // Row 0's line sum cannot be computed from it: the typical one stays.
            QTest::newRow(("quantity: " + name).constData())
                << h.text << keep << keep << keep << keep << h.entry << u"typical"_s << none;
            QTest::newRow(("price: " + name).constData())
                << keep << h.text << keep << keep << keep << h.entry << u"typical"_s << none;

            const auto add = [&](const char *where, const QString &accessibleName, int column) {
                QString texts[3] = {keep, keep, keep};
                texts[column] = h.text;
                auto &row = QTest::newRow((where + name).constData())
                            << keep << keep << texts[0] << texts[1] << texts[2] << h.entry;
                switch (h.kind) {
                case Kind::Empty: // skipped, or "0" by its default
                    row << u"typical"_s << none;
                    break;
                case Kind::NotANumber:
                    row << u"none"_s << notAnAmount(accessibleName);
                    break;
                case Kind::LargeFinite: // 1e308 plus the rest stays in range
                    row << u"computed"_s << none;
                    break;
                }
            };
            add("line sum: ", u"Rad 2, summa"_s, 0);
            add("freight: ", u"Frakt"_s, 1);
            add("fee: ", u"Fakturaavgift"_s, 2);
        }
        QTest::newRow("quantity 1e308 times price 10")
            << u"1e308"_s << u"10"_s << keep << keep << keep << Entry::Typed << u"typical"_s
            << none;
        QTest::newRow("freight and fee 1e308: sum beyond range")
            << keep << keep << keep << u"1e308"_s << u"1e308"_s << Entry::Typed << u"none"_s
            << tooLarge;
        QTest::newRow("freight 1.6e308: total beyond range")
            << keep << keep << keep << u"1.6e308"_s << keep << Entry::Typed << u"none"_s
            << tooLarge;
    }

    // The typical receipt with one amount (or two) replaced by a hostile text.
    void amountField() {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, lineSum1);
        QFETCH(QString, freight);
        QFETCH(QString, fee);
        QFETCH(Entry, entry);
        QFETCH(QString, results);
        QFETCH(Message, message);

        Fixture harness({.printing = true});
        QVERIFY(harness.ok);
        acceptToPdf(harness);
        typeFirstRow(harness);

        if (!quantity.isNull() || !price.isNull()) {
            if (!quantity.isNull()) {
                harness.click(u"txtAnt(0)"_s);
                QVERIFY(harness.enterText(quantity, entry));
            }
            harness.click(u"txtPris(0)"_s);
            if (!price.isNull())
                QVERIFY(harness.enterText(price, entry));
            pressEnter(); // leaving the price computes the line sum again
        }
        if (!lineSum1.isNull()) {
            harness.click(u"txtSumma(1)"_s);
            QVERIFY(harness.enterText(lineSum1, entry));
        }
        harness.click(u"Text43"_s);
        QVERIFY(harness.enterText(typicalReceipt().place, Entry::Typed));
        pressEnter();
        if (!freight.isNull())
            QVERIFY(harness.enterText(freight, entry));
        pressEnter();
        QCOMPARE(harness.focus(), u"Text62"_s);
        if (!fee.isNull())
            QVERIFY(harness.enterText(fee, entry));
        pressEnter();

        const ReceiptFields &fields = harness.fields();
        const ReceiptTexts &typical = typicalReceipt();
        QCOMPARE(fields.text(Field::txtSumma, 0), typical.lineSum);
        if (!quantity.isNull())
            QCOMPARE(fields.text(Field::txtAnt, 0), quantity);
        if (!price.isNull())
            QCOMPARE(fields.text(Field::txtPris, 0), price);
        if (!lineSum1.isNull())
            QCOMPARE(fields.text(Field::txtSumma, 1), lineSum1);
        QCOMPARE(fields.text(Field::Text63), freight.isEmpty() ? u"0"_s : freight);
        QCOMPARE(fields.text(Field::Text62), fee.isEmpty() ? u"0"_s : fee);

        if (results == u"none") {
            QCOMPARE(harness.recorder.messages(), QList<Message>{message});
            QCOMPARE(harness.focus(), u"Text62"_s);
            QCOMPARE(fields.text(Field::ExMoms), QString());
            QCOMPARE(fields.text(Field::InkMoms), QString());
            QCOMPARE(fields.text(Field::SummaTotalt), QString());
        } else {
            QCOMPARE(harness.recorder.messages(), QList<Message>());
            QCOMPARE(harness.focus(), u"Text44"_s);
            if (results == u"typical") {
                QCOMPARE(fields.text(Field::ExMoms), typical.exMoms);
                QCOMPARE(fields.text(Field::InkMoms), typical.inkMoms);
                QCOMPARE(fields.text(Field::SummaTotalt), typical.total);
            } else {
                QVERIFY(!fields.text(Field::ExMoms).isEmpty());
                QVERIFY(!fields.text(Field::InkMoms).isEmpty());
                QVERIFY(!fields.text(Field::SummaTotalt).isEmpty());
            }
        }

        const QHash<QString, QString> before = harness.snapshot();
        const QList<Message> messagesBefore = harness.recorder.messages();
        QVERIFY(harness.clickPrint());
        QCOMPARE(harness.dialog.shown, 1);
        QCOMPARE(harness.recorder.messages(), messagesBefore);
        QCOMPARE(harness.reports, QList<Message>()); // no print failure
        QVERIFY(QFileInfo(m_pdf).size() > 0);
        QVERIFY(harness.observer.printedTexts().contains(typical.lineSum));
        if (!fields.text(Field::SummaTotalt).isEmpty())
            QVERIFY(harness.observer.printedTexts().contains(fields.text(Field::SummaTotalt)));
        compareTexts(harness.snapshot(), before);
    }
};

QTEST_MAIN(HostileInputTest)
#include "tst_hostile_input.moc"
