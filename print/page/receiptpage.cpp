/*
 * Holds the layout of the receipt as a constant table of font changes and lines, and prints it in
 * two steps. resolveReceiptPage() walks the table and fetches each caption and field text, giving
 * a page that no longer depends on the window's fields. renderReceiptPage() then plays that page
 * on a Printer, whose font state carries over from statement to statement. Compile-time checks on
 * the table hold the page to its number of lines.
 */
#include "receiptpage.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace zelvur {

namespace {

// Where an item's text comes from: the caption of a frame or label, or the text
// of a receipt field (for the item-row statement, at the row being printed).
struct Source {
    enum class Kind { Caption, FieldText };
    Kind kind = Kind::Caption;
    // Used for captions only; it views a string literal in the table, so it stays valid for the
    // whole run.
    std::u16string_view control;
    // Read only when the kind is FieldText; captionOf() fills it with Text4 merely to give it a
    // value.
    Field field = Field::Text4;
};

constexpr Source captionOf(std::u16string_view control) {
    return {Source::Kind::Caption, control, Field::Text4};
}

constexpr Source textOf(Field field) {
    return {Source::Kind::FieldText, {}, field};
}

struct ItemSpec {
    int column = 1;
    Source source;
};

// A property left out keeps the value in force, which is not the same as false: {.bold = false,
// .underline = false} turns both off but keeps the face and size.
struct FontSpec {
    std::optional<std::u16string_view> name = std::nullopt;
    std::optional<float> size = std::nullopt;
    std::optional<bool> bold = std::nullopt;
    std::optional<bool> underline = std::nullopt;
};

// The two footer lines use all six places. A longer line in the table does not compile, because
// lineOf() would write past the array during constant evaluation.
constexpr std::size_t MaxItemsPerLine = 6;

struct Statement {
    enum class Kind {
        Font,     // a font change
        Line,     // one line
        ItemRows, // one line for each item row, in order of index
    };
    Kind kind = Kind::Line;
    FontSpec font;
    std::array<ItemSpec, MaxItemsPerLine> items{};
    // Says how many entries of items are in use; the rest are default values and must not be read
    // as items. Zero makes an empty line.
    std::size_t itemCount = 0;
};

constexpr Statement font(FontSpec spec) {
    return {Statement::Kind::Font, spec, {}, 0};
}

constexpr Statement lineOf(Statement::Kind kind, std::initializer_list<ItemSpec> items) {
    // The count comes from the list itself, so the table cannot state a number of items that
    // differs from what it holds.
    Statement statement{kind, {}, {}, items.size()};
    std::copy(items.begin(), items.end(), statement.items.begin());
    return statement;
}

constexpr Statement line(std::initializer_list<ItemSpec> items) {
    return lineOf(Statement::Kind::Line, items);
}

constexpr Statement itemRows(std::initializer_list<ItemSpec> items) {
    return lineOf(Statement::Kind::ItemRows, items);
}

constexpr std::u16string_view Comic = u"Comic Sans MS";

using enum Field;

// The receipt page, top to bottom. Line 1 is printed before any font is set, in
// the printer's initial font.
constexpr std::array PageTable = {
    line({}), // line 1
    font({.name = Comic, .size = 22.0f, .bold = true, .underline = true}),
    line({{20, captionOf(u"ZELVUR")}}), // line 2: heading
    line({}),
    font({.name = Comic, .size = 10.0f, .bold = true, .underline = true}),
    line({{10, captionOf(u"Frame2")}, {60, captionOf(u"Frame10")}}), // line 4
    line({}),
    font({.bold = false, .underline = false}),
    line({{10, textOf(Text4)}, {60, textOf(Label9)}, {75, textOf(Label10)}}), // line 6
    line({}),
    font({.bold = true, .underline = true}),
    line({{10, captionOf(u"Frame1")}, {40, captionOf(u"Frame3")}, {60, captionOf(u"Frame13")}}),
    line({}),
    font({.bold = false, .underline = false}),
    line({{10, textOf(Text1)}, {45, textOf(Combo1)}, {65, textOf(Text45)}}), // line 10
    line({{10, textOf(Text2)}, {65, textOf(Text46)}}),
    line({{10, textOf(Text3)}, {65, textOf(Text47)}}),
    line({}),
    font({.bold = true, .underline = true}),
    line({{10, captionOf(u"Label1")},
          {50, captionOf(u"Label2")},
          {60, captionOf(u"Label3")},
          {75, captionOf(u"Label4")}}), // line 14: item table headings
    line({}),
    font({.bold = false, .underline = false}),
    itemRows({{10, textOf(txtSpec)},
              {55, textOf(txtAnt)},
              {65, textOf(txtPris)},
              {80, textOf(txtSumma)}}), // lines 16 to 25
    line({}),
    font({.name = Comic, .size = 8.0f, .bold = false, .underline = true}),
    line({{13, captionOf(u"Frame11")},
          {50, captionOf(u"Frame6")},
          {60, captionOf(u"Frame14")},
          {82, captionOf(u"Frame7")},
          {97, captionOf(u"Frame8")},
          {117, captionOf(u"Frame9")}}), // line 27: footer headings
    font({.name = Comic, .size = 10.0f, .bold = false, .underline = false}),
    line({{10, textOf(Text43)},
          {38, textOf(Text63)},
          {50, textOf(Text62)},
          {60, textOf(InkMoms)},
          {75, textOf(ExMoms)},
          {90, textOf(SummaTotalt)}}), // line 28: footer values
    line({}),
    font({.bold = true, .underline = true}),
    line({{10, captionOf(u"Frame5")}, {60, captionOf(u"Frame12")}}), // line 30
    line({}),
    line({}),
    font({.name = Comic, .size = 16.0f, .bold = true, .underline = false}),
    line({{10, textOf(Label8)}, {40, textOf(Text44)}}), // line 33: signature
};

// Gives the lines a statement takes up on paper. A font change takes none, and the single ItemRows
// statement stands for ItemRowCount lines.
constexpr int linesOf(const Statement &statement) {
    switch (statement.kind) {
    case Statement::Kind::Font:
        return 0;
    case Statement::Kind::Line:
        return 1;
    case Statement::Kind::ItemRows:
        return ItemRowCount;
    }
    return 0;
}

constexpr int countLines(bool emptyOnly) {
    int count = 0;
    for (const Statement &statement : PageTable) {
        // Item rows are not counted as empty even if their fields turn out blank, since only the
        // table is looked at here.
        if (!emptyOnly || (statement.kind == Statement::Kind::Line && statement.itemCount == 0)) {
            count += linesOf(statement);
        }
    }
    return count;
}

// The table has 23 single lines, so this holds only while ItemRowCount is 10. Changing the number
// of item rows means changing the page as well.
static_assert(countLines(false) == 33, "the receipt is a page of 33 lines");
static_assert(countLines(true) == 11, "11 of the receipt's lines are empty");
// Font changes add nothing to the line counts above, so one lost or added by mistake would show
// only here.
static_assert(std::count_if(PageTable.begin(), PageTable.end(), [](const Statement &s) {
                  return s.kind == Statement::Kind::Font;
              }) == 11);

// Copies nothing; the result is valid only as long as the characters it views.
QStringView toStringView(std::u16string_view text) {
    return QStringView(text.data(), qsizetype(text.size()));
}

FontChange resolveFont(const FontSpec &spec) {
    FontChange change;
    if (spec.name) {
        // Makes an owned string, so the resolved page does not refer back to the table.
        change.name = toStringView(*spec.name).toString();
    }
    change.size = spec.size;
    change.bold = spec.bold;
    change.underline = spec.underline;
    return change;
}

// Resolves one line of the table. The row matters only to field texts; captions ignore it. An
// empty text still gives an item, so the result has as many items as the table's line.
PrintItems resolveLine(const Statement &statement, int row, const ReceiptFields &fields,
                       const CaptionLookup &caption) {
    PrintItems items;
    items.reserve(qsizetype(statement.itemCount));
    for (std::size_t i = 0; i < statement.itemCount; ++i) {
        const ItemSpec &spec = statement.items[i];
        const Source &source = spec.source;
        // The lookup must hold a callable, as the table names captions and an empty std::function
        // throws when called.
        items.append({spec.column, source.kind == Source::Kind::Caption
                                       ? caption(toStringView(source.control))
                                       : fields.text(source.field, row)});
    }
    return items;
}

} // namespace

// Changes only the properties that are set. The printer builds its font at the next Print, so
// nothing is drawn here and the new font also sets that line's column width and height.
void FontChange::applyTo(Printer &printer) const {
    if (name) {
        printer.setFontName(*name);
    }
    if (size) {
        printer.setFontSize(*size);
    }
    if (bold) {
        printer.setFontBold(*bold);
    }
    if (underline) {
        printer.setFontUnderline(*underline);
    }
}

// The result has 44 statements: 11 font changes, 23 single lines and 10 item rows. Texts are
// fetched here once, so later edits to the fields do not reach a page already resolved.
ReceiptPage resolveReceiptPage(const ReceiptFields &fields, const CaptionLookup &caption) {
    ReceiptPage page;
    for (const Statement &statement : PageTable) {
        switch (statement.kind) {
        case Statement::Kind::Font:
            page.statements.append(resolveFont(statement.font));
            break;
        case Statement::Kind::Line:
            page.statements.append(resolveLine(statement, 0, fields, caption));
            break;
        case Statement::Kind::ItemRows:
            // The one table entry becomes a line for each row, blank rows included, which keeps
            // the footer at the same line however many rows are filled.
            for (int row = 0; row < ItemRowCount; ++row) {
                page.statements.append(resolveLine(statement, row, fields, caption));
            }
            break;
        }
    }
    return page;
}

bool renderReceiptPage(const ReceiptPage &page, Printer &printer) {
    for (const PageStatement &statement : page.statements) {
        if (const auto *change = std::get_if<FontChange>(&statement)) {
            change->applyTo(printer);
        } else if (!printer.Print(std::get<PrintItems>(statement))) {
            // Going on is not an option: a failed Print has no open document, and the next call
            // would begin a new one in the middle of the page.
            return false;
        }
    }
    return true;
}

} // namespace zelvur
