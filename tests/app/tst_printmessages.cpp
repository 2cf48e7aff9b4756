// What printing says, read from the one table of print messages: every reason and
// every file problem has its row, and every report built from a row reads as the
// person should read it, whichever printer or file it names and whatever the
// printer gives as its reason. The sentences themselves are the table's; the suite
// checks what a row can get wrong.
#include "printmessages.h"

#include <QMetaEnum>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zelvur;

// Checks the wording of print notices by table: one row is one test with its own name in the log.
// A row for message() holds a whole PrintReport, built by the small helpers below, and
// printMessage() must turn it into exactly the expected prompt and title. A second table calls
// printerReasonText() directly with printer keywords and a printer message, the same kind of input
// that the job rows carry inside a report. The tests share no state, so rows can be added or moved
// freely.
Q_DECLARE_METATYPE(PrintReport)

namespace {

template <typename Enum> QList<Enum> allOf() {
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    QList<Enum> values;
    for (int i = 0; i < meta.keyCount(); ++i)
        values << Enum(meta.value(i));
    return values;
}

template <typename Enum> const char *nameOf(Enum value) {
    return QMetaEnum::fromType<Enum>().valueToKey(int(value));
}

const PrintMessageRow *rowOf(PrintReason reason) {
    for (const PrintMessageRow &row : printMessageRows()) {
        if (row.reason == reason)
            return &row;
    }
    return nullptr;
}

const FileProblemRow *rowOf(FileProblem::Kind kind) {
    for (const FileProblemRow &row : fileProblemRows()) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

const PageProblemRow *rowOf(PageProblem problem) {
    for (const PageProblemRow &row : pageProblemRows()) {
        if (row.problem == problem)
            return &row;
    }
    return nullptr;
}

QString printerWords(QStringView keyword) {
    for (const PrinterReasonRow &row : printerReasonRows()) {
        if (row.keyword == keyword)
            return row.text.toString();
    }
    return {};
}

// What a report names: nothing yet, a file, or a queue. The names hold what a
// careless insertion would mangle: a placeholder, a path separator, a letter
// outside ASCII.
enum class Names { Nothing, File, Queue };
const QString Queue = u"Kassa_2%1"_s;
const QString File = u"/home/kassör/Kvitton %2/kvitto.pdf"_s;
const QString Folder = u"/home/kassör/Kvitton %2"_s;
const QString Detail = u"Document format not supported"_s;

PrintReport reportOf(PrintReason reason, Names names) {
    PrintReport report{reason, {}, Detail, {}, {}, names == Names::File, {}};
    if (names != Names::Nothing)
        report.target = names == Names::File ? File : Queue;
    report.fileProblem = {FileProblem::Kind::DiskFull, Folder};
    report.pageProblem = PageProblem::DeviceFailed;
    return report;
}

// Every reason, with every kind of name that it can be reported with: a job is
// always a queue's.
QList<std::pair<PrintReason, Names>> allReports() {
    QList<std::pair<PrintReason, Names>> reports;
    for (PrintReason reason : allOf<PrintReason>()) {
        const PrintMessageRow *row = rowOf(reason);
        if (row && !row->framed) {
            reports.append({reason, Names::Queue});
            continue;
        }
        for (Names names : {Names::Nothing, Names::File, Names::Queue})
            reports.append({reason, names});
    }
    return reports;
}

const char *describe(Names names) {
    return names == Names::Nothing ? "nothing named" : names == Names::File ? "file" : "queue";
}

// What the house style asks of a prompt: whole sentences, none of the table's
// placeholders or an IPP keyword left, and warnings with three exclamation marks.
QString styleFault(const QString &prompt, bool goodNews) {
    if (prompt.isEmpty())
        return u"empty"_s;
    if (!prompt.front().isUpper())
        return u"does not begin with a capital"_s;
    if (goodNews ? !prompt.endsWith(u'.') || prompt.endsWith(u"..")
                 : !prompt.endsWith(u"!!!") || prompt.endsWith(u"!!!!"))
        return goodNews ? u"good news that does not end in one full stop"_s
                        : u"does not end in three exclamation marks"_s;
    for (const char *fault : {"  ", " .", "..", ".!", " !", "()", ". !", ": !", ",,"}) {
        if (prompt.contains(QLatin1StringView(fault)))
            return u"holds \"%1\""_s.arg(QLatin1StringView(fault));
    }
    static const QRegularExpression keyword(u"[a-z]+-(error|warning|report)"_s);
    if (prompt.contains(keyword))
        return u"holds an IPP keyword"_s;
    static const QRegularExpression glued(u"\\S\\(|\\)\\w"_s);
    if (prompt.contains(glued))
        return u"parentheses glued to a word"_s;
    return {};
}

} // namespace

class TestPrintMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyReasonHasOneRow();
    void everyReport_data();
    void everyReport();
    void fileAndQueueAreToldApart();
    void printerReasons_data();
    void printerReasons();
    void fileProblems();
    void fileRefusals();
    void pageProblems();
    void printerWordsFitInASentence();
    void printerReasonText_data();
    void printerReasonText();
    void noticeWords();
};

void TestPrintMessages::everyReasonHasOneRow() {
    for (PrintReason reason : allOf<PrintReason>()) {
        const auto count =
            std::count_if(printMessageRows().begin(), printMessageRows().end(),
                          [&](const PrintMessageRow &row) { return row.reason == reason; });
        QVERIFY2(count == 1, nameOf(reason));
    }
    for (FileProblem::Kind kind : allOf<FileProblem::Kind>()) {
        const auto count =
            std::count_if(fileProblemRows().begin(), fileProblemRows().end(),
                          [&](const FileProblemRow &row) { return row.kind == kind; });
        QVERIFY2(count == (kind == FileProblem::Kind::None ? 0 : 1), nameOf(kind));
    }
    for (PageProblem problem : allOf<PageProblem>()) {
        const auto count =
            std::count_if(pageProblemRows().begin(), pageProblemRows().end(),
                          [&](const PageProblemRow &row) { return row.problem == problem; });
        QVERIFY2(count == (problem == PageProblem::None ? 0 : 1), nameOf(problem));
    }
    QCOMPARE(printMessageRows().size(), allOf<PrintReason>().size());
}

void TestPrintMessages::everyReport_data() {
    QTest::addColumn<PrintReport>("report");
    for (const auto &[reason, names] : allReports())
        QTest::addRow("%s, %s", nameOf(reason), describe(names)) << reportOf(reason, names);
}

// The prompt of every report names what it names, and says why in the house style.
void TestPrintMessages::everyReport() {
    QFETCH(PrintReport, report);
    const PrintMessage message = printMessage(report);
    QVERIFY(!message.title.isEmpty());
    QVERIFY2(message.title.front().isUpper() && !message.title.back().isPunct(),
             qPrintable(message.title));
    const QString fault =
        styleFault(message.prompt, report.reason == PrintReason::JobPrintedAfterAll);
    QVERIFY2(fault.isEmpty(), qPrintable(u"%1: %2"_s.arg(fault, message.prompt)));
    if (!report.target.isEmpty())
        QVERIFY2(message.prompt.contains(report.target), qPrintable(message.prompt));
    else
        QVERIFY2(!message.prompt.contains(u" på "_s + Queue), qPrintable(message.prompt));
    // The scheduler's own words where the reason gives them; the file's problem, with
    // its folder, for a file that failed; the page's for a page that failed.
    if (report.reason == PrintReason::Refused)
        QVERIFY2(message.prompt.contains(Detail), qPrintable(message.prompt));
    else
        QVERIFY2(!message.prompt.contains(Detail), qPrintable(message.prompt));
    if (report.reason == PrintReason::FileFailed)
        QVERIFY2(message.prompt.contains(rowOf(FileProblem::Kind::DiskFull)->why),
                 qPrintable(message.prompt));
    if (report.reason == PrintReason::PageFailed)
        QVERIFY2(message.prompt.contains(rowOf(PageProblem::DeviceFailed)->why),
                 qPrintable(message.prompt));
    // The lower layer's text missing is said in words.
    report.detail.clear();
    const QString withoutDetail = printMessage(report).prompt;
    QVERIFY2(styleFault(withoutDetail, report.reason == PrintReason::JobPrintedAfterAll).isEmpty(),
             qPrintable(withoutDetail));
}

// A file is never taken for a queue: each reason of a print that did not arrive says
// "filen" for a file, and not for a queue of the same name.
void TestPrintMessages::fileAndQueueAreToldApart() {
    for (const PrintMessageRow &row : printMessageRows()) {
        if (!row.framed)
            continue;
        PrintReport toFile = reportOf(row.reason, Names::File);
        PrintReport toQueue = toFile;
        toQueue.file = false;
        const QString file = printMessage(toFile).prompt;
        const QString queue = printMessage(toQueue).prompt;
        QVERIFY2(file != queue, nameOf(row.reason));
        QVERIFY2(file.contains(u"filen "_s + File), qPrintable(file));
        QVERIFY2(!queue.contains(u"filen"_s), qPrintable(queue));
        QVERIFY2(printMessage(reportOf(row.reason, Names::Nothing)).prompt != queue,
                 nameOf(row.reason));
    }
}

void TestPrintMessages::printerReasons_data() {
    QTest::addColumn<PrintReason>("reason");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("said");
    for (const PrintMessageRow &row : printMessageRows()) {
        if (!row.text.contains(u"%2") || row.framed)
            continue;
        const char *name = nameOf(row.reason);
        QTest::addRow("%s, a known keyword", name)
            << row.reason << QStringList{u"media-jam-error"_s} << u"paper jam"_s
            << printerWords(u"media-jam");
        QTest::addRow("%s, the printer's own message", name)
            << row.reason << QStringList{u"com.example-fuser-error"_s} << u"Fuser too hot"_s
            << u"Fuser too hot"_s;
        QTest::addRow("%s, a pause without a reason", name)
            << row.reason << QStringList{u"paused"_s} << u"Paused"_s << QString();
        QTest::addRow("%s, an unknown keyword alone", name)
            << row.reason << QStringList{u"com.example-fuser-error"_s} << QString() << QString();
    }
}

// The printer's reason goes into its place in the sentence, in Swedish where the
// table knows it, and a sentence without one still reads whole.
void TestPrintMessages::printerReasons() {
    QFETCH(PrintReason, reason);
    QFETCH(QStringList, keywords);
    QFETCH(QString, message);
    QFETCH(QString, said);
    PrintReport report = reportOf(reason, Names::Queue);
    report.printerReasons = keywords;
    report.printerMessage = message;
    const QString prompt = printMessage(report).prompt;
    QVERIFY2(styleFault(prompt, false).isEmpty(), qPrintable(prompt));
    QVERIFY2(prompt.contains(Queue), qPrintable(prompt));
    for (const QString &keyword : keywords)
        QVERIFY2(!prompt.contains(keyword), qPrintable(prompt));
    if (!said.isEmpty()) {
        QVERIFY2(prompt.contains(said), qPrintable(prompt));
        QVERIFY2(prompt != printMessage(reportOf(reason, Names::Queue)).prompt, qPrintable(prompt));
    } else {
        QCOMPARE(prompt, printMessage(reportOf(reason, Names::Queue)).prompt);
    }
    if (said != message)
        QVERIFY2(message.isEmpty() || !prompt.contains(message), qPrintable(prompt));
}

// Every problem of a file is its own, and names the folder where its row says so.
void TestPrintMessages::fileProblems() {
    QStringList seen;
    for (const FileProblemRow &row : fileProblemRows()) {
        PrintReport report = reportOf(PrintReason::FileFailed, Names::File);
        report.fileProblem = {row.kind, Folder};
        const QString prompt = printMessage(report).prompt;
        QVERIFY2(styleFault(prompt, false).isEmpty(), qPrintable(prompt));
        QVERIFY2(prompt.contains(File), qPrintable(prompt));
        if (row.why.contains(u"%1"))
            QVERIFY2(prompt.count(Folder) == 2, qPrintable(prompt));
        QVERIFY2(!seen.contains(prompt), qPrintable(prompt));
        seen << prompt;
    }
}

// Every problem of the page is its own.
void TestPrintMessages::pageProblems() {
    QStringList seen;
    for (const PageProblemRow &row : pageProblemRows()) {
        PrintReport report = reportOf(PrintReason::PageFailed, Names::File);
        report.pageProblem = row.problem;
        const QString prompt = printMessage(report).prompt;
        QVERIFY2(styleFault(prompt, false).isEmpty(), qPrintable(prompt));
        QVERIFY2(prompt.contains(row.why) && prompt.contains(File), qPrintable(prompt));
        QVERIFY2(!seen.contains(prompt), qPrintable(prompt));
        seen << prompt;
    }
}

// The printer dialog's refusal names the file and says what it is, in the words of
// the file's own row, and asks for another.
void TestPrintMessages::fileRefusals() {
    using Kind = FileProblem::Kind;
    QStringList seen;
    for (Kind kind : {Kind::Fifo, Kind::Device, Kind::Socket, Kind::Folder, Kind::Special}) {
        const QString refusal = fileRefusalText(kind, File);
        QVERIFY2(refusal.contains(File), qPrintable(refusal));
        QVERIFY2(refusal.contains(rowOf(kind)->why), qPrintable(refusal));
        QVERIFY2(refusal.front().isUpper() && refusal.endsWith(u'.') && !refusal.contains(u".."),
                 qPrintable(refusal));
        QVERIFY2(!seen.contains(refusal), qPrintable(refusal));
        seen << refusal;
    }
}

// A printer's reason stands inside a sentence: lower case, no full stop, and no
// keyword of its own.
void TestPrintMessages::printerWordsFitInASentence() {
    for (const PrinterReasonRow &row : printerReasonRows()) {
        QVERIFY2(!row.text.isEmpty() && row.text.front().isLower() && !row.text.back().isPunct(),
                 qPrintable(row.text.toString()));
        QVERIFY2(!row.text.contains(row.keyword), qPrintable(row.text.toString()));
        for (const QString &suffix : {u""_s, u"-error"_s, u"-warning"_s, u"-report"_s})
            QCOMPARE(zelvur::printerReasonText({row.keyword.toString() + suffix}, u"own words"_s),
                     row.text.toString());
    }
}

void TestPrintMessages::printerReasonText_data() {
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");

    QTest::newRow("first known keyword wins")
        << QStringList{u"none"_s, u"door-open-report"_s, u"media-jam-error"_s} << u"Door"_s
        << printerWords(u"door-open");
    QTest::newRow("unknown keyword: the printer's own message, trimmed")
        << QStringList{u"com.example-fuser-error"_s} << u"  Fixeringsenheten är varm "_s
        << u"Fixeringsenheten är varm"_s;
    QTest::newRow("a pause without a reason says nothing")
        << QStringList{u"paused"_s} << u"paused"_s << QString();
    QTest::newRow("nothing") << QStringList{} << u" "_s << QString();
}

void TestPrintMessages::printerReasonText() {
    QFETCH(QStringList, keywords);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QVERIFY(!printerWords(u"door-open").isEmpty());
    QCOMPARE(zelvur::printerReasonText(keywords, message), reason);
}

// The notice's own words: said, and told apart.
void TestPrintMessages::noticeWords() {
    const QStringList words{noticeText(NoticeText::Wait), noticeText(NoticeText::Cancel),
                            noticeText(NoticeText::Close), noticeText(NoticeText::EscapeCloses)};
    for (const QString &word : words)
        QVERIFY2(!word.trimmed().isEmpty() && word.front().isUpper(), qPrintable(word));
    QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), words.size());
}

// This main creates no application object, which is enough for plain text functions; a test that
// needs an event loop or widgets would need another macro.
QTEST_APPLESS_MAIN(TestPrintMessages)
#include "tst_printmessages.moc"
