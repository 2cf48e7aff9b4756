#include "printnotice.h"

#include "desktopnotifier.h"
#include "printmessages.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// The strip across the top of the window between the frames "Nummer:" (to x 128)
// and "Datum och Tid:" (from x 520), above the row of frames that starts at y 56:
// the heading's band, which the notice never leaves.
constexpr QRect Strip{131, 2, 387, 53};
// Lines of text at most, however many more the band would hold.
constexpr int MaxLines = 2;

// The notice is a notification to assistive technology: a screen reader speaks one
// as it appears (its name, then its labels, then its description), wherever the
// reader's focus is. Its description is its own (how to close it from the keyboard),
// never the tooltip, which says the title and the prompt once more.
class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(PrintNotice *notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Description ? widget()->accessibleDescription()
                                             : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *noticeAccessible(const QString &, QObject *object) {
    if (auto *notice = dynamic_cast<PrintNotice *>(object))
        return new NoticeAccessible(notice);
    return nullptr;
}

// The tooltip's colours, which every palette pairs for a small panel over a window.
QPalette noticePalette(QPalette palette) {
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Window, palette.brush(group, QPalette::ToolTipBase));
        palette.setBrush(group, QPalette::WindowText, palette.brush(group, QPalette::ToolTipText));
    }
    return palette;
}

// `text` as HTML, its characters before `boldUpTo` in bold.
QString lineHtml(const QString &text, qsizetype boldUpTo) {
    const qsizetype bold = std::clamp<qsizetype>(boldUpTo, 0, text.size());
    QString html;
    if (bold > 0)
        html += u"<b>%1</b>"_s.arg(text.left(bold).toHtmlEscaped());
    return html + text.mid(bold).toHtmlEscaped();
}

// The title in bold and the prompt after a dash, broken into at most `lines` lines of
// `width` (at a blank where there is one, anywhere in a word longer than a line); a
// text that goes on past them ends in "…". The lines as HTML, one <br> between two.
QString fittedHtml(const QString &title, const QString &prompt, const QFont &font, int width,
                   int lines) {
    QFont boldFont = font;
    boldFont.setBold(true);
    const QString shownTitle = QFontMetrics(boldFont).elidedText(title, Qt::ElideRight, width);
    QString text = shownTitle;
    if (!prompt.isEmpty())
        text += u" — "_s + QString(prompt).replace(u'\n', u' ');

    QTextLayout layout(text, font);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    layout.setFormats({{0, int(shownTitle.size()), bold}});
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<qsizetype> starts;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (starts.size() == lines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();

    QStringList html;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype start = starts[i];
        const bool last = i == starts.size() - 1;
        QString shown = text.mid(start, last ? -1 : starts[i + 1] - start);
        if (last && more) {
            // What is left, cut to the line with "…"; measured in bold where the
            // title reaches into it, which is never narrower.
            const QFontMetrics metrics(start < shownTitle.size() ? boldFont : font);
            shown = metrics.elidedText(shown, Qt::ElideRight, width);
        }
        html << lineHtml(shown, shownTitle.size() - start);
    }
    return html.join(u"<br>"_s);
}

} // namespace

PrintNotice::PrintNotice(QWidget *window)
    : QFrame(window)
    , m_text(new QLabel(this))
    , m_button(new QPushButton(this)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(noticeAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(u"PrintNotice"_s);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setPalette(noticePalette(palette()));
    setAutoFillBackground(true);
    setGeometry(Strip);

    m_text->setTextFormat(Qt::RichText);
    // The lines are broken by fitText(), to the band's width.
    m_text->setWordWrap(false);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);

    m_button->setObjectName(u"PrintNoticeButton"_s);
    // No stop of the window's Tab chain: the mouse presses it, or a screen reader over
    // the accessibility tree, and Escape does what it does for a report.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAutoDefault(false);
    m_button->setDefault(false);
    connect(m_button, &QPushButton::clicked, this, [this] { buttonPressed(); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->setSpacing(6);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);

    hide();
}

PrintNotice::~PrintNotice() = default;

void PrintNotice::showWait(std::function<void()> cancel) {
    m_cancel = std::move(cancel);
    present(Shows::Wait, noticeText(NoticeText::Wait), QString());
}

void PrintNotice::showReport(const QString &title, const QString &prompt) {
    m_cancel = {};
    present(Shows::Report, title, prompt);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    askForAttention();
}

void PrintNotice::setDesktopNotifier(std::unique_ptr<DesktopNotifier> notifier) {
    m_notifier = std::move(notifier);
}

void PrintNotice::present(Shows shows, const QString &title, const QString &prompt) {
    m_shows = shows;
    m_title = title;
    m_prompt = prompt;
    const bool report = shows == Shows::Report;
    m_button->setText(noticeText(report ? NoticeText::Close : NoticeText::Cancel));
    // To a screen reader the notice is its name, the title, its text label, read by
    // the whole prompt alone, and for a report how to close it (see NoticeAccessible).
    m_text->setAccessibleName(prompt.isEmpty() ? title : prompt);
    setAccessibleName(title);
    const QString closes = report ? noticeText(NoticeText::EscapeCloses) : QString();
    setAccessibleDescription(closes);
    m_button->setAccessibleName(m_button->text());
    m_button->setAccessibleDescription(closes);
    // The whole report also where its prompt had to be cut short.
    setToolTip(prompt.isEmpty() ? QString() : u"%1\n%2"_s.arg(title, prompt));
    fitText();
    // Escape closes a report, wherever the focus is in the window.
    if (report)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    if (isHidden()) {
        raise();
        show();
    } else {
        // A notice that changes while it shows is a new one to a screen reader too.
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

// The text in as many lines as the band holds, two at most, cut with "…" where it is
// longer (the tooltip and the label's accessible name hold all of it).
void PrintNotice::fitText() {
    m_button->ensurePolished();
    m_text->ensurePolished();
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    const int textWidth = Strip.width() - margins.left() - margins.right() - layout()->spacing() -
                          m_button->sizeHint().width();
    QFont bold = m_text->font();
    bold.setBold(true);
    const int room = Strip.height() - margins.top() - margins.bottom();
    const int lines = std::clamp(room / QFontMetrics(bold).lineSpacing(), 1, MaxLines);
    m_text->setText(fittedHtml(m_title, m_prompt, m_text->font(), textWidth, lines));
}

void PrintNotice::buttonPressed() {
    std::function<void()> cancel = std::exchange(m_cancel, {});
    const bool wasWait = m_shows == Shows::Wait;
    dismiss();
    if (wasWait && cancel)
        cancel();
}

// Escape pressed in the window (not in a popup or box of its own) while a report
// shows closes the report as "Stäng" does; the key goes on where it was typed.
bool PrintNotice::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || m_shows != Shows::Report)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
        !key->isAutoRepeat() && widget && widget->window() == window())
        m_button->click();
    return false;
}

// A report for a window the person does not look at: the window's urgency hint, and
// the desktop's notification.
void PrintNotice::askForAttention() {
    if (window()->isActiveWindow())
        return;
    QApplication::alert(window());
    if (!m_notifier)
        m_notifier = std::make_unique<SessionBusNotifier>();
    m_notifier->notify(m_title, m_prompt);
}

void PrintNotice::dismiss() {
    m_cancel = {};
    m_shows = Shows::Nothing;
    qApp->removeEventFilter(this);
    setAccessibleDescription(QString());
    m_button->setAccessibleDescription(QString());
    if (isHidden())
        return;
    hide();
}

bool PrintNotice::showsWait() const {
    return m_shows == Shows::Wait;
}

bool PrintNotice::showsReport() const {
    return m_shows == Shows::Report;
}

QString PrintNotice::title() const {
    return m_shows == Shows::Nothing ? QString() : m_title;
}

QString PrintNotice::prompt() const {
    return m_shows == Shows::Nothing ? QString() : m_prompt;
}

QPushButton *PrintNotice::button() const {
    return m_button;
}

} // namespace zelvur
