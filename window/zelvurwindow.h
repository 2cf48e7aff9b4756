#pragma once

#include "platform.h"
#include "receiptfields.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <memory>
#include <utility>

class QComboBox;
class QPushButton;
class QStyle;
class QTimer;

namespace zelvur {

struct ControlSpec;
struct FontSpec;
struct TotalsFailure;
enum class CheckTrigger;

// The receipt window "Zelvur", built from the control tables of controls.h.
//
// Every control's objectName is its control name. The forty members of the item
// grid share the name of their array ("txtAnt") and carry their row, 0 to 9, in
// the int property "index" (IndexProperty); control() finds them by name and
// index. The clock is the window's own QTimer, named "Timer1".
//
// The controls whose background is fixed (the date and time boxes, the signature
// box, the three result labels) have a fixed black text as well; every other
// control follows the desktop's palette. The payment-method box takes the focus
// by click and keyboard only, and a wheel turn over it changes it only while it
// has the focus. Every focus move of the window is shown as Tab shows it.
//
// The window's default font, used by every control whose table font is the
// default, is DejaVu Sans Condensed 8 pt: a small sans face whose line fits the
// 19 px fields and whose digits fit the date and time boxes.
class ZelvurWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *IndexProperty = "index";

    explicit ZelvurWindow(const Platform &platform, QWidget *parent = nullptr);
    ~ZelvurWindow() override;

    // The control `name`, at `index` for an array member (-1 for the others), or
    // null when there is none.
    QWidget *control(QStringView name, int index = -1) const;

    // The receipt's texts, read from and written to the controls themselves.
    ReceiptFields &fields();
    const ReceiptFields &fields() const;

    // The fixed caption of a frame, a label or a button, by control name; the
    // empty string for other names.
    QString caption(QStringView controlName) const;

    MessageBoxes &messageBoxes();
    QPushButton *printButton() const;

    static QFont defaultFont();

Q_SIGNALS:
    // Command1 was pressed; the printing code composes the page.
    void printRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Fields;

    void buildControls();
    QStyle *frameStyle();
    QWidget *createControl(const ControlSpec &spec, QWidget *parent);
    void addControl(QWidget *widget, QStringView name, int index, const FontSpec &font,
                    QStringView accessibleName);
    void buildItemGrid();
    void setTabOrder();
    void load();
    void tick();

    QWidget *controlOf(QWidget *widget) const;
    void moveFocus(QWidget *to);
    bool filterPaymentMethod(QComboBox *combo, QEvent *event);
    static int indexOf(const QWidget *control);
    void onFocusChanged(QWidget *old, QWidget *now);
    void enterPressed(QWidget *from);
    void lostFocus(QWidget *control);
    bool runChecks(CheckTrigger trigger, QWidget *starter);
    void closeLists();
    void announceFocus();
    void reportTotalsFailure(const TotalsFailure &failure);

    MessageBoxes &m_messageBoxes;
    Clock m_clock;
    QTimer *m_timer = nullptr;
    QStyle *m_frameStyle = nullptr;
    QHash<std::pair<QString, int>, QWidget *> m_controls;
    QPointer<QWidget> m_lastControl;
    bool m_checkAnsweredInput = false; // a check's message answered the current input
    std::unique_ptr<Fields> m_fields;
};

} // namespace zelvur
