// The checks of the fair day of faults find each kind of disagreement between what the counters
// told and what the database holds, and nothing in a day where they agree.
#include "bench/FairDayChecks.h"

#include <gtest/gtest.h>

using namespace qm::bench::fairday;

namespace {

const QString kKeyA = QStringLiteral("0000000000000000000000000000000A");
const QString kKeyB = QStringLiteral("0000000000000000000000000000000B");

// A day in which everything agrees: one entry recorded at once, one whose lost write was settled
// recorded, one whose lost write was fenced, and the stock balanced.
struct Sound {
    Day day;
    Database db;
    Sound() {
        day.facts = {{"1/1/1", "Fotel", Told::Recorded, 7, {}},
                     {"2/2/2", "Sofa", Told::NotKnownYet, 8, kKeyA},
                     {"2/2/2", "Sofa", Told::Recorded, 8, kKeyA},
                     {"3/3/3", "Ława", Told::NotKnownYet, 9, kKeyB},
                     {"3/3/3", "Ława", Told::NotRecorded, 9, kKeyB}};
        day.sent = {entryOf("1/1/1", "Fotel"), entryOf("2/2/2", "Sofa"), entryOf("3/3/3", "Ława")};
        db.purchases = {
            {"1/1/1", "Fotel", QStringLiteral("0000000000000000000000000000000C"), 7, false},
            {"2/2/2", "Sofa", kKeyA, 8, false}};
        db.stock = {{"Fotel", {2, 1}}, {"Sofa", {1, 0}}, {"Ława", {3, 3}}};
    }
};

TEST(FairDayChecks, EachKindOfFaultIsFoundAndASoundDayPasses) {
    const struct {
        const char* what;
        void (*spoil)(Sound&);
        QStringList Findings::*where; // none: the day passes
    } cases[] = {
        {"a sound day", [](Sound&) {}, nullptr},
        {"a fenced write that stands after all",
         [](Sound& s) {
             s.db.purchases.push_back({"3/3/3", "Ława", kKeyB, 9, false});
             s.db.stock["Ława"].second = 2;
         },
         &Findings::disagreements},
        {"a write told recorded that is not in the database",
         [](Sound& s) {
             std::erase_if(s.db.purchases, [](const Purchase& p) { return p.key == kKeyA; });
             s.db.stock["Sofa"].second = 1;
         },
         &Findings::disagreements},
        {"recorded for another buyer", [](Sound& s) { s.db.purchases[0].buyer = 99; },
         &Findings::disagreements},
        {"a double sale",
         [](Sound& s) {
             s.db.purchases.push_back({"1/1/1", "Fotel", {}, 7, false});
             s.db.stock["Fotel"].second = 0;
         },
         &Findings::doubles},
        {"stock below zero",
         [](Sound& s) {
             s.db.stock["Ława"] = {-1, -1};
         },
         &Findings::belowZero},
        {"a piece lost", [](Sound& s) { s.db.stock["Fotel"].second = 0; }, &Findings::unbalanced},
        {"an entry left not known yet", [](Sound& s) { s.day.facts.pop_back(); },
         &Findings::unsettled},
        {"a purchase no counter sent",
         [](Sound& s) {
             s.db.purchases.push_back({"4/4/4", "Puf", {}, 5, false});
             s.db.stock["Puf"] = {1, 0};
         },
         &Findings::disagreements},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sound s;
        c.spoil(s);
        const Findings f = check(s.day, s.db);
        if (!c.where) {
            EXPECT_TRUE(f.passed());
            EXPECT_EQ(f.recorded, 2);
            EXPECT_EQ(f.notRecorded, 1);
            EXPECT_EQ(f.keysChecked, 2);
            continue;
        }
        EXPECT_FALSE(f.passed());
        EXPECT_FALSE((f.*c.where).isEmpty());
    }
}

// A counter killed before it could tell anything: its entry may stand either way, and is only
// counted.
TEST(FairDayChecks, AnEntryOfAKilledCounterIsCountedNotJudged) {
    for (const bool stands : {false, true}) {
        SCOPED_TRACE(stands ? "it stands" : "it does not stand");
        Day day;
        day.sent = {entryOf("5/5/5", "Regał")};
        Database db;
        db.stock = {{"Regał", {1, stands ? 0 : 1}}};
        if (stands)
            db.purchases = {{"5/5/5", "Regał", kKeyA, 3, false}};
        const Findings f = check(day, db);
        EXPECT_TRUE(f.passed());
        EXPECT_EQ(f.untold, 1);
        EXPECT_EQ(f.untoldStanding, stands ? 1 : 0);
    }
}

} // namespace
