#include "joboptions.h"

#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>

namespace zelvur {

namespace {

// The print engine's property that holds the options chosen under "Egenskaper"
// in the printer dialog, as name, value, name, value ... Private to the toolkit's
// CUPS support: jobCarriesTheOptionsChosenInTheDialog in tests/e2e/tst_cupsprint.cpp
// chooses such an option in the real dialog and reads it back from the job at the
// scheduler, so it fails when this key stops holding them.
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
        if (printer.collateCopies())
            add("Collate", "True");
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        add("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        add("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        add("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        add("sides", "two-sided-short-edge");
        break;
    }
    // The scheduler's own attribute, with its value: "landscape" is a name that
    // only lp turns into this, and sent as an option of no value it reads false.
    if (!portrait)
        add("orientation-requested", "4");
    if (QPrintEngine *engine = printer.printEngine()) {
        const QStringList chosen = engine->property(CupsOptionsProperty).toStringList();
        for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
            add(chosen[i].toUtf8(), chosen[i + 1].toUtf8());
    }
    return options;
}

} // namespace zelvur
