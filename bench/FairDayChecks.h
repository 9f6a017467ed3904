#pragma once

// The checks of a fair day of faults: what the counters told about each basket entry, against
// what the database holds at the end. Plain data in, findings out, so that a test can feed it a
// day of its own.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace qm::bench::fairday {

enum class Told { Recorded, NotRecorded, NotKnownYet };

// One outcome told about an entry (a label and the article it brought into the basket). A
// settled write carries its key; an outcome of the completion's own write carries none.
struct Fact {
    QString label, article;
    Told told = Told::NotKnownYet;
    qint32 buyer = 0;
    QString key;
};

struct Day {
    // Each counter's facts in the order they were told (the order matters: an outcome not known
    // yet must be followed by a known one).
    std::vector<Fact> facts;
    // Entries that went into a completion: their write may have been sent although nothing was
    // told (the counter was killed before it could tell).
    QSet<QString> sent; // "label|article"
};

struct Purchase {
    QString label, article, key;
    qint32 buyer = 0;
    bool cancelled = false;
};

struct Database {
    std::vector<Purchase> purchases;
    // Article name -> (pieces at the start, amount now).
    std::map<QString, std::pair<int, int>> stock;
};

struct Findings {
    QStringList disagreements; // a told outcome the database contradicts
    QStringList doubles;       // an entry standing more than once
    QStringList belowZero;     // an amount below 0
    QStringList unbalanced;    // pieces at the start != amount now + standing purchases
    QStringList unsettled;     // an entry whose last outcome is "not known yet"
    long entries = 0, recorded = 0, notRecorded = 0;
    long untold = 0, untoldStanding = 0; // sent, then the counter died before telling
    long keysChecked = 0;
    bool passed() const {
        return disagreements.isEmpty() && doubles.isEmpty() && belowZero.isEmpty() &&
               unbalanced.isEmpty() && unsettled.isEmpty();
    }
};

inline QString entryOf(const QString& label, const QString& article) {
    return label + QLatin1Char('|') + article;
}

inline Findings check(const Day& day, const Database& db) {
    Findings f;
    struct Told_ {
        QSet<qint32> recordedFor;
        bool notRecorded = false;
        Told last = Told::NotKnownYet;
    };
    std::map<QString, Told_> told;
    QHash<QString, const Purchase*> byKey;
    std::map<QString, std::vector<const Purchase*>> standing;
    std::map<QString, int> standingOfArticle;
    for (const Purchase& p : db.purchases) {
        if (!p.key.isEmpty())
            byKey.insert(p.key, &p);
        if (p.cancelled) {
            f.disagreements << QStringLiteral("%1: cancelled, though no counter released a sale")
                                   .arg(entryOf(p.label, p.article));
            continue;
        }
        standing[entryOf(p.label, p.article)].push_back(&p);
        ++standingOfArticle[p.article];
    }
    for (const Fact& x : day.facts) {
        const QString e = entryOf(x.label, x.article);
        Told_& t = told[e];
        t.last = x.told;
        if (x.told == Told::Recorded)
            t.recordedFor << x.buyer;
        else if (x.told == Told::NotRecorded)
            t.notRecorded = true;
        if (x.key.isEmpty() || x.told == Told::NotKnownYet)
            continue;
        // A settled write: its key stands with exactly this purchase, or nowhere.
        ++f.keysChecked;
        const Purchase* p = byKey.value(x.key);
        if (x.told == Told::Recorded &&
            (!p || p->label != x.label || p->article != x.article || p->buyer != x.buyer))
            f.disagreements << QStringLiteral("%1: write %2 told recorded for %3, %4")
                                   .arg(e, x.key)
                                   .arg(x.buyer)
                                   .arg(p ? QStringLiteral("stands for %1 under %2")
                                                .arg(p->buyer)
                                                .arg(entryOf(p->label, p->article))
                                          : QStringLiteral("not in the database"));
        if (x.told == Told::NotRecorded && p)
            f.disagreements << QStringLiteral("%1: write %2 told not recorded, stands for %3")
                                   .arg(e, x.key)
                                   .arg(p->buyer);
    }
    QSet<QString> all = day.sent;
    for (const auto& [e, t] : told)
        all << e;
    for (const auto& [e, ps] : standing)
        all << e;
    for (const QString& e : all) {
        ++f.entries;
        const auto s = standing.find(e);
        const std::vector<const Purchase*> stands =
            s == standing.end() ? std::vector<const Purchase*>{} : s->second;
        if (stands.size() > 1)
            f.doubles << QStringLiteral("%1: stands %2 times").arg(e).arg(stands.size());
        const auto t = told.find(e);
        if (t == told.end()) {
            if (day.sent.contains(e)) {
                ++f.untold;
                f.untoldStanding += long(stands.size());
            } else if (!stands.empty())
                f.disagreements << QStringLiteral("%1: stands, though no counter sent it").arg(e);
            continue;
        }
        const Told_& x = t->second;
        if (!x.recordedFor.isEmpty()) {
            ++f.recorded;
            if (x.recordedFor.size() > 1)
                f.disagreements << QStringLiteral("%1: told recorded for %2 buyers")
                                       .arg(e)
                                       .arg(x.recordedFor.size());
            if (stands.size() != 1 || !x.recordedFor.contains(stands.front()->buyer))
                f.disagreements << QStringLiteral("%1: told recorded for %2, the database holds "
                                                  "%3 standing purchase(s)%4")
                                       .arg(e)
                                       .arg(*x.recordedFor.begin())
                                       .arg(stands.size())
                                       .arg(stands.empty() ? QString()
                                                           : QStringLiteral(" for %1").arg(
                                                                 stands.front()->buyer));
        } else if (x.last == Told::NotKnownYet) {
            f.unsettled << QStringLiteral("%1: still not known at the end").arg(e);
        } else if (x.notRecorded) {
            ++f.notRecorded;
            if (!stands.empty())
                f.disagreements << QStringLiteral("%1: told not recorded, stands for %2")
                                       .arg(e)
                                       .arg(stands.front()->buyer);
        }
    }
    for (const auto& [article, pieces] : db.stock) {
        const auto [atStart, now] = pieces;
        if (now < 0)
            f.belowZero << QStringLiteral("%1: %2").arg(article).arg(now);
        const int sold = standingOfArticle[article];
        if (atStart != now + sold)
            f.unbalanced << QStringLiteral("%1: %2 at the start, %3 now, %4 standing purchases")
                                .arg(article)
                                .arg(atStart)
                                .arg(now)
                                .arg(sold);
    }
    return f;
}

} // namespace qm::bench::fairday
