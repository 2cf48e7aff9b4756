#pragma once

#include <QWidget>

namespace zelvur::bench {

// The receipt window's widgets in bare Qt: the same classes, count and nesting,
// geometry, fonts, colours and captions, built from the same control tables, and the
// payment-method box editable with its four entries, but none of the window's
// behaviour (no event filters, clock, tab order, Enter path or checks).
class BareForm : public QWidget {
public:
    BareForm();
};

} // namespace zelvur::bench
