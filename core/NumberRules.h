#pragma once

#include <QString>

namespace qm {

// The character check of typed worker IDs and prices: points, digits and the letters A to F in
// either case; the empty text passes.
bool isNumber(const QString& text);

} // namespace qm
