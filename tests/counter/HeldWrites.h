#pragma once

#include "SaleHarness.h"
#include "support/TestDatabase.h"

#include <QRegularExpression>
#include <QStringList>
#include <utility>

namespace qm::test {

// While the gate stands at a point, the server holds the program's purchase write there (triggers
// that wait, up to 60 s, until the test moves the gate back to 0; 1 holds the program's every new
// transaction as it starts, 2 a purchase in its procedure, 3 a purchase's commit), and counts each
// hold in a sequence, so that the test knows when to break the line. They go with the suite's
// database.
struct HeldWrites {
    explicit HeldWrites(TestDatabase& db) : db(db) {
        db.sql("CREATE TABLE HOLD_GATE (MODE_ INTEGER);\n"
               "INSERT INTO HOLD_GATE VALUES (0);\n"
               "CREATE SEQUENCE G_HELD;\n"
               "SET TERM ^ ;\n"
               "CREATE PROCEDURE HOLD_WHILE (M INTEGER) AS\n"
               "DECLARE t0 TIMESTAMP;\n"
               "DECLARE n BIGINT;\n"
               "BEGIN\n"
               "  IF (NOT EXISTS (SELECT 1 FROM HOLD_GATE WHERE MODE_ = :M)) THEN EXIT;\n"
               "  n = GEN_ID(G_HELD, 1);\n"
               "  t0 = CAST('NOW' AS TIMESTAMP);\n"
               "  WHILE (DATEDIFF(MILLISECOND FROM t0 TO CAST('NOW' AS TIMESTAMP)) < 60000 AND\n"
               "         EXISTS (SELECT 1 FROM HOLD_GATE WHERE MODE_ = :M)) DO\n"
               "    n = n;\n"
               "END^\n"
               "CREATE TRIGGER HOLD_AT_START ON TRANSACTION START AS\n"
               "BEGIN\n"
               "  IF (CURRENT_USER = 'QUELMORA') THEN EXECUTE PROCEDURE HOLD_WHILE(1);\n"
               "END^\n"
               "CREATE TRIGGER HOLD_IN_EXECUTE FOR PURCHASES AFTER INSERT AS\n"
               "BEGIN\n"
               "  IF (CURRENT_USER = 'QUELMORA') THEN EXECUTE PROCEDURE HOLD_WHILE(2);\n"
               "END^\n"
               "CREATE TRIGGER HOLD_AT_COMMIT ON TRANSACTION COMMIT AS\n"
               "BEGIN\n"
               "  IF (CURRENT_USER = 'QUELMORA' AND EXISTS (SELECT 1 FROM PURCHASES WHERE\n"
               "      WRITE_TRANSACTION = CURRENT_TRANSACTION)) THEN EXECUTE PROCEDURE "
               "HOLD_WHILE(3);\n"
               "END^\n"
               "SET TERM ; ^\n"
               "GRANT SELECT ON HOLD_GATE TO PROCEDURE HOLD_WHILE;\n"
               "GRANT USAGE ON SEQUENCE G_HELD TO PROCEDURE HOLD_WHILE;\n"
               "GRANT EXECUTE ON PROCEDURE HOLD_WHILE TO TRIGGER HOLD_AT_START;\n"
               "GRANT EXECUTE ON PROCEDURE HOLD_WHILE TO TRIGGER HOLD_IN_EXECUTE;\n"
               "GRANT EXECUTE ON PROCEDURE HOLD_WHILE TO TRIGGER HOLD_AT_COMMIT;\n"
               "GRANT SELECT ON PURCHASES TO TRIGGER HOLD_AT_COMMIT;");
    }
    qint64 holds() const {
        const QString out = db.query("SELECT GEN_ID(G_HELD, 0) AS HELD FROM RDB$DATABASE;");
        const auto m = QRegularExpression("HELD\\s+(\\d+)").match(out);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }
    void open(int mode) const {
        db.sql(QStringLiteral("UPDATE HOLD_GATE SET MODE_ = %1;").arg(mode));
    }
    void close() const { open(0); }

    // The gate open at a point for as long as the guard lives: it closes however the test ends,
    // so that no later test meets a write held for nothing.
    class Opened {
    public:
        explicit Opened(const HeldWrites* held) : held_(held) {}
        Opened(Opened&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
        Opened(const Opened&) = delete;
        Opened& operator=(const Opened&) = delete;
        Opened& operator=(Opened&&) = delete;
        ~Opened() {
            try {
                close();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the hold gate stays open: " << e.what();
            }
        }
        void close() {
            if (held_)
                std::exchange(held_, nullptr)->close();
        }

    private:
        const HeldWrites* held_;
    };
    [[nodiscard]] Opened opened(int mode) const {
        open(mode);
        return Opened(this);
    }

    TestDatabase& db;
};

} // namespace qm::test
