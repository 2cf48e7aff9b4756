/*
 * Translates the settings of a QPrinter into name and value pairs for a CUPS job. The pairs
 * derived from the page layout, copies and duplex mode come first, followed by those chosen in the
 * printer dialog.
 */
#include "joboptions.h"

#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>

namespace zelvur {

namespace {

// The print engine's property that holds the options chosen under "Egenskaper"
// in the printer dialog, as name, value, name, value ...
constexpr auto CupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

} // namespace

cups::Options jobOptions(QPrinter &printer) {
    cups::Options options;
    const auto add = [&options](const QByteArray &name, const QByteArray &value) {
        options.append({name, value});
    };
    const QPageLayout layout = printer.pageLayout();
    add("media", layout.pageSize().key().toUtf8());
    if (printer.copyCount() > 1) {
        add("copies", QByteArray::number(printer.copyCount()));
        // Collation is named only for more than one copy; a single copy sends neither option.
        if (printer.collateCopies())
            add("Collate", "True");
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        add("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        // Auto follows the orientation: portrait turns on the long edge, landscape on the short
        // one.
        add("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        add("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        add("sides", "two-sided-short-edge");
        break;
    }
    if (!portrait)
        add("landscape", "");
    if (QPrintEngine *engine = printer.printEngine()) {
        const QStringList chosen = engine->property(CupsOptionsProperty).toStringList();
        // Takes whole pairs only: five strings give two options and the last name is dropped. A
        // missing property gives an empty list and adds nothing. A name already added above is
        // appended again, not replaced.
        for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
            add(chosen[i].toUtf8(), chosen[i + 1].toUtf8());
    }
    return options;
}

} // namespace zelvur
