#pragma once

#include "cupsqueue.h"

#include <QString>

#include <functional>

class QWidget;

namespace zelvur {

// Runs one conversation with the print system on a thread of its own while the
// window goes on: it repaints, its clock ticks, and it can be closed. When the wait
// lasts longer than a moment, a busy pointer and a small note with "Avbryt" show
// that the print system is being waited for.
//
// `work` gets the limit to keep to. Returns true when it finished, false when the
// wait was given up: "Avbryt", the window closed or the program ending. The limit is
// then cancelled, which ends `work` within a fraction of a second; it has ended when
// this returns.
bool waitForPrintSystem(QWidget *window, cups::Limit &limit, const std::function<void()> &work);

inline const QString PrintSystemWaitNote = QStringLiteral("Väntar på utskriftssystemet …");

} // namespace zelvur
