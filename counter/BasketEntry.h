#pragma once

#include "PurchaseJournal.h"

#include <QString>

namespace qm::counter {

// One entry of the basket: an article and the label it was scanned from, exactly as typed.
struct BasketEntry {
    QString articleName;
    QString labelText;
    bool operator==(const BasketEntry&) const = default;
};

// A basket entry named in a message: its article and its whole label text.
QString entryInMessage(const BasketEntry& entry);

// How a journal's record of a write stands to a basket entry.
enum class Relation {
    None,
    // A write of the same article under the same label key: it holds the article's row while
    // the server has it, and is settled before the entry is written.
    SameArticle,
    // A write of this very entry (the same article and label text): when it stands, the entry is
    // recorded.
    SameEntry,
};
Relation relationOf(const JournalRecord& record, const BasketEntry& entry);

} // namespace qm::counter
