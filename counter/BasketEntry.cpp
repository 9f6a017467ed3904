/*
 * Names basket entries in messages and compares journal records with entries: an unreadable record
 * or another article name gives None, the same label text SameEntry, and an equal label key
 * SameArticle.
 */
#include "BasketEntry.h"

#include "core/LabelKey.h"

namespace qm::counter {

QString entryInMessage(const BasketEntry& entry) {
    return QStringLiteral("„%1” (etykieta „%2”)").arg(entry.articleName, entry.labelText);
}

Relation relationOf(const JournalRecord& record, const BasketEntry& entry) {
    if (!record.unreadable.isEmpty() || record.articleName != entry.articleName)
        return Relation::None;
    if (record.labelText == entry.labelText)
        return Relation::SameEntry;
    return labelKey(record.labelText) == labelKey(entry.labelText) ? Relation::SameArticle
                                                                   : Relation::None;
}

} // namespace qm::counter
