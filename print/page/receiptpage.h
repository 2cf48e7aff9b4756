#pragma once

#include "printer.h"
#include "receiptfields.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <variant>

namespace zelvur {

// The fixed caption of a frame or label of the window, by control name.
using CaptionLookup = std::function<QString(QStringView controlName)>;

// Sets the font properties it names, in the order FontName, FontSize,
// FontBold, FontUnderline; the others keep their values.
struct FontChange {
    std::optional<QString> name;
    std::optional<float> size;
    std::optional<bool> bold;
    std::optional<bool> underline;

    void applyTo(Printer &printer) const;

    friend bool operator==(const FontChange &, const FontChange &) = default;
};

// One statement of the page with its texts in place: a font change, or a line
// (an empty list being an empty line).
using PageStatement = std::variant<FontChange, PrintItems>;

// The receipt page, statement by statement, with the captions and field texts as
// they stood when it was resolved.
struct ReceiptPage {
    QList<PageStatement> statements;
};

// Takes the texts of the receipt's page from `fields` and `caption` now: 33 lines,
// the ten item rows among them, and the font changes between them.
ReceiptPage resolveReceiptPage(const ReceiptFields &fields, const CaptionLookup &caption);

// Prints `page` on `printer`, statement by statement, without ending the
// document. Stops at the first failure and returns false; the printer's
// errorString() says why.
bool renderReceiptPage(const ReceiptPage &page, Printer &printer);

} // namespace zelvur
