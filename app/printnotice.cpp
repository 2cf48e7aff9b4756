#include "printnotice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <utility>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// The strip across the top of the window between the frames "Nummer:" (to x 128)
// and "Datum och Tid:" (from x 520), above the row of frames that starts at y 56:
// it covers the heading only.
constexpr QRect Strip{131, 2, 387, 53};
// How far the panel may grow downward for a long text: over the captions of the
// frames below, never down to their fields (y 80).
constexpr int MaxHeight = 76;

// Enter presses the button as Space does: a push button outside a dialog takes
// only Space. A held key presses it once.
class NoticeButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// The notice is a notification to assistive technology: a screen reader speaks one
// as it appears (its name, then its labels, then its description), wherever the
// reader's focus is. It has no description: its label already says the prompt, and
// the tooltip, which a widget without a description of its own offers in its place,
// says the title and the prompt once more.
class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(PrintNotice *notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Description ? QString() : QAccessibleWidget::text(t);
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

QString noticeHtml(const QString &title, const QString &prompt) {
    if (prompt.isEmpty())
        return u"<b>%1</b>"_s.arg(title.toHtmlEscaped());
    return u"<b>%1</b> — %2"_s.arg(title.toHtmlEscaped(), prompt.toHtmlEscaped());
}

} // namespace

PrintNotice::PrintNotice(QWidget *window)
    : QFrame(window)
    , m_text(new QLabel(this))
    , m_button(new NoticeButton(this)) {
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
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);

    m_button->setObjectName(u"PrintNoticeButton"_s);
    // Reached by Tab only: a click presses it and leaves the focus where it is.
    m_button->setFocusPolicy(Qt::TabFocus);
    m_button->setAutoDefault(false);
    m_button->setDefault(false);
    connect(m_button, &QPushButton::clicked, this, [this] { buttonPressed(); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->setSpacing(6);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == m_button && old && old->window() == this->window() && !isAncestorOf(old))
            m_focusBefore = old;
    });

    hide();
}

void PrintNotice::showWait(std::function<void()> cancel) {
    m_cancel = std::move(cancel);
    present(Shows::Wait, WaitText, QString());
}

void PrintNotice::showReport(const QString &title, const QString &prompt) {
    m_cancel = {};
    present(Shows::Report, title, prompt);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void PrintNotice::present(Shows shows, const QString &title, const QString &prompt) {
    m_shows = shows;
    m_title = title;
    m_prompt = prompt;
    m_button->setText(shows == Shows::Wait ? u"Avbryt"_s : u"Stäng"_s);
    // To a screen reader the notice is its name, the title, and its text label, read
    // by the whole prompt alone (see NoticeAccessible).
    m_text->setAccessibleName(prompt.isEmpty() ? title : prompt);
    setAccessibleName(title);
    // The whole report also where its prompt had to be cut short.
    setToolTip(prompt.isEmpty() ? QString() : u"%1\n%2"_s.arg(title, prompt));
    fitText();
    if (isHidden()) {
        joinTabChain();
        raise();
        show();
    } else {
        // A notice that changes while it shows is a new one to a screen reader too.
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

// The whole text where it fits in the strip, or in a panel grown over the frames'
// captions; a text longer still ends in "…" (the tooltip and the label's accessible
// name hold all of it).
void PrintNotice::fitText() {
    m_button->ensurePolished();
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    const int textWidth = Strip.width() - margins.left() - margins.right() - layout()->spacing() -
                          m_button->sizeHint().width();
    const int room = MaxHeight - margins.top() - margins.bottom();
    const auto heightOf = [this, textWidth](const QString &prompt) {
        m_text->setText(noticeHtml(m_title, prompt));
        return m_text->heightForWidth(textWidth);
    };
    int needed = heightOf(m_prompt);
    if (needed > room) {
        // The longest start of the prompt, cut at a word, that fits with "…".
        qsizetype fits = 0;
        qsizetype tooLong = m_prompt.size();
        while (tooLong - fits > 1) {
            const qsizetype mid = (fits + tooLong) / 2;
            if (heightOf(m_prompt.left(mid) + u'…') <= room)
                fits = mid;
            else
                tooLong = mid;
        }
        const qsizetype space = m_prompt.lastIndexOf(u' ', fits);
        needed = heightOf(m_prompt.left(space > 0 ? space : fits) + u'…');
    }
    setGeometry(Strip.x(), Strip.y(), Strip.width(),
                std::max(Strip.height(), needed + margins.top() + margins.bottom()));
}

// The button is the last stop of the window's Tab chain: after the last control, and
// before the chain wraps to the first.
void PrintNotice::joinTabChain() {
    QWidget *top = window();
    for (QWidget *w = top->previousInFocusChain(); w && w != top; w = w->previousInFocusChain()) {
        if (w != m_button && !isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
            w->isVisibleTo(top) && w->isEnabled()) {
            if (w->nextInFocusChain() != m_button)
                QWidget::setTabOrder(w, m_button);
            return;
        }
    }
}

void PrintNotice::buttonPressed() {
    std::function<void()> cancel = std::exchange(m_cancel, {});
    const bool wasWait = m_shows == Shows::Wait;
    dismiss();
    if (wasWait && cancel)
        cancel();
}

void PrintNotice::dismiss() {
    m_cancel = {};
    m_shows = Shows::Nothing;
    if (isHidden())
        return;
    if (m_button->hasFocus() && m_focusBefore && m_focusBefore->isVisible() &&
        m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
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
