#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace zelvur {

class DesktopNotifier;

// The print's word to the person, inside the receipt window: a small panel across the
// top of the window, over the heading, that shows either the wait for the print system
// ("Väntar på utskriftssystemet …" with "Avbryt") or one report on a print (its title
// and prompt, with "Stäng").
//
// It never takes the focus or a key: showing it, changing it and hiding it leave the
// focus where it is, and typing, clicks and every key of the form go on exactly as if
// it were not there. Its one button is no stop of the window's Tab chain: the mouse
// presses it, and Escape anywhere in the window closes a report (the key goes on to
// the control it was typed into as well). A report stays until the person closes it or
// the next print replaces it. It keeps to the heading's band, two lines at most; a
// text too long ends in "…", whole in the tooltip and to a screen reader, which is told
// when a report appears (a notification, spoken without moving its focus) and can
// press the button over the accessibility tree. A report that comes while the window
// is not active asks for the person's attention: the window's urgency hint and a
// notification of the desktop's.
class PrintNotice final : public QFrame {
public:
    explicit PrintNotice(QWidget *window);
    ~PrintNotice() override;

    // The wait, with "Avbryt", which hides the notice and then calls `cancel`, once.
    void showWait(std::function<void()> cancel);
    // One report; replaces whatever showed.
    void showReport(const QString &title, const QString &prompt);
    // Hides it; the focus stays where it is.
    void dismiss();

    // Where a report for a window that is not active is told outside it; the desktop's
    // session bus unless a test gives another. Made on the first such report.
    void setDesktopNotifier(std::unique_ptr<DesktopNotifier> notifier);

    bool showsWait() const;
    bool showsReport() const;
    QString title() const;
    QString prompt() const;
    QPushButton *button() const;

private:
    enum class Shows { Nothing, Wait, Report };

    void present(Shows shows, const QString &title, const QString &prompt);
    void fitText();
    void buttonPressed();
    void askForAttention();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLabel *m_text = nullptr;
    QPushButton *m_button = nullptr;
    Shows m_shows = Shows::Nothing;
    QString m_title;
    QString m_prompt;
    std::function<void()> m_cancel;
    std::unique_ptr<DesktopNotifier> m_notifier;
};

} // namespace zelvur
