#pragma once

#include <chrono>
#include <memory>

namespace zelvur {

// Bounds the requests that the toolkit's print support makes to the print system on
// the window's thread (the printer dialog's list of printers, another printer chosen,
// "Egenskaper", the dialog's accept): those calls wait inside libcups without a limit
// of their own. While armed, the connection that libcups keeps for the window's thread
// carries libcups' own inactivity limit (httpSetTimeout): once nothing has arrived on
// it for `silence`, libcups calls back on that thread, from inside the toolkit's wait,
// and the wait is given up, so the toolkit's call returns with an error and the dialog
// goes on. A scheduler that answers slowly but keeps sending is never cut. The
// toolkit's later requests of the same action wait a tenth of a second (besides the
// second that libcups waits for "100 Continue" after each request), until the
// window's thread turns its event loop again. While armed, the machine's own name,
// which libcups looks up on that thread for each printer's PPD, is answered there at
// once from a lookup made once off the thread.
class ToolkitWatch {
public:
    explicit ToolkitWatch(std::chrono::milliseconds silence = std::chrono::milliseconds(1000));
    ~ToolkitWatch();
    ToolkitWatch(const ToolkitWatch &) = delete;
    ToolkitWatch &operator=(const ToolkitWatch &) = delete;

    // On the window's thread, before the toolkit is first asked for a printer or its
    // dialog; and after, once the print no longer needs the toolkit's print support.
    void arm();
    void disarm();
    // Whether a request was cut since the last arm().
    bool tripped() const;
    // On the window's thread, as a password prompt inside the toolkit's request closes:
    // until the thread next turns its event loop, it may stand still for `longest`
    // before its request is cut. The scheduler checks the password before it answers,
    // which takes seconds for a wrong one (twice, as libcups sends it again once).
    void allowStandstill(std::chrono::milliseconds longest);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zelvur
