/*
 * Passes a text only if every unit is a point, a digit or a letter A to F in either case, so ".."
 * passes.
 */
#include "NumberRules.h"

namespace qm {

bool isNumber(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool accepted = u == u'.' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') ||
                              (u >= u'a' && u <= u'f');
        if (!accepted)
            return false;
    }
    return true;
}

} // namespace qm
