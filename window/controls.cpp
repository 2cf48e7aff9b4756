/*
 * Gives out spans over constant arrays of static storage, so a returned view never dangles.
 */
#include "controls.h"

#include "controltable.h"

namespace zelvur {

using namespace controltable;

std::span<const ControlSpec> controlTable() {
    return Controls;
}

std::span<const ItemArraySpec> itemArrayTable() {
    return ItemArrays;
}

std::span<const QStringView> tabOrder() {
    return TabOrder;
}

} // namespace zelvur
