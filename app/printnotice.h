#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace zelvur {

// The print's word to the person, inside the receipt window: a small panel across the
// top of the window, over the heading, that shows either the wait for the print system
// ("Väntar på utskriftssystemet …" with "Avbryt") or one report on a print (its title
// and prompt, with "Stäng").
//
// It never takes the focus or a key: showing it, changing it and hiding it leave the
// focus where it is, and typing, clicks and the Enter path go on exactly as if it were
// not there. Its one button is reached by the mouse, or by the keyboard once the person
// tabs to it (it is the last stop of the window's tab chain while it shows). A report
// stays until the person dismisses it or the next print replaces it. A screen reader
// is told when a report appears (a notification, spoken without moving its focus).
class PrintNotice final : public QFrame {
public:
    explicit PrintNotice(QWidget *window);

    // The wait, with "Avbryt", which hides the notice and then calls `cancel`, once.
    void showWait(std::function<void()> cancel);
    // One report; replaces whatever showed.
    void showReport(const QString &title, const QString &prompt);
    // Hides it; the focus stays where it is, or, if it was on the notice's button,
    // goes back to the control that had it before.
    void dismiss();

    bool showsWait() const;
    bool showsReport() const;
    QString title() const;
    QString prompt() const;
    QPushButton *button() const;

    static inline const QString WaitText = QStringLiteral("Väntar på utskriftssystemet …");

private:
    enum class Shows { Nothing, Wait, Report };

    void present(Shows shows, const QString &title, const QString &prompt);
    void fitText();
    void joinTabChain();
    void buttonPressed();

    QLabel *m_text = nullptr;
    QPushButton *m_button = nullptr;
    Shows m_shows = Shows::Nothing;
    QString m_title;
    QString m_prompt;
    std::function<void()> m_cancel;
    // Where the focus came from when it went to the button: it goes back there when
    // the notice hides under it.
    QPointer<QWidget> m_focusBefore;
};

} // namespace zelvur
